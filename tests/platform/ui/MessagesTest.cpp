/*
 * Tests a Win32-style message layer over Qt-backed controls: window handles, immediate SendMessage
 * against queued PostMessage, a modal message box draining the queue, parent notifications and
 * scroll-range clamping. TLogControl records each WM_PROBE and answers it, and TOverriding
 * intercepts one WParam value before delegating to it, so a test can tell which handler in the
 * chain ran. Each test creates its controls with the fixture's Form as owner and parent, so the
 * form frees them when the test ends.
 */
#include "Forms.h"
#include "ModalDriver.h"
#include "WinApi.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Private message id that only the probe controls in this file handle.
constexpr UINT WM_PROBE = WM_USER + 7;

// Keeps every WM_PROBE; its derived twin takes some over and passes the rest on.
class TLogControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    std::vector<std::pair<WPARAM, LPARAM>> Seen;
    // Answers WParam times ten, so a caller can see this handler ran: WParam 4 comes back as 40.
    // Every other message goes to the base class.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_PROBE) {
            Seen.push_back({m.WParam, m.LParam});
            m.Result = LRESULT(m.WParam * 10);
            return;
        }
        TWinControl::WndProc(m);
    }
};
class TOverriding : public TLogControl {
public:
    using TLogControl::TLogControl;
    int Taken = 0;
    // WParam 99 is consumed and counted here and never reaches TLogControl, so it does not appear
    // in Seen.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_PROBE && m.WParam == 99) {
            ++Taken;
            return;
        }
        TLogControl::WndProc(m);
    }
};

struct MessagesTest : ::testing::Test {
    void SetUp() override { Application->EnsureQt(); }
    // Owns every control the tests create, because each is constructed with this form as owner.
    TOwnedPtr<TForm> Form{new TForm(nullptr)};
};
}  // namespace

TEST_F(MessagesTest, HandlesAreUniqueAndNeverReused)
{
    auto* a = new TLogControl(Form.get());
    a->SetParent(Form.get());
    HWND first = a->Handle();
    EXPECT_NE(first, 0u);
    // Freeing destroys the window, and its handle must not be handed to the next control created.
    TComponent::Free(a);
    auto* b = new TLogControl(Form.get());
    b->SetParent(Form.get());
    EXPECT_NE(b->Handle(), first);
    EXPECT_FALSE(IsWindow(first));
    // A dead handle runs no handler and the send yields 0.
    EXPECT_EQ(SendMessage(first, WM_PROBE, 1, 0), 0);
}

TEST_F(MessagesTest, SendRunsTheHandlerAtOnceAndDerivedHandlersChain)
{
    auto* c = new TOverriding(Form.get());
    c->SetParent(Form.get());
    // 4 is not 99, so the override passes it on and TLogControl answers 4 * 10 = 40.
    EXPECT_EQ(SendMessage(c->Handle(), WM_PROBE, 4, 5), 40);
    // Taken by the override, so Seen still holds only the {4, 5} entry.
    SendMessage(c->Handle(), WM_PROBE, 99, 0);
    EXPECT_EQ(c->Taken, 1);
    ASSERT_EQ(c->Seen.size(), 1u);
    EXPECT_EQ(c->Seen[0], (std::pair<WPARAM, LPARAM>{4, 5}));
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderAndDeadHandlesAreDropped)
{
    auto* a = new TLogControl(Form.get());
    a->SetParent(Form.get());
    auto* gone = new TLogControl(Form.get());
    gone->SetParent(Form.get());
    HWND goneHandle = gone->Handle();
    // Each post only queues, so none of these runs a handler yet.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessage(a->Handle(), WM_PROBE, WPARAM(i), 0));
    EXPECT_TRUE(PostMessage(goneHandle, WM_PROBE, 7, 0));
    EXPECT_TRUE(a->Seen.empty());   // queued, not sent
    TComponent::Free(gone);
    // Once the control is freed, posting to its handle fails; the probe queued while it was alive
    // must be dropped when the queue is served.
    EXPECT_FALSE(PostMessage(goneHandle, WM_PROBE, 8, 0));
    // Serves the queue first in, first out, so a sees WParam 1, 2, 3 in that order.
    ProcessPostedMessages();
    ASSERT_EQ(a->Seen.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a->Seen[size_t(i)].first, WPARAM(i + 1));
    // The dropped probe for the freed control is gone from the queue as well.
    EXPECT_EQ(PostedMessageCount(), 0);
}

TEST_F(MessagesTest, ModalLoopServesMessagesPostedBeforeItOpened)
{
    auto* a = new TLogControl(Form.get());
    a->SetParent(Form.get());
    PostMessage(a->Handle(), WM_PROBE, 1, 0);
    size_t seenWhenAnswered = 99;
    // Answers the box with IDOK and records how many probes a had received by the time the box
    // appeared.
    TModalScriptScope script([&](TModalWindow& w) {
        seenWhenAnswered = a->Seen.size();
        w.Result = IDOK;
    });
    // The modal loop serves the probe posted before the box opened, so the script sees exactly
    // one.
    MessageBoxA(0, "text", "caption", MB_OK);
    EXPECT_EQ(seenWhenAnswered, 1u);
    ASSERT_EQ(script.Shown.size(), 1u);
    EXPECT_EQ(script.Shown[0].Text, "text");
}

TEST_F(MessagesTest, ParentNotifyOnChildCreation)
{
    auto* parent = new TLogControl(Form.get());
    parent->SetParent(Form.get());
    struct TNotified : TWinControl {
        using TWinControl::TWinControl;
        std::vector<WPARAM> Events;
        void WndProc(TMessage& m) override
        {
            // The low word of WParam carries the event code.
            if (m.Msg == WM_PARENTNOTIFY) Events.push_back(m.WParamLo());
            TWinControl::WndProc(m);
        }
    };
    auto* holder = new TNotified(Form.get());
    holder->SetParent(Form.get());
    auto* child = new TWinControl(Form.get());
    child->SetParent(holder);
    TComponent::Free(child);
    // Creating and destroying the child each tell the holder once, in that order.
    EXPECT_EQ(holder->Events, (std::vector<WPARAM>{WM_CREATE, WM_DESTROY}));
}

TEST_F(MessagesTest, ScrollPositionStaysWithinTheRange)
{
    auto* c = new TLogControl(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(0, 0, 100, 100);
    HWND h = c->Handle();
    ShowScrollBar(h, SB_VERT, true);
    // Showing the vertical bar takes its width from the client area.
    EXPECT_EQ(c->ClientWidth(), 100 - GetSystemMetrics(SM_CXVSCROLL));
    SetScrollRange(h, SB_VERT, 0, 50, true);
    // Returns the previous position 0 and clamps 80 to the range's maximum of 50.
    EXPECT_EQ(SetScrollPos(h, SB_VERT, 80, true), 0);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 50);
    SetScrollPos(h, SB_VERT, -3, true);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
    SetScrollPos(h, SB_VERT, 40, true);
    // Shrinking the range pulls the current position 40 down to the new maximum 10.
    SetScrollRange(h, SB_VERT, 0, 10, true);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 10);
}

TEST_F(MessagesTest, ButtonPressesAreToldToEveryAncestor)
{
    struct TNotified : TWinControl {
        using TWinControl::TWinControl;
        std::vector<std::pair<int, TPoint>> Presses;
        void WndProc(TMessage& m) override
        {
            // Skips create and destroy notices so only button events are kept; LParam's low and
            // high words hold x and y.
            if (m.Msg == WM_PARENTNOTIFY && m.WParamLo() != WM_CREATE && m.WParamLo() != WM_DESTROY)
                Presses.push_back({m.WParamLo(), {m.LParamLo(), m.LParamHi()}});
            TWinControl::WndProc(m);
        }
    };
    Form->SetBorderStyle(bsNone);
    auto* outer = new TNotified(Form.get());
    outer->SetParent(Form.get());
    outer->SetBounds(10, 10, 200, 200);
    auto* inner = new TNotified(Form.get());
    inner->SetParent(outer);
    inner->SetBounds(20, 30, 100, 100);
    auto* child = new TWinControl(Form.get());
    child->SetParent(inner);
    child->SetBounds(5, 5, 50, 50);
    Form->Show();
    // Right-button press at (1, 2) in the child's client coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 2), QPointF(1, 2), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(child->Peer(), &press);
    ASSERT_EQ(inner->Presses.size(), 1u);
    EXPECT_EQ(inner->Presses[0].first, int(WM_RBUTTONDOWN));
    // The child sits at (5, 5) inside inner, so the point is (1 + 5, 2 + 5) = (6, 7) there.
    EXPECT_EQ(inner->Presses[0].second, (TPoint{6, 7}));
    ASSERT_EQ(outer->Presses.size(), 1u);
    // Inner sits at (20, 30) inside outer, so the same press reaches outer as (6 + 20, 7 + 30) =
    // (26, 37).
    EXPECT_EQ(outer->Presses[0].second, (TPoint{26, 37}));
}
