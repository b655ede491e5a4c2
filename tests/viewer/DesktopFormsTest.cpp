// Every form of the program on a real X server with a window manager: the window manager offers
// only what the form's border allows, Tab pressed on the keyboard walks the tab order, Escape
// and Enter press their buttons, and a picture of each window with its frame is saved.

#include "DesktopTesting.h"
#include "EveryForm.h"
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace DesktopTest;

AnsiString FocusedName()
{
    TWinControl* focused = Screen->ActiveControl();
    return focused ? focused->Name() : AnsiString("(none)");
}

// What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS).
QString AllowedActions(XWindow window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window), "_NET_WM_ALLOWED_ACTIONS"});
    xprop.waitForFinished(WaitBoundMs);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

class DesktopForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->EnsureQt();
        if (!OnX()) GTEST_SKIP() << "needs an X server with a window manager (scripts/with-desktop.sh)";
    }
    // Shows the form and waits until the window manager has framed it and made it active.
    static void ShowActive(TCustomForm* form) { ASSERT_TRUE(ShowFramedAndActive(form)) << form->Name(); }
};

TEST_F(DesktopForms, EveryFormAsTheWindowManagerShowsIt)
{
    TEveryForm forms;
    forms.SendMessages(60);
    const QString shots = QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/desktop-";
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        ShowActive(form);
        XWindow window = WindowOf(form);

        std::vector<AnsiString> walk = {FocusedName()};
        for (size_t i = 1; i < c.TabWalk.size(); ++i) {
            Key("Tab");
            WaitUntil([&] { return FocusedName() == c.TabWalk[i]; });
            walk.push_back(FocusedName());
        }
        EXPECT_EQ(walk, c.TabWalk) << c.Name;

        // Painted now, on the connection the picture is read through, so that it shows.
        UiTest::Settle();
        form->Peer()->repaint();
        TRect frame = ScreenRect(FrameOf(window));
        QImage picture = QGuiApplication::primaryScreen()
                             ->grabWindow(0, frame.Left, frame.Top, frame.Width(), frame.Height())
                             .toImage();
        EXPECT_TRUE(picture.save(shots + c.Name + ".png", "PNG")) << c.Name;

        // A fixed border cannot be maximised; a dialog minimised by the window manager (openbox
        // offers it for every window) comes back.
        QString actions = AllowedActions(window);
        bool fixed = form->BorderStyle() == bsDialog || form->BorderStyle() == bsToolWindow;
        EXPECT_EQ(actions.contains("MAXIMIZE"), !fixed) << c.Name << ": " << actions.toStdString();
        if (form->BorderStyle() == bsDialog) {
            ASSERT_EQ(Xdotool({"windowminimize", QString::number(window)}), 0);
            EXPECT_TRUE(WaitUntil([&] { return WmState(window) == 1 && ActiveWindow() == window; })) << c.Name;
            EXPECT_EQ(form->WindowState(), wsNormal) << c.Name;
        }
        if (form != forms.Main) form->Hide();
        if (form != forms.Main && form != forms.Examiner()) TComponent::Free(form);
    }
}

TEST_F(DesktopForms, EscapeAndEnterOnTheKeyboardPressTheirButtons)
{
    TEveryForm forms;
    TOwnedPtr<TForm_NewMessageTrack> dialog(NewForm<TForm_NewMessageTrack>(forms.Main));
    int cancelled = 0, pressed = 0;
    dialog->Button2->OnClick = [&](TObject*) { ++cancelled; };
    dialog->Button_Ok->OnClick = [&](TObject*) { ++pressed; };
    ShowActive(dialog.get());
    ASSERT_TRUE(dialog->Edit_Message->Focused());
    Key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return cancelled == 1; }));
    // Space ticks the focused box, which enables "&Ok"; Enter on the focused button presses it.
    Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return dialog->CheckBox_Exact->Focused(); })) << FocusedName();
    Key("space");
    ASSERT_TRUE(WaitUntil([&] { return dialog->Button_Ok->Enabled(); }));
    for (int i = 0; i < 3; ++i) Key("Tab");
    ASSERT_TRUE(WaitUntil([&] { return dialog->Button_Ok->Focused(); })) << FocusedName();
    Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return pressed == 1; }));
    EXPECT_EQ(cancelled, 1);
}

// Run at a scale factor of 2 too, where the designed 845 by 572 pixels are larger than the screen.
TEST_F(DesktopForms, TheMainWindowAsDesignedFitsTheScreen)
{
    TEveryForm forms;
    ShowActive(forms.Main);
    EXPECT_EQ(FrameOffScreen(forms.Main), "");
    QScreen* screen = QGuiApplication::primaryScreen();
    qreal scale = screen->devicePixelRatio();
    if (scale > 1) {
        QImage picture = screen->grabWindow(0).toImage();
        EXPECT_TRUE(picture.save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/desktop-main-window-scaled.png", "PNG"));
    }
}

}  // namespace
