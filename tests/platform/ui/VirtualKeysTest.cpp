// Every key of Qt's arrives as its own virtual-key code or as none: a modifier or a lock never
// arrives as a key that the controls act on.

#include "Forms.h"
#include "Messages.h"
#include "StdCtrls.h"
#include "TreeView.h"
#include "UiTestSupport.h"
#include "VirtualKeys.h"

#include <QMetaEnum>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {
// The codes that lists, trees, edits and dialogs act on, and the Qt keys that alone may give each.
const std::map<int, std::set<int>> ActedOn = {
    {VK_BACK, {Qt::Key_Backspace}},
    {VK_TAB, {Qt::Key_Tab, Qt::Key_Backtab}},
    {VK_RETURN, {Qt::Key_Return, Qt::Key_Enter}},
    {VK_ESCAPE, {Qt::Key_Escape}},
    {VK_SPACE, {Qt::Key_Space}},
    {VK_PRIOR, {Qt::Key_PageUp}},
    {VK_NEXT, {Qt::Key_PageDown}},
    {VK_END, {Qt::Key_End}},
    {VK_HOME, {Qt::Key_Home}},
    {VK_LEFT, {Qt::Key_Left}},
    {VK_UP, {Qt::Key_Up}},
    {VK_RIGHT, {Qt::Key_Right}},
    {VK_DOWN, {Qt::Key_Down}},
    {VK_INSERT, {Qt::Key_Insert}},
    {VK_DELETE, {Qt::Key_Delete}},
    {VK_F2, {Qt::Key_F2}},
};

// Keys that must arrive as their own code.
const std::map<int, int> OwnCodes = {
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Meta, VK_LWIN}, {Qt::Key_Super_L, VK_LWIN}, {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Semicolon, VK_OEM_1}, {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_A, 'A'}, {Qt::Key_Z, 'Z'}, {Qt::Key_0, '0'}, {Qt::Key_9, '9'}, {Qt::Key_F1, VK_F1},
    {Qt::Key_F24, VK_F24},
};
}  // namespace

TEST(VirtualKeysTest, EveryQtKeyIsItsOwnCodeOrNone)
{
    QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    ASSERT_GT(keys.keyCount(), 400);
    std::map<int, std::set<int>> givers;   // code -> the Qt keys that give it
    for (int i = 0; i < keys.keyCount(); ++i) {
        int key = keys.value(i);
        int code = VirtualKeyOf(key, Qt::NoModifier);
        SCOPED_TRACE(keys.key(i));
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 0xFE);
        if (code) givers[code].insert(key);
        if (auto own = OwnCodes.find(key); own != OwnCodes.end()) {
            EXPECT_EQ(code, own->second);
        }
        if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
            EXPECT_EQ(code, key);
        }
        // A key of a letter beyond A to Z types its character only.
        if (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis) {
            EXPECT_EQ(code, 0);
        }
    }
    for (const auto& [code, expected] : ActedOn) EXPECT_EQ(givers[code], expected) << "code " << code;
    // Letter codes come from their letters only; a digit's also from its shifted symbol.
    EXPECT_EQ(givers['Q'], std::set<int>{Qt::Key_Q});
    EXPECT_EQ(givers['8'], (std::set<int>{Qt::Key_8, Qt::Key_Asterisk}));
}

TEST(VirtualKeysTest, TheNumberPadHasCodesOfItsOwnWhileNumLockIsOn)
{
    struct Case {
        int key;
        int code;
    } cases[] = {
        {Qt::Key_0, VK_NUMPAD0}, {Qt::Key_7, VK_NUMPAD0 + 7}, {Qt::Key_Asterisk, VK_MULTIPLY},
        {Qt::Key_Plus, VK_ADD}, {Qt::Key_Minus, VK_SUBTRACT}, {Qt::Key_Period, VK_DECIMAL},
        {Qt::Key_Slash, VK_DIVIDE}, {Qt::Key_Enter, VK_RETURN},
        // Num Lock off: the pad's navigation keys are the keys they name.
        {Qt::Key_Home, VK_HOME}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_NumLock, VK_NUMLOCK},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.key, Qt::KeypadModifier), c.code) << c.key;
}

// A modifier or lock pressed alone on a focused tree or list leaves its selection where it was.
TEST(VirtualKeysTest, AModifierOrLockAloneMovesNoSelection)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 400);
    form->Show();
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(0, 0, 250, 180);
    auto* list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(0, 200, 250, 180);
    TTreeNode* all = tree->Items()->AddChild(nullptr, "All");
    for (const char* t : {"General", "Information", "Warning", "Error"}) {
        tree->Items()->AddChild(all, t);
        list->Items().Add(t);
    }
    all->Expand(false);
    TTreeNode* warning = tree->Items()->Item(3);
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {
        {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Alt, Qt::AltModifier},
        {Qt::Key_Meta, Qt::MetaModifier}, {Qt::Key_Super_L, Qt::NoModifier}, {Qt::Key_AltGr, Qt::NoModifier},
        {Qt::Key_CapsLock, Qt::NoModifier}, {Qt::Key_NumLock, Qt::NoModifier}, {Qt::Key_ScrollLock, Qt::NoModifier},
    };
    tree->SetFocus();
    tree->SetSelected(warning);
    list->SetItemIndex(2);
    UiTest::Settle();
    for (const Press& p : presses) {
        UiTest::PressKey(tree, p.key, p.modifiers);
        UiTest::PressKey(list, p.key, p.modifiers);
        UiTest::Settle();
        EXPECT_EQ(tree->Selected(), warning) << p.key;
        EXPECT_EQ(list->ItemIndex(), 2) << p.key;
    }
}
