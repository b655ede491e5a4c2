// The keyboard on every form of the program, with real key events through an X server with a
// window manager: keys that do nothing change nothing, mnemonics press their controls, Tab and
// Space reach the filter boxes, the focus shows, and the filter holder scrolls to its last box.

#include "DesktopTesting.h"
#include "EveryForm.h"
#include "Registry.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

using namespace DesktopTest;

AnsiString FocusedName()
{
    TWinControl* focused = Screen->ActiveControl();
    if (!focused) return "(none)";
    return focused->Name().empty() ? focused->Caption() : focused->Name();
}

// What the user can see of the form's controls and of the program's windows.
void Describe(TComponent* owner, std::ostringstream& out)
{
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        std::string name = c->Name().empty() ? c->ClassName() : c->Name();
        if (auto* box = dynamic_cast<TCheckBox*>(c)) out << name << "=" << box->Checked() << " ";
        if (auto* edit = dynamic_cast<TEdit*>(c)) out << name << "='" << edit->Text() << "' ";
        if (auto* tree = dynamic_cast<TTreeView*>(c))
            out << name << "=" << (tree->Selected() ? tree->Selected()->Text() : AnsiString("-")) << " ";
        if (auto* list = dynamic_cast<TCustomListView*>(c)) {
            auto index = [](TListItem* item) { return item ? item->Index() : -1; };
            out << name << "=" << index(list->Selected()) << "/" << index(list->ItemFocused()) << "/"
                << index(list->TopItem()) << " ";
        }
        if (auto* list = dynamic_cast<TListBox*>(c)) out << name << "=" << list->ItemIndex() << "/" << list->TopIndex() << " ";
        if (auto* combo = dynamic_cast<TComboBox*>(c)) out << name << "=" << combo->ItemIndex() << " ";
        if (auto* spin = dynamic_cast<TSpinEdit*>(c)) out << name << "=" << spin->Value() << " ";
        if (auto* pages = dynamic_cast<TPageControl*>(c))
            out << name << "=" << (pages->ActivePage() ? pages->ActivePage()->Name() : AnsiString("-")) << " ";
        Describe(c, out);
    }
}

std::string StateOf(TCustomForm* form)
{
    std::ostringstream out;
    out << "focus=" << FocusedName() << " active=" << (Screen->ActiveForm() ? Screen->ActiveForm()->Name() : "-")
        << " popup=" << (QApplication::activePopupWidget() != nullptr)
        << " modal=" << (QApplication::activeModalWidget() != nullptr) << " visible=" << form->Visible() << " ";
    Describe(form, out);
    return out.str();
}

// Counts the key releases that reached the program, each once however far it was passed on, so
// that a test knows its keys have all been handled.
class TKeyReleases : public QObject {
public:
    TKeyReleases() { qApp->installEventFilter(this); }
    ~TKeyReleases() override { qApp->removeEventFilter(this); }
    size_t Count() const { return FSeen.size(); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (!key->isAutoRepeat()) FSeen.insert({key->timestamp(), key->key()});
        }
        return false;
    }

private:
    std::set<std::pair<quint64, int>> FSeen;
};

// Presses each key and waits until the program has had all of them.
void PressAndWait(const std::vector<const char*>& keys)
{
    TKeyReleases releases;
    for (const char* k : keys) Key(k);
    EXPECT_TRUE(WaitUntil([&] { return releases.Count() >= keys.size(); }, 10000)) << "keys lost";
    UiTest::Settle();
}

// The window's picture as the screen shows it, painted now.
QImage Picture(TCustomForm* form)
{
    UiTest::Settle();
    form->Peer()->repaint();
    TPoint origin = form->ClientToScreen({0, 0});
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, origin.X, origin.Y, form->ClientWidth(), form->ClientHeight()).toImage();
}

// The control's place in the form's client area.
QRect PlaceOf(TCustomForm* form, TControl* control)
{
    TPoint at = control->ClientToScreen({0, 0}), origin = form->ClientToScreen({0, 0});
    return QRect(at.X - origin.X, at.Y - origin.Y, control->Width(), control->Height());
}

class KeyboardDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->EnsureQt();
        if (!OnX()) GTEST_SKIP() << "needs an X server with a window manager (scripts/with-desktop.sh)";
    }
    static void ShowActive(TCustomForm* form)
    {
        ASSERT_TRUE(ShowFramedAndActive(form)) << form->Name();
        UiTest::Settle();
    }
    static void Close(TEveryForm& forms, TCustomForm* form)
    {
        if (form != forms.Main) form->Hide();
        if (form != forms.Main && form != forms.Examiner()) TComponent::Free(form);
    }
    // The main window with a few messages, a node below "Message Type" and a row in the middle of
    // the list selected: what a navigation key would move.
    static void Prepare(TEveryForm& forms)
    {
        forms.SendMessages(60);
        TTreeView* tree = forms.Main->TreeView_Main;
        for (int i = 0; i < tree->Items()->Count(); ++i)
            if (tree->Items()->Item(i)->Text() == "Warning") tree->SetSelected(tree->Items()->Item(i));
        UiTest::Settle();
        TCustomListView* list = forms.Main->ListViewEx_Messages;
        if (list->Items()->Count() > 3) list->SetSelected(list->Items()->Item(3));
    }
};

TEST_F(KeyboardDesktop, AModifierOrLockKeyAloneChangesNothingOnAnyForm)
{
    TEveryForm forms;
    const std::vector<const char*> keys = {"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R",
                                           "Super_L", "Super_R", "Meta_L", "ISO_Level3_Shift", "Caps_Lock",
                                           "Caps_Lock", "Num_Lock", "Num_Lock", "Scroll_Lock", "Scroll_Lock"};
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        ShowActive(form);
        if (form == forms.Main) Prepare(forms);
        // At every stop of the form's Tab walk.
        for (size_t stop = 0; stop + 1 < std::max<size_t>(c.TabWalk.size(), 2); ++stop) {
            if (stop > 0) {
                Key("Tab");
                WaitUntil([&] { return FocusedName() == c.TabWalk[stop]; });
            }
            std::string before = StateOf(form);
            for (const char* k : keys) {
                PressAndWait({k});
                EXPECT_EQ(StateOf(form), before) << c.Name << ", " << FocusedName() << " focused: " << k;
            }
        }
        Close(forms, form);
    }
}

TEST_F(KeyboardDesktop, EachFormsMnemonicsPressTheirControls)
{
    TEveryForm forms;
    int checked = 0;
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        ShowActive(form);
        // The menu bar keeps its letters.
        std::set<char> menuLetters;
        if (TMainMenu* menu = form->Menu())
            for (int i = 0; i < menu->Items()->Count(); ++i)
                for (char letter = 'A'; letter <= 'Z'; ++letter)
                    if (IsAccel(letter, menu->Items()->Items(i)->Caption())) menuLetters.insert(letter);
        // The control that takes each letter: the first in the form's order.
        std::vector<std::pair<char, TControl*>> takers;
        std::set<char> taken = menuLetters;
        std::function<void(TWinControl*)> walk = [&](TWinControl* parent) {
            for (int i = 0; i < parent->ControlCount(); ++i) {
                TControl* control = parent->Controls(i);
                if (!control->Visible() || !control->Enabled()) continue;
                bool pressable = dynamic_cast<TButton*>(control) || dynamic_cast<TCheckBox*>(control);
                for (char letter = 'A'; pressable && letter <= 'Z'; ++letter)
                    if (IsAccel(letter, control->Caption()) && taken.insert(letter).second) takers.push_back({letter, control});
                if (auto* w = dynamic_cast<TWinControl*>(control)) walk(w);
            }
        };
        walk(form);
        for (auto [letter, control] : takers) {
            std::string step = std::string(c.Name) + " alt+" + letter + " (" + control->Caption() + ")";
            int clicks = 0;
            control->OnClick = [&](TObject*) { ++clicks; };
            auto* box = dynamic_cast<TCheckBox*>(control);
            bool was = box && box->Checked();
            std::string keys = std::string("alt+") + char(letter - 'A' + 'a');
            PressAndWait({keys.c_str()});
            EXPECT_EQ(clicks, 1) << step;
            if (box) {
                EXPECT_NE(box->Checked(), was) << step;
                EXPECT_TRUE(box->Focused()) << step;
            }
            ++checked;
        }
        for (char letter : menuLetters) {
            std::string keys = std::string("alt+") + char(letter - 'A' + 'a');
            // A menu opens, or a command on the bar itself runs: either way the menu took it.
            if (!form->Menu()) continue;
            bool opens = false;
            for (int i = 0; i < form->Menu()->Items()->Count(); ++i) {
                TMenuItem* item = form->Menu()->Items()->Items(i);
                if (IsAccel(letter, item->Caption()) && item->Count() > 0) opens = true;
            }
            if (!opens) continue;
            Key(keys.c_str());
            EXPECT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 10000)) << c.Name << " " << keys;
            Key("Escape");
            WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
            Key("Escape");   // and off the menu bar
            UiTest::Settle();
            ++checked;
        }
        Close(forms, form);
    }
    EXPECT_GE(checked, 8);
}

// A letter alone presses its mnemonic where the focused control takes no characters; an edit
// takes it as typed, and Alt+letter there presses the button and types nothing.
TEST_F(KeyboardDesktop, ALetterAlonePressesItsMnemonicOnlyWhereNothingIsTyped)
{
    TEveryForm forms;
    TOwnedPtr<TForm_NewMessageTrack> dialog(NewForm<TForm_NewMessageTrack>(forms.Main));
    int cancelled = 0;
    dialog->Button2->OnClick = [&](TObject*) { ++cancelled; };
    ShowActive(dialog.get());
    ASSERT_TRUE(dialog->Edit_Message->Focused());
    PressAndWait({"c"});
    EXPECT_EQ(dialog->Edit_Message->Text(), "c");
    EXPECT_EQ(cancelled, 0);
    PressAndWait({"alt+c"});
    EXPECT_EQ(dialog->Edit_Message->Text(), "c");
    EXPECT_EQ(cancelled, 1);
    // On a check box the letter alone presses "&Cancel".
    PressAndWait({"Tab"});
    ASSERT_TRUE(dialog->CheckBox_Exact->Focused()) << FocusedName();
    PressAndWait({"c"});
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(dialog->Edit_Message->Text(), "c");
}

// What the form's controls hold: selections, focused rows, checks and texts.
std::string ContentsOf(TCustomForm* form)
{
    std::ostringstream out;
    Describe(form, out);
    return out.str();
}

TEST_F(KeyboardDesktop, TheFocusShowsWhereItIsOnEveryForm)
{
    TEveryForm forms;
    QApplication::setCursorFlashTime(0);   // a caret that blinks would differ by itself
    forms.SendMessages(60);   // lists with rows
    for (const TEveryFormCase& c : forms.Cases()) {
        TCustomForm* form = c.Make();
        ShowActive(form);
        // Every list shows its first row: the frame goes there while no row is focused.
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* list = dynamic_cast<TCustomListView*>(form->Components(i)); list && list->Items()->Count() > 0)
                list->Items()->Item(0)->MakeVisible(false);
        UiTest::Settle();
        const std::string contents = ContentsOf(form);
        TWinControl* previous = Screen->ActiveControl();
        QImage before = Picture(form);
        for (size_t i = 1; i < c.TabWalk.size() && previous; ++i) {
            Key("Tab");
            WaitUntil([&] { return FocusedName() == c.TabWalk[i]; });
            TWinControl* now = Screen->ActiveControl();
            if (!now || now == previous) break;
            QImage after = Picture(form);
            // The control the focus left and the one it reached each look different now: a tree
            // frames its selected node, a list its focused row, and either its first one when it
            // has none of those. An empty list has no row to frame.
            for (TWinControl* control : {previous, now}) {
                auto* list = dynamic_cast<TCustomListView*>(control);
                if (list && list->Items()->Count() == 0) continue;
                QRect place = PlaceOf(form, control);
                EXPECT_NE(before.copy(place), after.copy(place))
                    << c.Name << ": " << control->Name() << " from " << previous->Name() << " to " << now->Name();
            }
            // Taking the focus selects nothing and marks no row focused.
            EXPECT_EQ(ContentsOf(form), contents) << c.Name << ": " << now->Name();
            previous = now;
            before = after;
        }
        Close(forms, form);
    }
}

TEST_F(KeyboardDesktop, TabWalksTheFilterBoxesAndOutAndSpaceTogglesOne)
{
    TEveryForm forms;
    TForm_Main* main = forms.Main;
    ShowActive(main);
    forms.SendMessages(8);
    UiTest::SelectTab(main->PageControl_Main, main->TabSheet_Filters);
    TPanelExpander* panels[] = {main->PanelExpander_Class, main->PanelExpander_Computer, main->PanelExpander_Group,
                                main->PanelExpander_MessType};
    for (TPanelExpander* panel : panels) panel->SetExpand(true);
    UiTest::Settle();
    // The boxes in the walk: every panel's, the panels in their tab order.
    std::sort(std::begin(panels), std::end(panels),
              [](TPanelExpander* a, TPanelExpander* b) { return a->TabOrder() < b->TabOrder(); });
    std::vector<TCheckBox*> boxes;
    for (TPanelExpander* panel : panels)
        for (int i = 0; i < panel->Items().Count(); ++i) boxes.push_back(panel->Row(i)->CheckBox);
    ASSERT_GE(boxes.size(), 6u);
    // A click on the first box focuses it (and toggles it; a second click puts it back).
    TCheckBox* first = boxes[0];
    for (int click = 0; click < 2; ++click) {
        TPoint at = first->Parent()->ClientToScreen({first->Left() + 6, first->Top() + first->Height() / 2});
        ClickAt(at.X, at.Y);
        WaitUntil([&] { return first->Focused() && first->Checked() == (click == 1); });
    }
    ASSERT_TRUE(first->Focused()) << FocusedName();
    ASSERT_TRUE(first->Checked());
    for (size_t i = 1; i < boxes.size(); ++i) {
        PressAndWait({"Tab"});
        EXPECT_TRUE(boxes[i]->Focused()) << i << ": " << FocusedName();
    }
    PressAndWait({"Tab"});
    TWinControl* out = Screen->ActiveControl();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(main->GroupPanelExp1->ContainsControl(out)) << FocusedName();
    EXPECT_TRUE(out->Peer() && out->Peer()->hasFocus()) << FocusedName();
    PressAndWait({"shift+Tab"});
    TCheckBox* last = boxes.back();
    EXPECT_TRUE(last->Focused()) << FocusedName();
    // Space toggles it and the list follows, as after a click.
    int rows = main->ListViewEx_Messages->Items()->Count();
    ASSERT_EQ(rows, 8);
    PressAndWait({"space"});
    EXPECT_FALSE(last->Checked());
    EXPECT_LT(main->ListViewEx_Messages->Items()->Count(), rows);
    PressAndWait({"space"});
    EXPECT_TRUE(last->Checked());
    EXPECT_EQ(main->ListViewEx_Messages->Items()->Count(), rows);
}

TEST_F(KeyboardDesktop, TheLastOfAHundredThousandBoxesIsReachedByThumbWheelAndKeys)
{
    TEveryForm forms;
    TForm_Main* main = forms.Main;
    ShowActive(main);
    UiTest::SelectTab(main->PageControl_Main, main->TabSheet_Filters);
    TPanelExpander* panel = main->PanelExpander_Class;
    for (int i = 0; i < 100000; ++i) panel->AddCheckBox(10, "TClass" + IntToStr(i), "TClass" + IntToStr(i), true, false);
    panel->SetExpand(true);
    TGroupPanelExp* holder = main->GroupPanelExp1;
    ASSERT_TRUE(WaitUntil([&] { return holder->Adopted() && panel->Parent() == holder->Container(); }));
    holder->Relayout();
    UiTest::Settle();
    HWND h = holder->Handle();
    int lo = 0, end = 0;
    GetScrollRange(h, SB_VERT, &lo, &end);
    ASSERT_GT(end, 1800000);
    TCheckBox* last = panel->Row(panel->Items().Count() - 1)->CheckBox;
    auto lastShows = [&] {
        TPoint top = last->Parent()->ClientToScreen({0, last->Top()});
        TPoint holderTop = holder->ClientToScreen({0, 0});
        return top.Y >= holderTop.Y && top.Y + last->Height() <= holderTop.Y + holder->Height();
    };
    auto* bar = holder->Peer()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->maximum(), end);

    // The thumb dragged down past the bar's end.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QPoint from = bar->mapToGlobal(thumb.center()), to = bar->mapToGlobal(QPoint(thumb.center().x(), bar->height() + 200));
    qreal scale = bar->devicePixelRatioF();
    auto x = [&](int v) { return QString::number(int(v * scale)); };
    Xdotool({"mousemove", x(from.x()), x(from.y()), "sleep", "0.3", "mousedown", "1", "sleep", "0.3", "mousemove",
             x(to.x()), x(from.y() + 50), "sleep", "0.3", "mousemove", x(to.x()), x(to.y()), "sleep", "0.3", "mouseup", "1"});
    EXPECT_TRUE(WaitUntil([&] { return GetScrollPos(h, SB_VERT) == end; }, 10000)) << GetScrollPos(h, SB_VERT);
    UiTest::Settle();
    EXPECT_EQ(holder->Container()->Top(), -end);
    EXPECT_TRUE(lastShows());

    // Home from a box of the panel, then the wheel over the panels: up and down again to the end.
    TCheckBox* box = panel->Row(0)->CheckBox;
    box->SetFocus();
    PressAndWait({"Home"});
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
    PressAndWait({"End"});
    EXPECT_EQ(GetScrollPos(h, SB_VERT), end);
    EXPECT_TRUE(lastShows());
    PressAndWait({"Page_Up", "Page_Up"});
    int up = GetScrollPos(h, SB_VERT);
    EXPECT_LT(up, end);
    PressAndWait({"Page_Down", "Page_Down"});
    EXPECT_EQ(GetScrollPos(h, SB_VERT), end);
    TPoint shown = holder->ClientToScreen({holder->Width() / 3, holder->Height() / 2});
    Xdotool({"mousemove", x(shown.X), x(shown.Y), "click", "--repeat", "3", "4"});
    EXPECT_TRUE(WaitUntil([&] { return GetScrollPos(h, SB_VERT) < end; }, 10000));
    Xdotool({"click", "--repeat", "10", "5"});
    EXPECT_TRUE(WaitUntil([&] { return GetScrollPos(h, SB_VERT) == end; }, 10000)) << GetScrollPos(h, SB_VERT);
    UiTest::Settle();
    EXPECT_TRUE(lastShows());
    EXPECT_TRUE(box->Checked());
}

// Run at a scale factor of 2 too: a placement saved at a factor of 1, larger than the screen now,
// comes up on the screen, title bar included.
TEST_F(KeyboardDesktop, APlacementSavedAtOneScaleFitsTheScreenAtAnother)
{
    TEveryForm forms([] {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\WindowPlacement\\Zorvane", true));
        for (auto [name, value] : {std::pair{"ShowCmd", 0}, {"Left", 111}, {"Top", 111}, {"Width", 1141}, {"Height", 773}})
            reg.WriteInteger(AnsiString("Form_Main : ") + name, value);
    });
    ShowActive(forms.Main);
    EXPECT_EQ(FrameOffScreen(forms.Main), "");
}

// The first start's window is as large as designed, the menu bar within it.
TEST_F(KeyboardDesktop, AFirstStartsWindowIsAsLargeAsDesigned)
{
    TEveryForm forms;
    ShowActive(forms.Main);
    EXPECT_EQ(forms.Main->BoundsRect(), Bounds(157, 102, 845, 572));
    int side = 0, top = 0, bottom = 0;
    forms.Main->FrameSize(side, top, bottom);
    XWindow window = WindowOf(forms.Main);
    EXPECT_TRUE(WaitUntil([&] { return ScreenRect(window).Height() == 572 - top - bottom; }, 10000))
        << ScreenRect(window).Height();
}

}  // namespace
