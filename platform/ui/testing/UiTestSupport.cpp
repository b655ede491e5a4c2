/*
 * Drives controls in tests the way a person would: mouse and key input becomes Qt events sent
 * synchronously to each control's peer widget, and menu items are chosen by triggering their Qt
 * actions. Each mouse helper finds the peer, brings changed peers up to date, and then picks the
 * native child under the point. Clicks hold a component reference between events, so a handler
 * that frees the control ends the sequence early. Besides input, the file walks the tab order,
 * measures captions against the room their neighbours leave, and settles posted messages before
 * grabbing a form as an image.
 */
#include "UiTestSupport.h"

#include "ControlPeer.h"
#include "StdCtrls.h"
#include "WinApi.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace UiTest {
namespace {
// Throws EInvalidOperation naming the control when PeerNeeded gives no widget, so no input helper
// goes on with a null target.
QWidget* PeerOf(TControl* control)
{
    QWidget* peer = control->PeerNeeded();
    if (!peer) throw EInvalidOperation("The control is not on a form: " + control->Name());
    return peer;
}

// Keys reach a control that its parent draws through the nearest peer up its parents.
QWidget* KeyPeerOf(TControl* control)
{
    // Starts with the control itself, so a control with its own peer gets that peer. Only when no
    // control up the chain has a peer does PeerOf throw, and it names the original control.
    for (TControl* c = control; c; c = c->Parent())
        if (c->PeerNeeded()) return c->Peer();
    return PeerOf(control);
}

// A negative coordinate stands for the middle of that axis; zero and positive values pass through
// as client coordinates. For an 80 by 24 control, (-1, 5) gives (40, 5).
TPoint Centre(TControl* c, int x, int y)
{
    return {x < 0 ? c->Width() / 2 : x, y < 0 ? c->Height() / 2 : y};
}

void SendMouse(TControl* control, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, TPoint at)
{
    QWidget* peer = PeerOf(control);
    // Runs before childAt and mapFrom, so the hit test below works on peers as UpdateChangedPeers
    // leaves them.
    TControl::UpdateChangedPeers();
    // The native part of the peer under the point (a list's viewport, a spin box's line), as the
    // window system would pick it; never another control's peer.
    QPoint p(at.X, at.Y);
    QWidget* target = peer->childAt(p);
    // Walks up from the hit child to the peer. If any widget on the way belongs to a control, that
    // is another control's peer, so the hit is dropped and the event goes to this control's peer.
    for (QWidget* w = target; w && w != peer; w = w->parentWidget())
        if (ControlPeer::ControlOf(w)) {
            target = nullptr;
            break;
        }
    if (!target) target = peer;
    // The local position is mapped into the chosen child's coordinates, while the global position
    // comes from the control's own ClientToScreen.
    QPoint local = target->mapFrom(peer, p);
    TPoint screen = control->ClientToScreen(at);
    QMouseEvent e(type, QPointF(local), QPointF(screen.X, screen.Y), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}
}  // namespace

void Click(TControl* control, int x, int y)
{
    // The point is computed once, so the press and the release land at the same place.
    TPoint at = Centre(control, x, y);
    TComponentRef<TControl> alive(control);
    SendMouse(control, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    // The release is skipped when the press handler freed the control, so no event reaches a dead
    // peer.
    if (alive) SendMouse(control, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

void DoubleClick(TControl* control, int x, int y)
{
    // Sends the sequence press, release, double-click, release, the order a window system reports
    // a double click in. Each later step is dropped once a handler has freed the control.
    TComponentRef<TControl> alive(control);
    Click(control, x, y);
    if (!alive) return;
    // The point is read again after the click, since handlers of the click may have resized the
    // control.
    TPoint at = Centre(control, x, y);
    SendMouse(control, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    if (alive) SendMouse(control, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
}

void RightClick(TControl* control, int x, int y)
{
    TPoint at = Centre(control, x, y);
    // The cursor is moved before the press, so code that reads the cursor while the events are
    // handled finds it at the clicked point.
    Screen->SetCursorPos(control->ClientToScreen(at));
    TComponentRef<TControl> alive(control);
    SendMouse(control, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, at);
    if (alive) SendMouse(control, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, at);
}

void Drag(TControl* control, TPoint from, TPoint to)
{
    // Sends four events with no liveness checks between them: press, a move to the midpoint, a
    // move to the end, and release. From (10, 10) to (30, 50), the middle move lands at (20, 30).
    SendMouse(control, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    SendMouse(control, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {(from.X + to.X) / 2, (from.Y + to.Y) / 2});
    SendMouse(control, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    SendMouse(control, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
}

void DragSplitter(TSplitter* splitter, int dx, int dy)
{
    // For a 6 by 200 splitter, the drag starts at (3, 100); with dx 40 it ends at (43, 100).
    TPoint from = Centre(splitter, -1, -1);
    Drag(splitter, from, {from.X + dx, from.Y + dy});
}

void Type(TWinControl* control, const AnsiString& text)
{
    // The peer is resolved once, before any key goes out, and every character goes to it.
    QWidget* peer = KeyPeerOf(control);
    TControl::UpdateChangedPeers();
    TComponentRef<TWinControl> alive(control);
    for (QChar ch : QString::fromStdString(text)) {
        // The key code is the upper-case code point, and the text keeps the original case: 'a'
        // gives key 0x41 with text a. Only presses are sent, with no releases.
        int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(peer, &press);
        // Stops typing as soon as a handler has freed the control.
        if (!alive) return;
    }
}

// Gives the key the text a keyboard would. Ctrl with a letter yields its control character, so
// Ctrl+C gets code 3, and any other key gets empty text.
void PressKey(TWinControl* control, int qtKey, Qt::KeyboardModifiers modifiers)
{
    QString text;
    if (qtKey == Qt::Key_Backspace) text = QStringLiteral("\b");
    else if (qtKey == Qt::Key_Return) text = QStringLiteral("\r");
    else if (qtKey == Qt::Key_Escape) text = QString(QChar(27));
    else if (qtKey == Qt::Key_Tab) text = QStringLiteral("\t");
    else if (qtKey == Qt::Key_Delete) text = QString(QChar(127));   // as the window system types it
    else if ((modifiers & Qt::ControlModifier) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        text = QString(QChar(qtKey - Qt::Key_A + 1));
    // The event is built before the peers are updated, and KeyPeerOf is resolved only afterwards,
    // at the moment of sending.
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    TControl::UpdateChangedPeers();
    QApplication::sendEvent(KeyPeerOf(control), &press);
}

std::vector<AnsiString> TabWalk(int times, bool backward)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < times; ++i) {
        // The focus is read afresh on each step. When no control has focus, the active form itself
        // receives the key, and with no active form the walk throws.
        TWinControl* focused = Screen->ActiveControl();
        if (!focused) focused = Screen->ActiveForm();
        if (!focused) throw EInvalidOperation("No form is active");
        // Going backward sends Key_Backtab together with Shift.
        PressKey(focused, backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        TWinControl* now = Screen->ActiveControl();
        // Records the name of whatever has focus after the press, or (none) when nothing does.
        names.push_back(now ? now->Name() : AnsiString("(none)"));
    }
    return names;
}

namespace {
// Where the caption's text begins inside the control, and how wide the control lets it be.
struct TCaptionRoom {
    int Offset = 0;
    int Width = 0;
};

bool CaptionRoom(TControl* c, TCaptionRoom& room)
{
    // An empty caption is never checked. Control types other than these four return false and are
    // skipped.
    if (c->Caption().empty()) return false;
    if (auto* label = dynamic_cast<TLabel*>(c)) {
        // A label that sizes itself gets unbounded width here, so only its parent's edge and its
        // neighbours can limit it.
        room = {0, label->AutoSize() ? INT32_MAX : label->Width()};
        return true;
    }
    if (dynamic_cast<TCheckBox*>(c)) {
        room = {17, c->Width() - 17};   // the box and its gap
        return true;
    }
    if (dynamic_cast<TButton*>(c)) {
        // A 100 pixel wide button gives text offset 4 and room 92.
        room = {4, c->Width() - 8};   // the frame and a margin on each side
        return true;
    }
    if (auto* panel = dynamic_cast<TCustomPanel*>(c)) {
        room = {0, panel->AlignArea().Width()};
        return true;
    }
    return false;
}

void CheckCaptions(TWinControl* parent, const AnsiString& formName, std::vector<AnsiString>& misfits)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        // Hidden controls are skipped, except tab sheets, so the pages that are not showing are
        // still checked.
        if (!c->Visible() && !dynamic_cast<TTabSheet*>(c)) continue;
        // Children are checked before the control's own caption, so their misfits come first in
        // the list.
        if (auto* win = dynamic_cast<TWinControl*>(c)) CheckCaptions(win, formName, misfits);
        TCaptionRoom room;
        if (!CaptionRoom(c, room)) continue;
        TRecordingCanvas measure;
        measure.Font().Assign(c->Font());
        AnsiString text = StripHotkey(c->Caption());
        int width = measure.TextWidth(text), height = measure.TextHeight(text);
        int has = room.Width;
        // Neighbours limit only controls that are not aligned.
        if (c->Align() == alNone) {
            // Text starting at Left + Offset may not pass the parent's align area. With right edge
            // 200, left 120 and offset 17, the room is at most 63.
            has = std::min(has, parent->AlignArea().Right - c->Left() - room.Offset);
            for (int j = 0; j < parent->ControlCount(); ++j) {
                TControl* s = parent->Controls(j);
                // A sibling shares the row when it overlaps the band from the control's top down
                // to the text's height.
                bool onRow = s->Top() < c->Top() + height && s->Top() + s->Height() > c->Top();
                if (s != c && s->Visible() && onRow && s->Left() > c->Left())
                    has = std::min(has, s->Left() - c->Left() - room.Offset - 1);   // a pixel apart
            }
        }
        // Nor may the text reach into the control below it, or out of its own box.
        int tall = dynamic_cast<TLabel*>(c) || dynamic_cast<TCustomPanel*>(c) ? INT32_MAX : c->Height();
        if (c->Align() == alNone)
            for (int j = 0; j < parent->ControlCount(); ++j) {
                TControl* s = parent->Controls(j);
                // A sibling shares the column when it overlaps the span from the control's left
                // edge to the end of the text.
                bool onColumn = s->Left() < c->Left() + room.Offset + width && s->Left() + s->Width() > c->Left();
                if (s != c && s->Visible() && onColumn && s->Top() > c->Top()) tall = std::min(tall, s->Top() - c->Top());
            }
        if (height > tall)
            misfits.push_back(formName + "." + c->Name() + ": \"" + text + "\" is " + IntToStr(height) + " high, has " +
                              IntToStr(tall));
        if (width > has)
            misfits.push_back(formName + "." + c->Name() + ": \"" + text + "\" needs " + IntToStr(width) + ", has " +
                              IntToStr(has));
    }
}
}  // namespace

// Starts at the form itself, with the form's name as the prefix of each entry; the list is empty
// when every caption fits.
std::vector<AnsiString> CaptionsThatDoNotFit(TCustomForm* form)
{
    std::vector<AnsiString> misfits;
    CheckCaptions(form, form->Name(), misfits);
    return misfits;
}

void SelectTab(TPageControl* pageControl, TTabSheet* page)
{
    // Clicks the middle of the page's tab: a tab rect of (0, 0, 60, 20) is clicked at (30, 10). A
    // page not listed in TabRects throws.
    for (auto& [sheet, r] : pageControl->TabRects())
        if (sheet == page) {
            Click(pageControl, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            return;
        }
    throw EInvalidOperation("The page has no tab showing: " + page->Caption());
}

void PickMenuItem(TMainMenu* menu, TMenuItem* item)
{
    QAction* action = menu->ActionOf(item);
    if (!action) throw EInvalidOperation("The menu item is not on the menu bar: " + item->Caption());
    // A disabled item is passed over silently, while an item with no action throws.
    if (!action->isEnabled()) return;
    action->trigger();
}

TMenuItem* FindItem(const TMenuItem* parent, const AnsiString& caption)
{
    // Searches depth first, and an item that matches wins over its own children. Both sides are
    // stripped of the hotkey before comparing.
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (StripHotkey(item->Caption()) == StripHotkey(caption)) return item;
        if (TMenuItem* found = FindItem(item, caption)) return found;
    }
    return nullptr;
}

void ChoosePopupItem(TModalWindow& window, const AnsiString& caption)
{
    // With no menu, the answer is nullptr, the dismissed case.
    window.Item = window.Menu ? FindItem(window.Menu->Items(), caption) : nullptr;
}

void Settle()
{
    TFramePacer::PostAllNow();
    // Gives up after at most 20 rounds even if handlers keep posting, and stops early once the
    // queue is empty.
    for (int i = 0; i < 20; ++i) {
        ProcessPostedMessages();
        if (PostedMessageCount() == 0) break;
    }
    // Runs again after the loop, since the handlers above may have produced more to post before
    // Qt's queue is served.
    TFramePacer::PostAllNow();
    QApplication::processEvents();
}

QImage Render(TCustomForm* form)
{
    // The peer is obtained before settling, so the form's widget exists while its messages are
    // served.
    QWidget* peer = form->PeerNeeded();
    Settle();
    TControl::UpdateChangedPeers();
    return peer->grab().toImage();
}
}  // namespace UiTest
