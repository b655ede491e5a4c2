/*
 * Drives real forms through an X server and checks that real input still reaches them after modal
 * windows, maximising and focus changes. SetUp shows a 400 by 300 main form with one button,
 * counts that form's activations and the button's clicks, and waits until the window is viewable
 * and active. ExpectAnswersInput is the check each step ends with: the window must be mapped and a
 * click sent at the button's centre must raise exactly one more OnClick. The modal tests open a
 * window through RunModalWindow, answer it from its second callback, and expect it shown once and
 * answered.
 */
#include "Dialogs.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "WinApi.h"

#include "DesktopTesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace DesktopTest;

namespace {
// A click through the X server at the centre of the control.
void ClickOn(TControl* control)
{
    // The centre is taken in client coordinates and then mapped to the screen; for the fixture's
    // 100 by 30 button that is client point (50, 15).
    TPoint at = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
    ClickAt(at.X, at.Y);
}

struct FormsDesktopTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        // A failed assertion here ends SetUp, so gtest does not run the test body against a
        // desktop that is not there.
        ASSERT_TRUE(OnX()) << "run through scripts/with-desktop.sh";
        Main.reset(new TForm(nullptr));
        Main->SetBounds(100, 100, 400, 300);
        Main->SetCaption("Main");
        // The show below raises this once, so every test body starts with Activations at 1; the
        // tests then compare against a count taken before each step.
        Main->OnActivate = [this](TObject*) { ++Activations; };
        Button = new TButton(Main.get());
        Button->SetParent(Main.get());
        Button->SetBounds(20, 20, 100, 30);
        Button->OnClick = [this](TObject*) { ++Clicks; };
        Main->Show();
        // The later activation counts need the main form to be active first; the window manager
        // reports both facts asynchronously, so they are polled.
        ASSERT_TRUE(WaitUntil([&] { return Viewable(WindowOf(Main.get())) && ActiveWindow() == WindowOf(Main.get()); }));
    }
    // The window is on the screen and a real click reaches its button.
    void ExpectAnswersInput(const std::string& step)
    {
        XWindow window = WindowOf(Main.get());
        // The step names the round or case in the failure message, so a loss in round 13 reads as
        // such.
        ASSERT_TRUE(WaitUntil([&] { return Viewable(window) && WmState(window) == 1; })) << step << ": not on the screen";
        // The click count is taken before clicking so that the check is one more click than
        // before, whatever earlier steps did.
        int before = Clicks;
        ClickOn(Button);
        ASSERT_TRUE(WaitUntil([&] { return Clicks == before + 1; })) << step << ": the click got lost";
    }
    // The main form is owned here; the button is owned and parented by the form and goes with it.
    TOwnedPtr<TForm> Main;
    TButton* Button = nullptr;
    int Activations = 0;
    int Clicks = 0;
};
}  // namespace

TEST_F(FormsDesktopTest, AModalFormShowsEveryTimeAndItsButtonClosesIt)
{
    // One dialog, owned by the main form, is reopened in every round, so a form that shows only
    // the first time it is made modal fails here.
    TOwnedPtr<TForm> dialog(new TForm(Main.get()));
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBounds(200, 200, 300, 200);
    dialog->SetCaption("Dialog");
    auto* ok = new TButton(dialog.get());
    ok->SetParent(dialog.get());
    ok->SetBounds(100, 100, 80, 25);
    // The OK button's modal result ends ShowModal with mrOk when the callback clicks it.
    ok->SetModalResult(mrOk);
    // Twenty rounds catch a window that shows or answers only on some of its openings.
    for (int round = 0; round < 20; ++round) {
        std::string step = "round " + std::to_string(round);
        TModalResult result = mrNone;
        int activations = Activations;
        // The first callback blocks in ShowModal; the second gets the shown window and clicks OK
        // to end it.
        TModalRun run = RunModalWindow([&] { result = dialog->ShowModal(); }, [&](QWidget*) { ClickOn(ok); });
        ASSERT_EQ(run.Shown, 1) << step;
        ASSERT_TRUE(run.Answered) << step;
        EXPECT_EQ(result, mrOk) << step;
        ExpectAnswersInput(step);
        // Closing the modal dialog hands the activation back to the main form exactly once.
        EXPECT_EQ(Activations, activations + 1) << step;
    }
}

TEST_F(FormsDesktopTest, TheLibrarysModalWindowsShowEveryTimeAndTakeKeys)
{
    // The process id keeps runs of the test apart; the open-dialog case types this path and
    // expects it back as the chosen file, so the file is created empty first.
    QString file = QDir::temp().filePath(QString("desktop-test-%1.pas").arg(QCoreApplication::applicationPid()));
    QFile(file).open(QIODevice::WriteOnly);
    TOwnedPtr<TPopupMenu> menu(new TPopupMenu(nullptr));
    auto* item = new TMenuItem(menu.get());
    item->SetCaption("Item");
    menu->Items()->Add(item);
    TMenuItem* chosen = nullptr;
    item->OnClick = [&](TObject* sender) { chosen = static_cast<TMenuItem*>(sender); };
    // xdotool types the text with 20 ms between keys.
    auto type = [](const QString& text) { Xdotool({"type", "--delay", "20", text}); };
    struct Case {
        const char* what;
        std::function<bool()> open;   // true when the window answered as the keys said
        std::function<void()> keys;
        int activations;   // of the form below once the window closed
    } cases[] = {
        {"ShowMessage", [] { ShowMessage("hello"); return true; }, [] { Key("Return"); }, 1},
        {"MessageBoxA", [] { return MessageBoxA(0, "text", "caption", MB_YESNO) == IDYES; }, [] { Key("Return"); }, 0},
        {"InputQuery",
         [] {
             // The value starts empty; the case holds only when OK was pressed and the typed "abc"
             // came back in it.
             AnsiString value;
             return InputQuery("caption", "prompt", value) && value == "abc";
         },
         [&] {
             type("abc");
             Key("Return");
         },
         1},
        {"open dialog",
         [&] {
             TOpenDialog dialog(nullptr);
             dialog.Filter = "All Files|*.*";
             // The filter matches any name, so the typed path is accepted; the case holds only
             // when Execute succeeds and returns exactly that path.
             return dialog.Execute() && dialog.FileName == file.toStdString();
         },
         [&] {
             type(file);
             Key("Return");
         },
         0},
        {"popup menu",
         [&] {
             chosen = nullptr;
             // The menu's choice arrives through the item's OnClick, so the case waits up to 1000
             // ms for chosen to become the item.
             menu->Popup(300, 300);
             TControl::UpdateChangedPeers();
             return WaitUntil([&] { return chosen == item; }, 1000);
         },
         [] {
             // Down highlights the menu's only item and Return chooses it.
             Key("Down");
             Key("Return");
         },
         0},
    };
    // Five cases of twenty rounds each, so a hundred modal windows are opened and answered in
    // turn.
    for (const Case& c : cases)
        for (int round = 0; round < 20; ++round) {
            std::string step = std::string(c.what) + " round " + std::to_string(round);
            bool answered = false;
            int activations = Activations;
            TModalRun run = RunModalWindow([&] { answered = c.open(); }, [&](QWidget*) { c.keys(); });
            ASSERT_EQ(run.Shown, 1) << step;
            ASSERT_TRUE(run.Answered) << step;
            EXPECT_TRUE(answered) << step;
            ExpectAnswersInput(step);
            // Each case says how many activations the main form gets once its window closes: one
            // for ShowMessage and InputQuery, none for the message box, the file dialog and the
            // popup menu.
            EXPECT_EQ(Activations, activations + c.activations) << step;
        }
    QFile::remove(file);
}

TEST_F(FormsDesktopTest, MaximizeAndRestoreKeepTheWindowOnTheScreen)
{
    // MaximizeAndRestore runs ExpectAnswersInput after each of its steps and returns a description
    // of any failure, so an empty string means every step passed.
    EXPECT_EQ(MaximizeAndRestore(Main.get(), [&](const std::string& step, bool, int) { ExpectAnswersInput(step); }), "");
}

TEST_F(FormsDesktopTest, ActivationComesFromTheProgramsOwnFormsOnly)
{
    // Only SetUp's show has activated the form so far.
    EXPECT_EQ(Activations, 1);   // the first show
    // Another program's window takes the focus and gives it back (a click on the inactive form).
    {
        // The other program's window lives for this block only, so it is gone before the second
        // form is made.
        TOtherProgramWindow other(700, 100);
        ASSERT_NE(other.Window(), 0u);
        RequestActive(other.Window());
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == other.Window(); }));
        // A click on the inactive form brings the focus back to it, yet because the focus came
        // from another program it must raise no OnActivate.
        ExpectAnswersInput("click on the form from another program");
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == WindowOf(Main.get()); }));
        RequestActive(other.Window());
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == other.Window(); }));
        RequestActive(WindowOf(Main.get()));
        ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == WindowOf(Main.get()); }));
        ExpectAnswersInput("back from another program");
        // After two trips to the other program and back, the count is still the one from the first
        // show.
        EXPECT_EQ(Activations, 1);
        EXPECT_EQ(Screen->ActiveForm(), Main.get());
    }
    // The focus back from another form of the program raises the event once.
    TOwnedPtr<TForm> second(new TForm(nullptr));
    second->SetBounds(700, 400, 300, 200);
    second->SetCaption("Second");
    int secondActivations = 0;
    second->OnActivate = [&](TObject*) { ++secondActivations; };
    second->Show();
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == WindowOf(second.get()); }));
    EXPECT_EQ(secondActivations, 1);
    EXPECT_EQ(Screen->ActiveForm(), second.get());
    ExpectAnswersInput("click on the form from the program's other form");
    // Turning back from the program's own second form must activate the main form; the event
    // arrives asynchronously, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return Activations == 2; }));
    EXPECT_EQ(Screen->ActiveForm(), Main.get());
    ExpectAnswersInput("click on the active form");
    // A click on the already active form raises nothing more, on either form.
    EXPECT_EQ(Activations, 2);
    EXPECT_EQ(secondActivations, 1);
}
