// Every form of the program on a real X server with a window manager (QT_QPA_PLATFORM=xcb): the
// window manager offers only what the form's border allows, real key presses walk the tab order
// and press the cancel button, and a picture of each window with its frame is saved.

#include "EveryForm.h"
#include "UiTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Serves events until the condition holds or five seconds have passed; whether it holds.
bool WaitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 5000) return false;
        UiTest::Settle();
        QThread::msleep(10);
    }
    return true;
}

// A key pressed and released on the keyboard of the X server, as a person types it.
void PressKeyOnTheServer(const char* key)
{
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", key}), 0) << key;
}

AnsiString FocusedName()
{
    TWinControl* focused = Screen->ActiveControl();
    return focused ? focused->Name() : AnsiString("(none)");
}

// What the window manager lets the user do with the window.
QString AllowedActions(QWidget* window)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), "_NET_WM_ALLOWED_ACTIONS"});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

class DesktopForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->EnsureQt();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server with a window manager";
    }
    // Shows the form and waits until the window manager has framed it and given it the focus.
    void ShowActive(TCustomForm* form)
    {
        form->Show();
        QWidget* window = form->Peer();
        ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow() && window->frameGeometry() != window->geometry(); }))
            << form->Name();
    }
};

TEST_F(DesktopForms, EveryFormAsTheWindowManagerShowsIt)
{
    TEveryForm forms;
    const QString shots = QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/desktop-";
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        ShowActive(form);
        QWidget* window = form->Peer();

        // Tab pressed on the keyboard walks the tab order.
        std::vector<AnsiString> walk = {FocusedName()};
        for (size_t i = 1; i < c.TabWalk.size(); ++i) {
            PressKeyOnTheServer("Tab");
            WaitUntil([&] { return FocusedName() == c.TabWalk[i]; });
            walk.push_back(FocusedName());
        }
        EXPECT_EQ(walk, c.TabWalk) << c.Name;

        // A fixed border cannot be maximised; a dialog minimised by the window manager (openbox
        // offers it for every window) comes back.
        QString actions = AllowedActions(window);
        bool fixed = form->BorderStyle() == bsDialog || form->BorderStyle() == bsToolWindow;
        EXPECT_EQ(actions.contains("MAXIMIZE"), !fixed) << c.Name << ": " << actions.toStdString();
        if (form->BorderStyle() == bsDialog) {
            ASSERT_EQ(QProcess::execute("xdotool", {"windowminimize", QString::number(window->winId())}), 0);
            EXPECT_TRUE(WaitUntil([&] { return window->isVisible() && !window->isMinimized() && window->isActiveWindow(); }))
                << c.Name;
            EXPECT_EQ(form->WindowState(), wsNormal) << c.Name;
        }

        QRect frame = window->frameGeometry();
        QImage picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        EXPECT_TRUE(picture.save(shots + c.Name + ".png", "PNG")) << c.Name;
        if (form != forms.Main) form->Hide();
        if (form != forms.Main && form != forms.Examiner()) TComponent::Free(form);
    }
}

TEST_F(DesktopForms, EscapeOnTheKeyboardPressesTheCancelButton)
{
    TEveryForm forms;
    TOwnedPtr<TForm_NewMessageTrack> dialog(NewForm<TForm_NewMessageTrack>(forms.Main));
    int cancelled = 0;
    dialog->Button2->OnClick = [&](TObject*) { ++cancelled; };
    ShowActive(dialog.get());
    ASSERT_TRUE(dialog->Edit_Message->Focused());
    PressKeyOnTheServer("Escape");
    EXPECT_TRUE(WaitUntil([&] { return cancelled == 1; }));
    // Enter on a focused button presses it.
    dialog->CheckBox_Exact->SetFocus();
    PressKeyOnTheServer("space");
    ASSERT_TRUE(WaitUntil([&] { return dialog->Button_Ok->Enabled(); }));
    int pressed = 0;
    dialog->Button_Ok->OnClick = [&](TObject*) { ++pressed; };
    PressKeyOnTheServer("Tab");
    PressKeyOnTheServer("Tab");
    PressKeyOnTheServer("Tab");
    ASSERT_TRUE(WaitUntil([&] { return dialog->Button_Ok->Focused(); })) << FocusedName();
    PressKeyOnTheServer("Return");
    EXPECT_TRUE(WaitUntil([&] { return pressed == 1; }));
    EXPECT_EQ(cancelled, 1);
}

}  // namespace
