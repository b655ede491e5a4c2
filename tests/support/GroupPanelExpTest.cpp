/*
 * Tests the holder that stacks expander panels and scrolls them vertically. The fixture puts four
 * top-aligned panels, 25 high while collapsed, into a 193 by 442 holder on a form. Until the
 * holder first paints, the panels stay its children and relayout requests change nothing. The
 * first paint moves the panels into the holder's container, after which the container's height and
 * a vertical scroll bar follow the panels' total height. The tests drive the bar with WM_VSCROLL,
 * the Qt scroll bar itself, wheel events and keys, and read the position back with GetScrollPos.
 */
#include "GroupPanelExp.h"
#include "PanelExpander.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
struct GroupPanelExpTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        Form.reset(new TForm(nullptr));
        Form->SetBounds(0, 0, 300, 600);
        Holder = new TGroupPanelExp(Form.get());
        Holder->SetParent(Form.get());
        Holder->SetBounds(0, 0, 193, 442);
        for (int i = 0; i < 4; ++i) {
            Panels[i] = new TPanelExpander(Form.get());
            Panels[i]->SetParent(Holder);
            Panels[i]->SetAlign(alTop);
        }
    }
    // The first paint moves the panels into the container.
    void FirstPaint()
    {
        // Painting onto a recording canvas is enough to set off the adoption; the form need not be
        // shown.
        TRecordingCanvas canvas;
        Holder->PaintTo(canvas);
    }
    void Relayout()
    {
        Holder->Relayout();
        // Settle runs the pending work before the test reads the layout.
        UiTest::Settle();
    }
    int Pos() { return GetScrollPos(Holder->Handle(), SB_VERT); }
    int RangeMax()
    {
        int lo = 0, hi = 0;
        GetScrollRange(Holder->Handle(), SB_VERT, &lo, &hi);
        return hi;
    }
    // The scroll code goes in the low word of wParam and the position in the high word, so this
    // path carries positions of 16 bits only.
    void Scroll(int code, int pos = 0) { SendMessage(Holder->Handle(), WM_VSCROLL, MakeWParam(code, pos), 0); }

    TOwnedPtr<TForm> Form;
    TGroupPanelExp* Holder = nullptr;
    TPanelExpander* Panels[4] = {};
};
// The width of the vertical scroll bar; the container narrows by this much while the bar shows.
const int Bar = 16;
}  // namespace

TEST_F(GroupPanelExpTest, BeforeTheFirstPaintRequestsChangeNothing)
{
    TRect container = Holder->Container()->BoundsRect();
    Relayout();
    EXPECT_EQ(Holder->Container()->BoundsRect(), container);
    EXPECT_EQ(Panels[0]->Parent(), Holder);
    EXPECT_EQ(Holder->OwnerForm(), nullptr);
}

TEST_F(GroupPanelExpTest, FirstPaintAdoptsTheFormsPanelsInTheirOrder)
{
    FirstPaint();
    EXPECT_TRUE(Holder->Adopted());
    EXPECT_EQ(Holder->OwnerForm(), Form.get());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Panels[i]->Parent(), Holder->Container());
        // Collapsed panels are 25 high and keep the order in which they were made.
        EXPECT_EQ(Panels[i]->Top(), 25 * i);
    }
    EXPECT_EQ(Holder->Container()->Parent(), Holder);
}

TEST_F(GroupPanelExpTest, ScrollBarFollowsThePanelsHeights)
{
    FirstPaint();
    Relayout();
    EXPECT_FALSE(Holder->VertScrollBarVisible());
    // Without the bar, the container is one pixel less high than the holder.
    EXPECT_EQ(Holder->Container()->BoundsRect(), Rect(0, 0, 193, 441));

    Panels[0]->SetExpandHeightTo(608);
    Panels[0]->SetExpand(true);
    UiTest::Settle();   // the panel's own request
    EXPECT_TRUE(Holder->VertScrollBarVisible());
    // The container is the panels' heights plus one: 608 + 3 × 25 + 1 = 684. The range runs to 684
    // − 442 = 242.
    EXPECT_EQ(Holder->Container()->Height(), 684);
    EXPECT_EQ(Holder->Container()->Width(), 193 - Bar);
    EXPECT_EQ(RangeMax(), 242);

    struct Step {
        int code, pos, top;
    } steps[] = {
        {SB_LINEDOWN, 0, -8}, {SB_PAGEDOWN, 0, -33}, {SB_THUMBTRACK, 10, -10}, {SB_PAGEUP, 0, 0},
        {SB_THUMBPOSITION, 100, -100}, {SB_LINEUP, 0, -92}, {SB_ENDSCROLL, 0, -92}, {SB_THUMBTRACK, 242, -242},
        {SB_LINEDOWN, 0, -242},
    };
    // Through these messages a line is 8 pixels and a page 25. From 0, a line down gives 8 and a
    // page down then gives 33. A page up from 10 clamps at 0, and a line up from 100 gives 92.
    // SB_ENDSCROLL moves nothing, and a line down at 242 stays at the end.
    for (const Step& s : steps) {
        Scroll(s.code, s.pos);
        EXPECT_EQ(Holder->Container()->Top(), s.top) << s.code << " " << s.pos;
        // In every step the scroll position is the negated top of the container.
        EXPECT_EQ(Pos(), -s.top);
    }

    // Collapsing the panel removes the bar, puts the container back at the top and gives it the
    // full width.
    Panels[0]->SetExpand(false);
    UiTest::Settle();
    EXPECT_FALSE(Holder->VertScrollBarVisible());
    EXPECT_EQ(Holder->Container()->Top(), 0);
    EXPECT_EQ(Holder->Container()->Width(), 193);
}

TEST_F(GroupPanelExpTest, AShrunkRangeTakesTheContainerAlongWithTheBar)
{
    FirstPaint();
    Panels[0]->SetExpandHeightTo(608);
    Panels[0]->SetExpand(true);
    UiTest::Settle();
    Scroll(SB_THUMBPOSITION, 200);
    ASSERT_EQ(Holder->Container()->Top(), -200);
    // A shorter panel while scrolled down: 450 + 75 + 1 leaves a range of 0 to 84.
    Panels[0]->SetHeight(450);
    Relayout();
    EXPECT_EQ(RangeMax(), 84);
    // The position drops from 200 to the new end of 84, and the container moves with it.
    EXPECT_EQ(Pos(), 84);
    EXPECT_EQ(Holder->Container()->Top(), -84);
    // Within the range nothing moves.
    Scroll(SB_THUMBPOSITION, 40);
    Relayout();
    EXPECT_EQ(Holder->Container()->Top(), -40);
}

TEST_F(GroupPanelExpTest, HeightsThatFillTheHolderExactlyShowTheBar)
{
    FirstPaint();
    // 366 + 75 + 1 = 442 is exactly the holder's height. The bar shows, with a range of 0.
    Panels[1]->SetExpandHeightTo(442 - 1 - 75);
    Panels[1]->SetExpand(true);
    UiTest::Settle();
    EXPECT_TRUE(Holder->VertScrollBarVisible());
    EXPECT_EQ(Holder->Container()->Height(), 442);
    EXPECT_EQ(Holder->Container()->Width(), 193 - Bar);
    EXPECT_EQ(RangeMax(), 0);
}

TEST_F(GroupPanelExpTest, ResizeAndDestruction)
{
    FirstPaint();
    Holder->SetBounds(0, 0, 250, 300);
    // After the resize, the container is the holder's width less the bar and one pixel less than
    // the holder's height.
    EXPECT_EQ(Holder->Container()->Width(), 250 - Bar);
    EXPECT_EQ(Holder->Container()->Height(), 299);
    // The references empty when their panel is freed. The panels belong to the form, yet they go
    // with the holder.
    std::vector<TComponentRef<TPanelExpander>> panels(std::begin(Panels), std::end(Panels));
    TComponent::Free(Holder);
    for (const auto& p : panels) EXPECT_FALSE(p);
}

// A panel of 100,000 boxes, 1.9 million pixels high, scrolls to its last box by the thumb, the
// wheel over the panels and the keys of a focused box.
TEST_F(GroupPanelExpTest, TheLastOfAHundredThousandBoxesIsReachedByThumbWheelAndKeys)
{
    Form->Show();
    for (int i = 0; i < 100000; ++i) Panels[0]->AddCheckBox(10, "TClass" + IntToStr(i), IntToStr(i), true, false);
    Panels[0]->SetExpand(true);
    FirstPaint();
    Relayout();
    // Three collapsed panels give 75, the expanded one 38 plus 19 per box, then one is added and
    // the holder's 442 taken off: 1,899,672, far beyond a 16-bit position.
    const int end = 25 * 3 + 38 + 19 * 100000 + 1 - 442;
    ASSERT_EQ(RangeMax(), end);
    TCheckBox* last = Panels[0]->Row(99999)->CheckBox;
    auto lastShows = [&] {
        // The box's top in holder coordinates is the container's offset plus the panel's top plus
        // the box's own top. The box counts as showing only when it lies wholly inside the holder.
        int top = Holder->Container()->Top() + Panels[0]->Top() + last->Top();
        return top >= 0 && top + last->Height() <= Holder->Height();
    };
    auto* bar = Holder->Peer()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    UiTest::Settle();
    ASSERT_EQ(bar->maximum(), end);

    // The thumb dragged to the bottom, past 16 bits of position.
    bar->setSliderDown(true);
    // The position is set directly on the Qt bar, since a WM_VSCROLL's high word could not carry
    // it.
    bar->setSliderPosition(end);
    bar->setSliderDown(false);
    UiTest::Settle();
    EXPECT_EQ(Pos(), end);
    EXPECT_EQ(Holder->Container()->Top(), -end);
    EXPECT_TRUE(lastShows());

    // The wheel over a panel: three lines a notch, up and down again to the end.
    auto wheel = [&](int delta) {
        QPoint at(50, 100);
        QWheelEvent e(at, Panels[0]->Peer()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Panels[0]->Peer(), &e);
    };
    // One notch is 120, giving three lines of 8, or 24. Two notches down ask for 48 and stop at
    // the end.
    wheel(120);
    EXPECT_EQ(Pos(), end - 24);
    EXPECT_EQ(Holder->Container()->Top(), -(end - 24));
    wheel(-240);
    EXPECT_EQ(Pos(), end);
    EXPECT_TRUE(lastShows());

    // Home, End and the page keys on a box of the panel.
    TCheckBox* first = Panels[0]->Row(0)->CheckBox;
    first->SetFocus();
    UiTest::PressKey(first, Qt::Key_Home);
    EXPECT_EQ(Pos(), 0);
    UiTest::PressKey(first, Qt::Key_PageDown);
    // A page key moves by the holder's height less one line of 8.
    EXPECT_EQ(Pos(), 442 - 8);
    UiTest::PressKey(first, Qt::Key_PageUp);
    EXPECT_EQ(Pos(), 0);
    UiTest::PressKey(first, Qt::Key_End);
    EXPECT_EQ(Pos(), end);
    EXPECT_EQ(Holder->Container()->Top(), -end);
    EXPECT_TRUE(lastShows());
    EXPECT_TRUE(first->Checked());   // none of the keys is the box's own
}
