// The main window and every dialog of the viewer on a real X server with a window manager.

#include "About.h"
#include "AddOn_MainForm.h"
#include "MainWindowFixture.h"
#include "NewMessageTrack.h"
#include "OptionsForm.h"

#include "DesktopTesting.h"

#include <QApplication>

using namespace DesktopTest;

namespace {
class MainWindowDesktopTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(OnX()) << "run through scripts/with-desktop.sh";
        Application->SetMainForm(Form);
        Window = WindowOf(Form);
        ASSERT_TRUE(WaitUntil([&] { return Viewable(Window) && ActiveWindow() == Window; }));
        // A node beside "All", to see which node a click or the activation selects.
        ClassNode = NodeOf("Class");
        ASSERT_NE(ClassNode, nullptr);
    }
    void TearDown() override
    {
        Application->SetMainForm(nullptr);
        MainWindowTest::TearDown();
    }
    // A click through the X server at the centre of the control or at a point of its client area.
    static void ClickOn(TControl* control, TPoint at = {-1, -1})
    {
        if (at.X < 0) at = {control->Width() / 2, control->Height() / 2};
        TPoint screen = control->ClientToScreen(at);
        ClickAt(screen.X, screen.Y);
    }
    TPoint NodePoint(TTreeNode* node)
    {
        TTreeView* tree = Form->TreeView_Main;
        for (int y = 0; y < tree->Height(); ++y)
            for (int x = 0; x < tree->Width(); x += 4)
                if (tree->GetNodeAt(x, y) == node) return {x + 8, y + 3};
        ADD_FAILURE() << node->Text() << " is not in view";
        return {0, 0};
    }
    // The window is on the screen and a real click on a tree node selects it.
    void ExpectAnswersInput(const std::string& step, TTreeNode* node)
    {
        ASSERT_TRUE(WaitUntil([&] { return Viewable(Window) && WmState(Window) == 1; })) << step << ": not on the screen";
        ClickOn(Form->TreeView_Main, NodePoint(node));
        ASSERT_TRUE(WaitUntil([&] { return Form->TreeView_Main->Selected() == node; })) << step << ": the click got lost";
    }
    // The form the program made active, which a dialog is while it is shown.
    template <class T>
    static T* Active()
    {
        auto* form = dynamic_cast<T*>(Screen->ActiveForm());
        EXPECT_NE(form, nullptr);
        return form;
    }
    XWindow Window = 0;
    TTreeNode* ClassNode = nullptr;
};
}  // namespace

TEST_F(MainWindowDesktopTest, EveryDialogShowsEveryTimeAndTheWindowComesBackToAll)
{
    // A unit without the message's identifier: the source window says "Message ID Not Found".
    AnsiString unit = WriteFile("Unit1.pas", "unit Unit1;\r\ninterface\r\nimplementation\r\nend.\r\n");
    Send({u"TForm1", u"Hello", 0, u"", u"PC1", "UniqueStr_absent", unit});
    AnsiString project = WriteFile("Unit2.pas", "unit Unit2;\r\ninterface\r\nimplementation\r\nend.\r\n");
    auto click = [](auto pick) { return [pick](QWidget*) { ClickOn(pick()); }; };
    auto keys = [](std::vector<const char*> keys) {
        return [keys](QWidget*) {
            for (const char* k : keys) Key(k);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<TModalAnswer> answers;
    } cases[] = {
        {"About", [&] { UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->About1); },
         {click([] { return Active<TForm_About>()->SpeedButton_Close; })}},
        {"Options", [&] { UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->MainMenu_Options); },
         {click([] { return Active<TForm_Options>()->Button2; })}},
        {"Add New Message Track", [&] { Form->AddNewMessageTrack1Click(Form); },
         {click([] { return Active<TForm_NewMessageTrack>()->Button2; })}},
        {"Message ID Not Found",
         [&] {
             Rows()->Item(Rows()->Count() - 1)->SetSelected(true);
             Form->ListViewEx_MessagesDblClick(Form->ListViewEx_Messages);
         },
         {keys({"Return"})}},
        {"key mark description",
         [&] {
             SourceRows()->Item(0)->SetSelected(true);
             Form->AddKeyMarkwithDescription1Click(Form);
         },
         {keys({"Escape"})}},
        {"Code Examiner", [&] { UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->CodeExaminer1); },
         {[&](QWidget*) {
              Xdotool({"type", "--delay", "20", QString::fromStdString(project)});
              Key("Return");
          },
          click([] { return Active<TFrm_ZorvaneAddOn>()->Btn_Close; }), keys({"Escape"})}},   // "Save changes?" No
    };
    for (const Case& c : cases)
        for (int round = 0; round < 20; ++round) {
            std::string step = std::string(c.what) + " round " + std::to_string(round);
            ExpectAnswersInput(step, ClassNode);
            TModalRun run = RunModalWindows(c.open, c.answers);
            ASSERT_EQ(run.Shown, int(c.answers.size())) << step;
            ASSERT_TRUE(run.Answered) << step;
            EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Messages) << step;
            EXPECT_EQ(Form->TreeView_Main->Selected(), Form->TreeView_Main->Items()->GetFirstNode()) << step;
        }
}

TEST_F(MainWindowDesktopTest, MaximizeAndRestoreKeepTheWindowOnTheScreen)
{
    int normalWidth = Form->ClientWidth();
    EXPECT_EQ(MaximizeAndRestore(Form, [&](const std::string& step, bool maximized, int round) {
                  EXPECT_EQ(Form->ClientWidth() > normalWidth, maximized) << step;
                  ExpectAnswersInput(step, round % 2 ? ClassNode : Form->TreeView_Main->Items()->GetFirstNode());
              }),
              "");
}

TEST_F(MainWindowDesktopTest, TheFocusBackFromAnotherProgramLeavesPageAndNodeAsTheUserChose)
{
    TOtherProgramWindow other(1000, 100);
    ASSERT_NE(other.Window(), 0u);
    auto away = [&] {
        RequestActive(other.Window());
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == other.Window(); }));
    };
    auto settledBack = [&] {
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Form->PeerNeeded(); }));
        UiTest::Settle();
    };
    // A click on a tree node of the inactive window selects that node.
    away();
    ExpectAnswersInput("click from another program", ClassNode);
    settledBack();
    EXPECT_EQ(Form->TreeView_Main->Selected(), ClassNode);
    // Back through the window manager, on another page.
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    away();
    RequestActive(Window);
    settledBack();
    EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Filters);
    EXPECT_EQ(Form->TreeView_Main->Selected(), ClassNode);
}
