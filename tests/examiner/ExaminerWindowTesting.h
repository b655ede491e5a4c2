#pragma once
// The examiner's windows under the modal driver: every modal window the test meets is answered
// here, the examiner and its two small windows by the test's own steps.

#include "AddOn_MainForm.h"
#include "ExaminerTesting.h"
#include "FLineFinder.h"
#include "ReviewForm.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QComboBox>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class ExaminerWindowScript {
public:
    ExaminerWindowScript()
    {
        Application->EnsureQt();
        Application->OnException = [this](const std::exception& error) {
            const auto* e = dynamic_cast<const Exception*>(&error);
            Errors.push_back(e ? e->Message() : error.what());
        };
        FScope = std::make_unique<TModalScriptScope>([this](TModalWindow& window) { Answer(window); });
    }
    ~ExaminerWindowScript() { Application->OnException = {}; }
    ExaminerWindowScript(const ExaminerWindowScript&) = delete;
    ExaminerWindowScript& operator=(const ExaminerWindowScript&) = delete;

    // Steps run inside the modal loop of each window; each window closes when its steps are done
    // unless they closed it themselves.
    std::function<void(TFrm_ZorvaneAddOn&)> OnExaminer;
    std::function<void(TForm_Review&)> OnReview;
    std::function<void(TForm_LineFinder&)> OnLineFinder;
    // Answers to message boxes in the order they come (IDYES, IDNO, ...); IDNO or IDOK when none
    // is left.
    std::deque<int> Replies;
    std::vector<AnsiString> Errors;
    // The message boxes shown, as the script answered them.
    std::vector<TModalWindow> Boxes;

private:
    void Answer(TModalWindow& window)
    {
        if (window.Kind == TModalKind::MessageBox) {
            unsigned buttons = window.Flags & 0x0F;
            window.Result = buttons == MB_YESNO ? IDNO : IDOK;
            if (!Replies.empty()) {
                window.Result = Replies.front();
                Replies.pop_front();
            }
            Boxes.push_back(window);
            return;
        }
        if (window.Kind != TModalKind::Form) return;
        if (auto* examiner = dynamic_cast<TFrm_ZorvaneAddOn*>(window.Form); examiner && OnExaminer) {
            examiner->Examiner().Pause = {};
            OnExaminer(*examiner);
        } else if (auto* review = dynamic_cast<TForm_Review*>(window.Form); review && OnReview) {
            OnReview(*review);
        } else if (auto* finder = dynamic_cast<TForm_LineFinder*>(window.Form); finder && OnLineFinder) {
            OnLineFinder(*finder);
        }
    }

    std::unique_ptr<TModalScriptScope> FScope;
};

// The user picks the unit list's entry as with the keyboard.
inline void PickUnit(TFrm_ZorvaneAddOn& examiner, int index)
{
    TControl::UpdateChangedPeers();
    auto* combo = qobject_cast<QComboBox*>(examiner.ComboBox_Units->PeerNeeded());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Double-clicks the row as a person would.
inline void DoubleClickRow(TListView* view, int row)
{
    TControl::UpdateChangedPeers();
    TListItem* item = view->Items()->Item(row);
    item->MakeVisible(false);
    TControl::UpdateChangedPeers();
    for (int y = 0; y < view->Height(); ++y)
        if (view->GetItemAt(20, y) == item) {
            UiTest::DoubleClick(view, 20, y + 2);
            return;
        }
    ADD_FAILURE() << "row " << row << " is not in view";
}

inline int IndexOfLine(const TWorkingText& text, const std::string& line, int from = 0)
{
    for (int i = from; i < text.Count(); ++i)
        if (text.Line(i) == line) return i;
    return -1;
}

// Selects the rows (and only them) of a list.
inline void SelectRows(TListView* view, const std::vector<int>& rows)
{
    for (int i = 0; i < view->Items()->Count(); ++i) view->Items()->Item(i)->SetSelected(false);
    for (int row : rows) view->Items()->Item(row)->SetSelected(true);
}
