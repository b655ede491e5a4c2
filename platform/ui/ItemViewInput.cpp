/*
 * Gives the list and tree peers their shared pieces: a filter that turns Qt mouse and key events
 * into window messages for the control, a colour conversion, the dotted focus frame, and the
 * bounded text prefix used before a cell's text is converted or measured.
 */
#include "ItemViewInput.h"

#include "ControlPeer.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
UINT MouseMessage(const QMouseEvent* e)
{
    // Buttons other than left and right count as the middle button.
    bool left = e->button() == Qt::LeftButton, right = e->button() == Qt::RightButton;
    switch (e->type()) {
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
    default: return WM_MOUSEMOVE;
    }
}
}  // namespace

bool RouteItemViewInput(TWinControl* control, QAbstractScrollArea* view, QObject* watched, QEvent* e)
{
    QWidget* viewport = view->viewport();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // Events for other watched objects go on to Qt untouched.
        if (watched != viewport && watched != view) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        // Moves with no button held are swallowed without reaching the control, so only drags are
        // delivered.
        if (e->type() == QEvent::MouseMove && m->buttons() == Qt::NoButton) return true;
        // Viewport positions are mapped into the view's coordinates, which the control uses.
        QPoint p = watched == view ? m->position().toPoint() : viewport->mapTo(view, m->position().toPoint());
        QMouseEvent mapped(m->type(), QPointF(p), m->globalPosition(), m->button(), m->buttons(), m->modifiers());
        ControlPeer::DeliverMouse(control, &mapped, MouseMessage(m));
        // The original event is reported as handled, so Qt's own selection never acts on it.
        return true;
    }
    case QEvent::KeyPress:
        if (watched != view) return false;
        ControlPeer::DeliverKey(control, static_cast<QKeyEvent*>(e), true);
        return true;
    case QEvent::FocusIn:
        // Focus is reported but not consumed, so the view still takes focus as Qt normally does.
        if (watched == view) ControlPeer::DeliverFocus(control);
        return false;
    case QEvent::ContextMenu:
        // Context menus come from the control's WM_RBUTTONUP handling.
        return watched == viewport || watched == view;
    default:
        return false;
    }
}

QColor ToQColor(TColor color)
{
    std::uint32_t rgb = ColorToRGB(color);
    // Built from components because ColorToRGB returns 0x00RRGGBB.
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

void DrawFocusFrame(QPainter& painter, const QRect& frame, bool onHighlight, bool left, bool right)
{
    QPen pen(ToQColor(onHighlight ? clHighlightText : clWindowText));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    // Shrunk by one so the right and bottom lines fall inside the frame: a 10-pixel-wide frame at
    // x 0 draws its right line at x 9.
    QRect f = frame.adjusted(0, 0, -1, -1);
    painter.drawLine(f.topLeft(), f.topRight());
    painter.drawLine(f.bottomLeft(), f.bottomRight());
    if (left) painter.drawLine(f.topLeft(), f.bottomLeft());
    if (right) painter.drawLine(f.topRight(), f.bottomRight());
}

QString ShownPart(std::string_view text, int width, bool* cut)
{
    // Four bytes is the longest character; a few more cover a partly shown last one.
    std::size_t limit = 4 * (std::size_t(std::max(width, 0)) + 16);
    // A width of 100 gives 4 * 116 = 464 bytes; a negative width counts as 0 and gives 64.
    bool longer = text.size() > limit;
    if (longer) {
        // text[end] is in range because the text is longer than end; if it is a continuation byte,
        // the partly kept character is dropped whole.
        std::size_t end = limit;
        // Never split a character: back up over continuation bytes to the start of the last one.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    if (cut) *cut = longer;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
