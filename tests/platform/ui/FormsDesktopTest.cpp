#include "Forms.h"
#include "StdCtrls.h"

#include "DesktopTesting.h"

#include <gtest/gtest.h>

using namespace DesktopTest;

namespace {
struct FormsDesktopTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        ASSERT_TRUE(OnX()) << "run through scripts/with-desktop.sh";
        Main.reset(new TForm(nullptr));
        Main->SetBounds(100, 100, 400, 300);
        Main->SetCaption("Main");
        Main->Show();
        ASSERT_TRUE(WaitUntil([&] { return Viewable(WindowOf(Main.get())); }));
    }
    // A click through the X server at the centre of the control.
    static void ClickOn(TControl* control)
    {
        TPoint at = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
        ClickAt(at.X, at.Y);
    }
    TOwnedPtr<TForm> Main;
};
}  // namespace

TEST_F(FormsDesktopTest, AClickThroughTheServerReachesTheButton)
{
    auto* button = new TButton(Main.get());
    button->SetParent(Main.get());
    button->SetBounds(20, 20, 100, 30);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    ASSERT_TRUE(WaitUntil([&] { return Viewable(WindowOf(Main.get())) && ActiveWindow() == WindowOf(Main.get()); }));
    ClickOn(button);
    EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));
}

TEST_F(FormsDesktopTest, AModalFormShowsEveryTimeAndItsButtonClosesIt)
{
    TOwnedPtr<TForm> dialog(new TForm(Main.get()));
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBounds(200, 200, 300, 200);
    dialog->SetCaption("Dialog");
    auto* ok = new TButton(dialog.get());
    ok->SetParent(dialog.get());
    ok->SetBounds(100, 100, 80, 25);
    ok->SetModalResult(mrOk);
    for (int round = 0; round < 20; ++round) {
        TModalResult result = mrNone;
        TModalRun run = RunModalWindow([&] { result = dialog->ShowModal(); }, [&](QWidget*) { ClickOn(ok); });
        EXPECT_TRUE(run.Viewable) << "round " << round;
        EXPECT_TRUE(run.Answered) << "round " << round;
        EXPECT_EQ(result, run.Answered ? mrOk : mrCancel) << "round " << round;
        if (!run.Answered) break;
    }
}
