// The Code Examiner with its review window and line finder on a real X server with a window
// manager.

#include "AddOn_MainForm.h"
#include "ExaminerTesting.h"
#include "FLineFinder.h"
#include "ReviewForm.h"
#include "ScratchFolder.h"

#include "DesktopTesting.h"

#include <gtest/gtest.h>

using namespace DesktopTest;

namespace {
// Clicks through the X server at the control's centre, converted to screen coordinates.
void ClickOn(TControl* control)
{
    TPoint at = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
    ClickAt(at.X, at.Y);
}

// The tab clicked through the X server shows its page.
void ExpectAnswersInput(TFrm_ZorvaneAddOn& examiner, TTabSheet* page, const std::string& step)
{
    XWindow window = WindowOf(&examiner);
    // WM_STATE 1 is NormalState: the window is mapped and the window manager has taken it.
    ASSERT_TRUE(WaitUntil([&] { return Viewable(window) && WmState(window) == 1; })) << step << ": not on the screen";
    // The tab is clicked at the centre of its rectangle, so the click goes the way a user's would
    // rather than setting the page directly.
    for (auto& [sheet, r] : examiner.PageControl1->TabRects())
        if (sheet == page) {
            TPoint at = examiner.PageControl1->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            ClickAt(at.X, at.Y);
        }
    // If the page never becomes active, the examiner is not taking input after the modal window
    // closed.
    ASSERT_TRUE(WaitUntil([&] { return examiner.PageControl1->ActivePage() == page; })) << step << ": the click got lost";
}

template <class T>
T* Active()
{
    auto* form = dynamic_cast<T*>(Screen->ActiveForm());
    // This records a failure but still returns null, so callers that dereference the result would
    // crash on it.
    EXPECT_NE(form, nullptr);
    return form;
}
}  // namespace

TEST(ExaminerDesktopTest, TheExaminerReviewWindowAndLineFinderShowEveryTime)
{
    Application->EnsureQt();
    ASSERT_TRUE(OnX()) << "run through scripts/with-desktop.sh";
    ScratchFolder folder;
    // P's header sits on the file's fourth line, which is why the line finder must show "4".
    WriteBytes(folder.Path("U.pas"), JoinLines({"unit U;", "interface", "implementation", "procedure P;", "begin",
                                                "end;", "function F: Integer;", "begin", "  Result := 1;", "end;",
                                                "end."}));
    auto steps = [](QWidget*) {
        TFrm_ZorvaneAddOn& examiner = *Active<TFrm_ZorvaneAddOn>();
        // Twenty rounds check that each modal window shows and answers every time, not only on the
        // first try.
        for (int round = 0; round < 20; ++round) {
            std::string step = "round " + std::to_string(round);
            TModalRun review = RunModalWindow([&] { examiner.Button1Click(examiner.Button1); },
                                              [](QWidget*) { ClickOn(Active<TForm_Review>()->Button1); });
            ASSERT_EQ(review.Shown, 1) << "review " << step;
            ASSERT_TRUE(review.Answered) << "review " << step;
            ExpectAnswersInput(examiner, examiner.TabSheet_Function, "review " + step);
            // Selecting the first row of the procedure list and double-clicking it opens the line
            // finder for P.
            TModalRun finder = RunModalWindow(
                [&] {
                    examiner.ListView_Procedures->Items()->Item(0)->SetSelected(true);
                    examiner.ListView_ProceduresDblClick(examiner.ListView_Procedures);
                },
                [](QWidget*) {
                    TForm_LineFinder* finder = Active<TForm_LineFinder>();
                    EXPECT_EQ(finder->Label_LineNum->Caption(), "4");
                    ClickOn(finder->Button1);
                });
            ASSERT_EQ(finder.Shown, 1) << "line finder " << step;
            ASSERT_TRUE(finder.Answered) << "line finder " << step;
            ExpectAnswersInput(examiner, examiner.TabSheet_Procedures, "line finder " + step);
        }
        // Closing the examiner brings up the second window handled below.
        ClickOn(examiner.Btn_Close);
    };
    TModalRun run = RunModalWindows(
        [&] {
            TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(nullptr, folder.Path("U.pas")));
            examiner->ShowModal();
        },
        {steps, [](QWidget*) { Key("Escape"); }});   // "Save changes?" No
    // The two windows are the examiner itself and its save prompt.
    EXPECT_EQ(run.Shown, 2);
    EXPECT_TRUE(run.Answered);
}
