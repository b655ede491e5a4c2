/*
 * Checks forms, modal windows, message boxes and window geometry without a real window manager.
 * Modal windows are answered by a script: TModalScriptScope installs a callback that gets each
 * shown TModalWindow and may set its Result or Value or the form's ModalResult, and it records
 * every shown window in Shown. SetModalScript replaces the callback within a scope. The fixture
 * shows one main form and counts its activations. Tests that change the screen's test size set it
 * back to 0 by 0 at their end.
 */
#include "Dialogs.h"
#include "Forms.h"
#include "Menus.h"
#include "ModalDriver.h"
#include "WinApi.h"

#include "UiTestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// TProbeForm records, in its creation event, what the static Instance holds at that moment, so a
// test can see whether CreateForm assigned the reference before OnCreate ran.
struct TProbeForm : TForm {
    explicit TProbeForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [this](TObject*) { SeenByCreate = Instance; };
    }
    // Static and shared by every TProbeForm; the test passes it to CreateForm and then reads it
    // back, so CreateForm has to write through it.
    static TProbeForm* Instance;
    TProbeForm* SeenByCreate = nullptr;
};
TProbeForm* TProbeForm::Instance = nullptr;

struct FormsTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        Main.reset(new TForm(nullptr));
        // SetUp's Show raises this once, which the first test checks.
        Main->OnActivate = [this](TObject*) { ++Activations; };
        Main->Show();
    }
    TOwnedPtr<TForm> Main;
    int Activations = 0;
};
}  // namespace

TEST_F(FormsTest, ActivationOnShowAndAfterTheProgramsModalWindowsOnly)
{
    EXPECT_EQ(Activations, 1);
    EXPECT_EQ(Screen->ActiveForm(), Main.get());
    // Only InputQuery is answered, with "x" and a result of 1; every other modal window is left as
    // the script finds it.
    TModalScriptScope script([](TModalWindow& w) {
        if (w.Kind == TModalKind::InputQuery) {
            w.Value = "x";
            w.Result = 1;
        }
    });
    struct Case {
        const char* what;
        std::function<void()> open;
        int activations;
    } cases[] = {
        {"modal form", [&] { TOwnedPtr<TForm> dialog(new TForm(Main.get())); dialog->ShowModal(); }, 1},
        {"ShowMessage", [] { ShowMessage("hello"); }, 1},
        {"InputQuery", [] { AnsiString v; InputQuery("c", "p", v); }, 1},
        {"MessageBoxA", [] { MessageBoxA(0, "t", "c", MB_YESNO); }, 0},
        {"open dialog", [] { TOpenDialog d(nullptr); d.Execute(); }, 0},
        {"popup menu", [&] { TOwnedPtr<TPopupMenu> m(new TPopupMenu(nullptr)); m->Popup(1, 1); }, 0},
    };
    // Activations is reset per case, so each case's count is only what its own window caused;
    // every case must leave the main form as the active one.
    for (const Case& c : cases) {
        Activations = 0;
        c.open();
        EXPECT_EQ(Activations, c.activations) << c.what;
        EXPECT_EQ(Screen->ActiveForm(), Main.get()) << c.what;
    }
}

TEST_F(FormsTest, ShowModalReturnsWhatTheScriptChose)
{
    TOwnedPtr<TForm> dialog(new TForm(Main.get()));
    int dialogActivations = 0;
    dialog->OnActivate = [&](TObject*) { ++dialogActivations; };
    // The script runs while the dialog is shown, so the dialog is visible, and setting its
    // ModalResult ends ShowModal with that value.
    TModalScriptScope script([&](TModalWindow& w) {
        ASSERT_EQ(w.Form, dialog.get());
        EXPECT_TRUE(dialog->Visible());
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_FALSE(dialog->Visible());
    // The modal dialog is activated once while shown, and is hidden again when ShowModal returns.
    EXPECT_EQ(dialogActivations, 1);
    // Close on a modal form answers cancel.
    SetModalScript([&](TModalWindow&) { dialog->Close(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
}

TEST_F(FormsTest, CreateFormSetsTheReferenceBeforeTheCreationEvent)
{
    // A local application keeps the global one's main form untouched; its first CreateForm makes
    // the new form the main form.
    TApplication app;
    app.CreateForm(TProbeForm::Instance);
    EXPECT_EQ(TProbeForm::Instance->SeenByCreate, TProbeForm::Instance);
    EXPECT_EQ(app.MainForm(), TProbeForm::Instance);
}

TEST_F(FormsTest, UncaughtExceptionsGoToTheErrorBoxWithAFullStop)
{
    // The application's title becomes the caption of every error box.
    Application->SetTitle("Zorvane");
    TModalScriptScope script([](TModalWindow&) {});
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {{"Bad thing", "Bad thing."}, {"Done.", "Done."}, {"Why?", "Why?."}, {"Stop!", "Stop!"}, {"", ""}, {"(x)", "(x)"}, {"a/", "a/."}};
    for (const Case& c : cases) {
        // CallGuarded catches the exception and reports it through a message box, which the empty
        // script records.
        CallGuarded([&] { throw Exception(c.message); });
        ASSERT_FALSE(script.Shown.empty());
        EXPECT_EQ(script.Shown.back().Text, c.shown) << c.message;
        EXPECT_EQ(script.Shown.back().Caption, "Zorvane");
        EXPECT_EQ(script.Shown.back().Flags & MB_ICONERROR, MB_ICONERROR);
    }
}

TEST_F(FormsTest, InputQueryKeepsTheValueOnCancelAndHonoursTheLimit)
{
    AnsiString value = "start";
    {
        // A result of 0 cancels, and the typed text must not reach the variable.
        TModalScriptScope script([](TModalWindow& w) { w.Result = 0; w.Value = "typed"; });
        EXPECT_FALSE(InputQuery("c", "p", value, 10));
        EXPECT_EQ(value, "start");
    }
    TModalScriptScope script([](TModalWindow& w) {
        // The limit given to InputQuery reaches the window as its MaxLength; the eight typed
        // characters come back cut to four, "abcd".
        EXPECT_EQ(w.MaxLength, 4);
        w.Value = "abcdefgh";
        w.Result = 1;
    });
    EXPECT_TRUE(InputQuery("c", "p", value, 4));
    EXPECT_EQ(value, "abcd");
}

TEST_F(FormsTest, MaximisedFormKeepsItsNormalRectangle)
{
    // The maximised width is expected to be this test screen's 1024.
    Screen->SetTestSize(1024, 768);
    Main->SetBounds(100, 50, 400, 300);
    Main->SetWindowState(wsMaximized);
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(Main->Handle(), &wp));
    EXPECT_EQ(wp.showCmd, SW_SHOWMAXIMIZED);
    // The normal rectangle is the form's bounds as right and bottom edges: (100, 50) plus 400 by
    // 300 gives (100, 50, 500, 350).
    EXPECT_EQ(wp.rcNormalPosition, Rect(100, 50, 500, 350));
    EXPECT_EQ(Main->Width(), 1024);
    Main->SetWindowState(wsNormal);
    EXPECT_EQ(Main->BoundsRect(), Rect(100, 50, 500, 350));
    // Setting a placement that is maximised with a new normal rectangle keeps the form maximised
    // and changes only the rectangle it restores to.
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.rcNormalPosition = Rect(10, 10, 210, 110);
    SetWindowPlacement(Main->Handle(), &wp);
    EXPECT_EQ(Main->WindowState(), wsMaximized);
    EXPECT_EQ(Main->NormalBounds(), Rect(10, 10, 210, 110));
    Screen->SetTestSize(0, 0);
}

TEST(OpenDialog, PatternsMatchInAnyCase)
{
    // Patterns match regardless of case; "*.pas" must end the name, so "unit.pas.bak" fails; "*.*"
    // also matches a name with no dot, and "?" stands for one character.
    EXPECT_TRUE(MatchesMask("Unit1.PAS", "*.pas"));
    EXPECT_TRUE(MatchesMask("project.dpr", "*.Dpr"));
    EXPECT_FALSE(MatchesMask("unit.pas.bak", "*.pas"));
    EXPECT_TRUE(MatchesMask("noext", "*.*"));
    EXPECT_TRUE(MatchesMask("a1.txt", "a?.TXT"));
    // The filter alternates names and pattern lists, with ";" between patterns, so three name and
    // pattern pairs give three choices.
    auto choices = ParseFilter("Delphi Files|*.Dpr;*.pas|Delphi Project File|*.Dpr|All Files|*.*");
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].Name, "Delphi Files");
    EXPECT_EQ(choices[0].Patterns, (std::vector<AnsiString>{"*.Dpr", "*.pas"}));
    EXPECT_EQ(choices[2].Patterns, (std::vector<AnsiString>{"*.*"}));
}

// A message box shows a long text's beginning and end and says how much of its middle it left
// out, counting characters, never cutting one; a text up to the bound shows whole.
TEST_F(FormsTest, MessageBoxesShowALongTextCutInItsMiddle)
{
    // The path is 10 + 1,048,576 + 10 bytes long.
    const AnsiString path = "/home/dev/" + AnsiString(1 << 20, 'u') + "/Unit1.pas";
    // Two-byte characters where the kept parts would end and begin.
    const AnsiString e = "\xc3\xa9";
    // The text is 479 + 2 + 300 + 2 + 479 = 1262 bytes but 1260 characters; the expected head
    // drops the two-byte character after the 'a's rather than splitting it, and the 302 left out
    // are that character, the 300 'm's and the other two-byte character, counted as characters and
    // not as bytes.
    const AnsiString wide = AnsiString(479, 'a') + e + AnsiString(300, 'm') + e + AnsiString(479, 'z');
    struct Case {
        const char* what;
        AnsiString text;
        AnsiString head, tail;
        int leftOut;   // 0: shown whole
    } cases[] = {
        {"short", "Cannot open file /home/dev/Unit1.pas", "", "", 0},
        {"at the bound", AnsiString(MaxShownTextLength, 'x'), "", "", 0},
        {"long path", "Cannot open file " + path + ".", "Cannot open file /home/dev/uuu", "uuu/Unit1.pas.",
         int(path.size()) + 18 - int(MaxShownTextLength - 64)},
        {"two-byte characters", wide, AnsiString(479, 'a') + " ... [", "] ... " + AnsiString(479, 'z'), 302},
    };
    // In the long path case the text is path.size() + 18 bytes ("Cannot open file ", the path and
    // a full stop), and the expected count leaves MaxShownTextLength - 64 of its characters shown.
    for (const Case& c : cases) {
        TModalScriptScope script([](TModalWindow&) {});
        // Both ShowMessage and MessageBoxA must cut the text the same way, so each case expects
        // exactly two recorded windows.
        ShowMessage(c.text);
        MessageBoxA(0, c.text, "Zorvane", MB_OK | MB_ICONERROR);
        ASSERT_EQ(script.Shown.size(), 2u) << c.what;
        for (const TModalWindow& w : script.Shown) {
            if (c.text.size() <= MaxShownTextLength) {
                EXPECT_EQ(w.Text, c.text) << c.what;
                continue;
            }
            EXPECT_LE(w.Text.size(), MaxShownTextLength) << c.what;
            EXPECT_EQ(w.Text.substr(0, c.head.size()), c.head) << c.what;
            EXPECT_EQ(w.Text.substr(w.Text.size() - c.tail.size()), c.tail) << c.what;
            // The note in the middle reads " ... [N characters left out] ... ".
            size_t note = w.Text.find(" characters left out] ... ");
            ASSERT_NE(note, AnsiString::npos) << c.what;
            // The number starts after the six characters of " ... [".
            size_t number = w.Text.rfind(" ... [", note) + 6;
            const int leftOut = StrToInt(w.Text.substr(number, note - number));
            if (c.leftOut) {
                EXPECT_EQ(leftOut, c.leftOut) << c.what;
            }
            // Whole characters only: the text shows as valid UTF-8.
            EXPECT_EQ(QString::fromStdString(w.Text).toStdString(), w.Text) << c.what;
            // The 32 is the note's fixed text, the 6 characters of " ... [" plus the 26 of "
            // characters left out] ... ". For the two-byte case: 993 shown characters + 302 - 32 -
            // 3 digits = 1260, the original's characters.
            EXPECT_EQ(size_t(QString::fromStdString(w.Text).size()) + size_t(leftOut) - 32 - IntToStr(leftOut).size(),
                      size_t(QString::fromStdString(c.text).size()))
                << c.what;
        }
    }
}

TEST_F(FormsTest, CloseEventsAndTheMainFormEndingTheLoop)
{
    // The form has no owner and is not the main form, so closing it affects only itself.
    TOwnedPtr<TForm> other(new TForm(nullptr));
    other->Show();
    // caNone keeps the form open, and caHide hides it.
    TCloseAction answer = caNone;
    other->OnClose = [&](TObject*, TCloseAction& action) { action = answer; };
    other->Close();
    EXPECT_TRUE(other->Visible());
    answer = caHide;
    other->Close();
    EXPECT_FALSE(other->Visible());
    bool mayClose = false;
    // OnCloseQuery answering false vetoes the close before OnClose is asked, so the form stays
    // visible even though the close action is now caHide.
    other->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = mayClose; };
    other->Show();
    other->Close();
    EXPECT_TRUE(other->Visible());

    // The one loop: it serves posted messages and ends when the main form closes.
    struct TMainForm : TForm {
        using TForm::TForm;
        // The posted message closes the form from inside the loop, then goes on to the form's own
        // handling.
        void WndProc(TMessage& m) override
        {
            if (m.Msg == WM_USER + 5) Close();
            TForm::WndProc(m);
        }
    };
    TMainForm* main = nullptr;
    // The main form is cleared so that CreateForm makes this form the main one; it is restored at
    // the end.
    TCustomForm* savedMain = Application->MainForm();
    Application->SetMainForm(nullptr);
    Application->CreateForm(main);
    // The message is posted before Run, so the loop delivers it, the main form closes and the loop
    // ends.
    PostMessage(main->Handle(), WM_USER + 5, 0, 0);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(main->Visible());   // the main form's close ends the loop; the form stays for its destruction
    // Freeing the form here is needed because it has no owner.
    TComponent::Free(main);
    Application->SetMainForm(savedMain);
}

TEST_F(FormsTest, DestructionEventRunsWhileTheFormIsWhole)
{
    struct TSettingsForm : TForm {
        explicit TSettingsForm(TComponent* owner, std::vector<AnsiString>& log) : TForm(owner), Log(log)
        {
            // The handler reads Setting, a member of the derived form, so "saved on" in the log
            // shows the event ran before the derived part was destroyed.
            OnDestroy = [this](TObject*) { Log.push_back("saved " + Setting); };
        }
        std::vector<AnsiString>& Log;
        AnsiString Setting = "on";
    };
    std::vector<AnsiString> log;
    TComponent* owner = new TComponent(nullptr);
    // The form is owned by owner, so freeing owner destroys it.
    NewForm<TSettingsForm>(owner, log);
    TComponent::Free(owner);
    EXPECT_EQ(log, (std::vector<AnsiString>{"saved on"}));
}

TEST_F(FormsTest, ScreenCentreAndClientSizeByBorder)
{
    // With a frame that made the window 360 wide, a centred Left would be (1000 - 360) / 2 = 320.
    Screen->SetTestSize(1000, 800);
    TOwnedPtr<TForm> box(new TForm(Main.get()));
    box->SetBorderStyle(bsDialog);
    box->SetClientWidth(354);
    box->SetClientHeight(149);
    box->SetPosition(poScreenCenter);
    EXPECT_EQ(box->ClientWidth(), 354);
    EXPECT_EQ(box->ClientHeight(), 149);
    box->Show();
    EXPECT_EQ(box->Left(), (1000 - box->Width()) / 2);
    EXPECT_EQ(box->Top(), (800 - box->Height()) / 2);
    int width = box->Width();
    // Changing the border keeps the client width at 354, so the outer width grows by the sizeable
    // frame's extra thickness.
    box->SetBorderStyle(bsSizeable);
    EXPECT_EQ(box->ClientWidth(), 354);
    EXPECT_GT(box->Width(), width);
    Screen->SetTestSize(0, 0);
}

// As the system's SetMenu: the window keeps its designed size and the bar takes its room from the
// client area, before the form is shown and after.
TEST_F(FormsTest, AMenuBarKeepsTheWindowsSize)
{
    TOwnedPtr<TForm> form(new TForm(nullptr));
    // The bounds are set before any menu, so client holds the height without a bar.
    form->SetBounds(157, 102, 845, 572);
    int client = form->ClientHeight();
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption("&File");
    menu->Items()->Add(file);
    form->SetMenu(menu);
    EXPECT_EQ(form->BoundsRect(), Bounds(157, 102, 845, 572));
    // The bar's height, SM_CYMENU, comes out of the client height and the bounds stay as designed.
    EXPECT_EQ(form->ClientHeight(), client - GetSystemMetrics(SM_CYMENU));
    form->Show();
    // Removing the bar from the shown form gives its height back to the client area.
    form->SetMenu(nullptr);
    EXPECT_EQ(form->BoundsRect(), Bounds(157, 102, 845, 572));
    EXPECT_EQ(form->ClientHeight(), client);
}

TEST_F(FormsTest, ASizeableWindowLargerThanTheScreenIsShownWithinIt)
{
    Screen->SetTestSize(800, 500);   // 1600 by 1000 at a scale factor of 2
    struct Case {
        const char* what;
        TFormBorderStyle border;
        TRect designed;
        TRect shown;
    } cases[] = {
        {"too wide and too high", bsSizeable, Bounds(157, 102, 845, 572), Bounds(0, 0, 800, 500)},
        {"too high only", bsSizeable, Bounds(300, 20, 400, 600), Bounds(300, 0, 400, 500)},
        {"fits", bsSizeable, Bounds(700, 400, 100, 100), Bounds(700, 400, 100, 100)},
        {"a dialog keeps its size", bsDialog, Bounds(10, 10, 900, 200), Bounds(10, 10, 900, 200)},
    };
    // Too wide and too high becomes the whole 800 by 500 screen; too high only moves the top from
    // 20 to 0 and cuts the height from 600 to 500; a window that fits keeps its bounds, and so
    // does a dialog even though 900 is wider than the screen.
    for (const Case& c : cases) {
        TOwnedPtr<TForm> form(new TForm(Main.get()));
        form->SetBorderStyle(c.border);
        form->SetBounds(c.designed.Left, c.designed.Top, c.designed.Width(), c.designed.Height());
        form->Show();
        EXPECT_EQ(form->BoundsRect(), c.shown) << c.what;
    }
    Screen->SetTestSize(0, 0);
}

TEST_F(FormsTest, AWindowStaysMappedThroughItsChangesAndADialogComesBackWhenMinimised)
{
    // Setting the window flags again would hide the window and have it mapped anew.
    struct THideCounter : QObject {
        // Counts Qt Hide events on the peer; returning false lets every event through.
        int Hidden = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide) ++Hidden;
            return false;
        }
    };
    // For each border style, a caption and a bounds change must reach the peer without hiding it.
    for (TFormBorderStyle border : {bsSizeable, bsDialog, bsToolWindow, bsSingle}) {
        TOwnedPtr<TForm> form(new TForm(Main.get()));
        form->SetBorderStyle(border);
        form->Show();
        UiTest::Settle();
        QWidget* peer = form->Peer();
        THideCounter hides;
        peer->installEventFilter(&hides);
        form->SetCaption("Another caption");   // every change reaches the window
        form->SetBounds(20, 30, 300, 200);
        UiTest::Settle();
        EXPECT_EQ(hides.Hidden, 0) << border;
        EXPECT_TRUE(peer->isVisible()) << border;
        EXPECT_EQ(peer->windowTitle(), QString("Another caption")) << border;
        // Only the dialog border is checked for minimising.
        if (border != bsDialog) continue;
        peer->showMinimized();   // what a window manager that offers it anyway does
        UiTest::Settle();
        // The dialog is back to normal after the window is minimised, and the form reports
        // wsNormal.
        EXPECT_FALSE(peer->isMinimized());
        EXPECT_EQ(form->WindowState(), wsNormal);
    }
}

TEST_F(FormsTest, WhatTheUserDoesToTheWindowReachesTheForm)
{
    Main->SetBounds(100, 50, 400, 300);
    UiTest::Settle();
    QWidget* peer = Main->Peer();
    ASSERT_NE(peer, nullptr);
    int side, top, bottom;
    // The peer's geometry is the client area, so its top-left is the form's position plus the
    // frame: with side 4 and top 24 that is (104, 74).
    Main->FrameSize(side, top, bottom);
    EXPECT_EQ(peer->geometry().topLeft(), QPoint(100 + side, 50 + top));
    // The new peer position is mapped back through the frame, giving the form Left 200 and Top 80.
    peer->setGeometry(QRect(QPoint(200 + side, 80 + top), peer->size()));   // the user drags the window
    UiTest::Settle();
    EXPECT_EQ(Main->Left(), 200);
    EXPECT_EQ(Main->Top(), 80);
    peer->showMaximized();   // and maximises it
    UiTest::Settle();
    EXPECT_EQ(Main->WindowState(), wsMaximized);
    // The maximised form's normal bounds keep the position the drag left it at.
    EXPECT_EQ(Main->NormalBounds(), Bounds(200, 80, 400, 300));
    peer->showNormal();
    UiTest::Settle();
    EXPECT_EQ(Main->WindowState(), wsNormal);
    EXPECT_EQ(Main->BoundsRect(), Bounds(200, 80, 400, 300));
}

namespace {
// Counts the times a window is hidden.
struct HideCounter : QObject {
    int Hides = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) ++Hides;
        return false;
    }
};
}  // namespace

// Each of the two forms must survive bounds, caption, maximise and restore without one Hide event.
TEST_F(FormsTest, TheWindowStaysOnTheScreenWhileThePeerFollowsTheForm)
{
    // A window hidden and shown again is one a window manager withdraws and maps anew, or
    // never maps.
    TOwnedPtr<TForm> dialog(new TForm(Main.get()));
    dialog->SetBorderStyle(bsDialog);
    dialog->Show();
    for (TForm* form : {Main.get(), dialog.get()}) {
        UiTest::Settle();
        HideCounter counter;
        form->Peer()->installEventFilter(&counter);
        form->SetBounds(120, 60, 420, 310);
        form->SetCaption("moved");
        UiTest::Settle();
        form->Peer()->showMaximized();
        UiTest::Settle();
        form->Peer()->showNormal();
        UiTest::Settle();
        EXPECT_EQ(counter.Hides, 0) << form->Caption();
        EXPECT_TRUE(form->Peer()->isVisible()) << form->Caption();
        // The filter is removed before the counter on the stack goes away.
        form->Peer()->removeEventFilter(&counter);
    }
}

TEST_F(FormsTest, TurningToAnotherFormOfTheProgramActivatesIt)
{
    UiTest::Settle();
    TOwnedPtr<TForm> second(new TForm(nullptr));
    int secondActivations = 0;
    second->OnActivate = [&](TObject*) { ++secondActivations; };
    // Each turn is settled so the form's activation handling has run before the counts are read; a
    // null window stands for focus leaving the program.
    auto turnTo = [](QWidget* window) {
        QApplication::setActiveWindow(window);
        UiTest::Settle();
    };
    second->Show();
    // The window system is late: its report of the main form's window, from before the second
    // form was shown, changes nothing.
    turnTo(Main->Peer());
    turnTo(second->Peer());
    // The stale report of the main form's window must not have raised a second activation.
    ASSERT_EQ(Activations, 1);
    ASSERT_EQ(secondActivations, 1);
    EXPECT_EQ(Screen->ActiveForm(), second.get());
    // The user turns from one form to the other.
    turnTo(Main->Peer());
    EXPECT_EQ(Activations, 2);
    EXPECT_EQ(Screen->ActiveForm(), Main.get());
    turnTo(second->Peer());
    EXPECT_EQ(secondActivations, 2);
    // To another program and back: the form that was active stays, without an event.
    turnTo(nullptr);
    turnTo(second->Peer());
    EXPECT_EQ(secondActivations, 2);
    EXPECT_EQ(Activations, 2);
    // While a modal window is open, the forms below take nothing.
    TModalScriptScope script([&](TModalWindow&) { turnTo(Main->Peer()); });
    ShowMessage("modal");
    EXPECT_EQ(Activations, 2);
    EXPECT_EQ(secondActivations, 3);   // the form below the message, once it closed
}
