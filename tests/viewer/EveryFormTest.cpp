// Every form of the program, offscreen: each caption fits the room the form gives it, and Tab
// walks the form's tab order from the control that has the focus when it is shown.

#include "EveryForm.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<AnsiString> ShownAndWalked(TCustomForm* form, size_t steps)
{
    form->Show();
    UiTest::Settle();
    TWinControl* focused = Screen->ActiveControl();
    std::vector<AnsiString> walk = {focused ? focused->Name() : AnsiString("(none)")};
    if (steps > 1)
        for (const AnsiString& name : UiTest::TabWalk(int(steps - 1))) walk.push_back(name);
    return walk;
}

TEST(EveryForm, CaptionsFitTheirRoomAndTabWalksTheTabOrder)
{
    TEveryForm forms;
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        EXPECT_EQ(UiTest::CaptionsThatDoNotFit(form), std::vector<AnsiString>()) << c.Name;
        EXPECT_EQ(ShownAndWalked(form, c.TabWalk.size()), c.TabWalk) << c.Name;
        form->Hide();
        if (form != forms.Main && form != forms.Examiner()) TComponent::Free(form);
    }
}

}  // namespace
