#include "ControlPeer.h"

#include "Forms.h"
#include "VirtualKeys.h"
#include "WinApi.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QVariant>

namespace {
const char* const ControlProperty = "zorvaneControl";
bool GPassingToNative = false;   // a key press we hand on: the filters let it through
const QKeyEvent* GDeliveredKey = nullptr;   // the key press whose messages are being sent

WPARAM KeysOf(const QMouseEvent* event)
{
    WPARAM keys = 0;
    Qt::MouseButtons b = event->buttons();
    if (b & Qt::LeftButton) keys |= MK_LBUTTON;
    if (b & Qt::RightButton) keys |= MK_RBUTTON;
    if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (event->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

UINT MessageOf(const QMouseEvent* event)
{
    bool left = event->button() == Qt::LeftButton, right = event->button() == Qt::RightButton;
    switch (event->type()) {
    case QEvent::MouseButtonPress: return left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    case QEvent::MouseButtonRelease: return left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : WM_MBUTTONUP;
    case QEvent::MouseButtonDblClick: return left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : WM_MBUTTONDOWN;
    default: return WM_MOUSEMOVE;
    }
}
}  // namespace

namespace ControlPeer {

TControl* ControlOf(const QWidget* widget)
{
    if (!widget) return nullptr;
    return reinterpret_cast<TControl*>(widget->property(ControlProperty).value<quintptr>());
}

void Bind(QWidget* peer, TControl* control)
{
    peer->setProperty(ControlProperty, QVariant::fromValue(quintptr(control)));
}

bool DeliverMouse(TControl* control, QMouseEvent* event, UINT msg)
{
    if (!control) return false;
    QPoint pos = event->position().toPoint();
    TMessage m{msg, KeysOf(event), MakeLParam(pos.x(), pos.y()), 0};
    bool reachedDefault = true;
    TComponentRef<TControl> target(control);   // the ancestors' handlers may free it
    CallGuarded([&] {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            // The system tells the ancestors of the window under the mouse of a button press.
            TWinControl* window = dynamic_cast<TWinControl*>(control);
            if (!window) window = control->Parent();
            HWND self = window ? window->Handle() : 0;
            for (TWinControl* p = window ? window->Parent() : nullptr; p; p = p->Parent()) {
                TPoint at = p->ScreenToClient(control->ClientToScreen({pos.x(), pos.y()}));
                SendMessage(p->Handle(), WM_PARENTNOTIFY, MakeWParam(int(msg), 0), MakeLParam(at.X, at.Y));
                if (!IsWindow(self)) return;
            }
        }
        if (target) reachedDefault = control->DeliverMessage(m);
    });
    return !reachedDefault;
}

Qt::KeyboardModifiers KeyModifiers()
{
    return GDeliveredKey ? GDeliveredKey->modifiers() : QGuiApplication::keyboardModifiers();
}

bool DeliverKey(TWinControl* control, QKeyEvent* event, bool allControlChars)
{
    if (!control) return false;
    bool kept = true;
    const QKeyEvent* outer = GDeliveredKey;
    GDeliveredKey = event;
    CallGuarded([&] {
        HWND self = control->Handle();
        // A key without a code of its own (a modifier alone is one with a code) sends no key-down.
        bool downDefault = true;
        if (int key = VirtualKeyOf(event->key(), event->modifiers())) {
            TMessage down{WM_KEYDOWN, WPARAM(key), 0, 0};
            downDefault = control->DeliverMessage(down);
        }
        QByteArray text = event->text().toUtf8();
        bool ctrlLetter = (event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z;
        if (allControlChars && text.isEmpty() && ctrlLetter) text = QByteArray(1, char(event->key() - Qt::Key_A + 1));
        // Delete types code 127 on some window systems; it is a key, not a character. The bytes
        // of a character beyond ASCII are printing ones too.
        auto first = text.isEmpty() ? 0 : static_cast<unsigned char>(text[0]);
        bool printing = !text.isEmpty() && first != 127 && (first >= 32 || first == 8 || first == 13 || first == 27);
        bool hasChars = allControlChars ? !text.isEmpty() && text[0] != 127 : printing;
        if (!hasChars) {
            kept = !downDefault;
            return;
        }
        // Characters are always the control's own: WM_CHAR's handlers decide what they do.
        if (!downDefault) return;
        // With Alt a character is a mnemonic, never typed; without it, it is one where the focused
        // control takes no characters.
        bool alt = (event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier);
        if (alt || !control->TakesCharacters()) {
            TCustomForm* form = GetParentForm(control);
            bool pressed = text.size() == 1 && form && form->DialogChar(text[0]);
            if (alt || pressed) return;
        }
        for (char c : text) {
            if (!IsWindow(self)) return;
            SendMessage(self, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
        }
    });
    GDeliveredKey = outer;
    return kept;
}

TWinControl* KeyTarget(TWinControl* control)
{
    // A control drawn by its parent has no peer to take the keyboard; its parent's peer takes it
    // on its behalf.
    TCustomForm* form = control ? GetParentForm(control) : nullptr;
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    if (focused && focused != control && focused->Focused() && !focused->Peer() && control->ContainsControl(focused))
        return focused;
    return control;
}

void PassCharToNative(QWidget* widget, unsigned char c)
{
    static QByteArray pending;
    if (!widget) return;
    int key = 0;
    QString text;
    if (c == VK_BACK) {
        key = Qt::Key_Backspace;
    } else if (c == VK_RETURN) {
        key = Qt::Key_Return;
        text = QStringLiteral("\r");
    } else if (c < 32) {
        return;
    } else {
        pending += char(c);
        // A lead byte says how long its sequence is.
        unsigned char lead = static_cast<unsigned char>(pending[0]);
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pending.size() < length) return;
        text = QString::fromUtf8(pending);
        pending.clear();
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    GPassingToNative = true;
    QCoreApplication::sendEvent(widget, &press);
    GPassingToNative = false;
}

void DeliverFocus(TControl* control)
{
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win || win->Focused() || !win->CanFocus() || KeyTarget(win) != win) return;
    CallGuarded([win] { win->SetFocus(); });
}

}  // namespace ControlPeer

TPeerWidget::TPeerWidget(TControl* control, QWidget* parent) : QWidget(parent), FControl(control)
{
    setMouseTracking(false);
    setFocusPolicy(dynamic_cast<TWinControl*>(control) ? Qt::ClickFocus : Qt::NoFocus);
}

bool TPeerWidget::event(QEvent* e)
{
    // Tab reaches the control as a key, so that the class library walks its own tab order; Qt
    // would move the focus along its chain of widgets before the key is delivered.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(e);
}

void TPeerWidget::paintEvent(QPaintEvent*)
{
    TControl* control = ControlPeer::ControlOf(this);
    if (!control) return;
    QPainter painter(this);
    TQtCanvas canvas(painter);
    canvas.Font().Assign(control->Font());
    CallGuarded([&] { control->PaintTo(canvas); });
}

void TPeerWidget::mousePressEvent(QMouseEvent* e)
{
    // Accepted always: the messages carry the input up the parent chain, not Qt.
    ControlPeer::DeliverMouse(ControlPeer::ControlOf(this), e, MessageOf(e));
    e->accept();
}
void TPeerWidget::mouseReleaseEvent(QMouseEvent* e)
{
    // Accepted always: the messages carry the input up the parent chain, not Qt.
    ControlPeer::DeliverMouse(ControlPeer::ControlOf(this), e, MessageOf(e));
    e->accept();
}
void TPeerWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Accepted always: the messages carry the input up the parent chain, not Qt.
    ControlPeer::DeliverMouse(ControlPeer::ControlOf(this), e, MessageOf(e));
    e->accept();
}
void TPeerWidget::mouseMoveEvent(QMouseEvent* e)
{
    ControlPeer::DeliverMouse(ControlPeer::ControlOf(this), e, WM_MOUSEMOVE);
}
void TPeerWidget::keyPressEvent(QKeyEvent* e)
{
    auto* win = ControlPeer::KeyTarget(dynamic_cast<TWinControl*>(ControlPeer::ControlOf(this)));
    if (!win || !ControlPeer::DeliverKey(win, e)) QWidget::keyPressEvent(e);
}
void TPeerWidget::wheelEvent(QWheelEvent* e)
{
    // The wheel goes to the control under the mouse; what it leaves to the default handling goes
    // up to its parents, as the system passes it on.
    TControl* control = ControlPeer::ControlOf(this);
    int delta = e->angleDelta().y();
    if (!control || delta == 0) return QWidget::wheelEvent(e);
    QPoint at = e->globalPosition().toPoint();
    WPARAM keys = (e->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0) | (e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0);
    CallGuarded([&] { control->Perform(WM_MOUSEWHEEL, MakeWParam(int(keys), delta), MakeLParam(at.x(), at.y())); });
    e->accept();
}
void TPeerWidget::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    ControlPeer::DeliverFocus(ControlPeer::ControlOf(this));
}

void TPeerWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // Context menus come from our WM_RBUTTONUP handling, not from Qt.
    e->accept();
}

bool TPeerFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (GPassingToNative) return false;
    TControl* control = FControl.Get();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!control || !widget) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseMove && e->buttons() == Qt::NoButton) return false;
        // Coordinates in the control's own peer.
        QPoint p = widget->mapTo(control->Peer() ? control->Peer() : widget, e->position().toPoint());
        QMouseEvent mapped(e->type(), QPointF(p), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
        return ControlPeer::DeliverMouse(control, &mapped, MessageOf(e));
    }
    case QEvent::KeyPress:
        if (auto* win = dynamic_cast<TWinControl*>(control)) return ControlPeer::DeliverKey(win, static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::ContextMenu:
        return true;
    case QEvent::FocusIn:
        ControlPeer::DeliverFocus(control);
        return false;
    default:
        return false;
    }
}

// ---- TQuietScrollBar

TQuietScrollBar::TQuietScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // Every pixel is painted, so what lies below need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQuietScrollBar::InstallOn(QAbstractScrollArea* view)
{
    view->setVerticalScrollBar(new TQuietScrollBar(Qt::Vertical, view));
    view->setHorizontalScrollBar(new TQuietScrollBar(Qt::Horizontal, view));
    // Qt keeps each bar in a holder of the bar's size and raises the holders whenever it lays out
    // the view; a holder that is not opaque has the view and its parents painted below it.
    view->verticalScrollBar()->parentWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
    view->horizontalScrollBar()->parentWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

TQuietScrollBar::TLook TQuietScrollBar::Look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(),
            value() == maximum(),
            size(),
            int(option.state),
            palette().cacheKey()};
}

void TQuietScrollBar::sliderChange(SliderChange change)
{
    bool moves = change == SliderRangeChange || change == SliderValueChange;
    if (!moves || !FEverPainted) return QScrollBar::sliderChange(change);
    // A range change and the value change that follows it come in one go; the look between them
    // is never painted, so the look is compared once they are done.
    if (FComparePosted) return;
    FComparePosted = true;
    QMetaObject::invokeMethod(this, [this] {
        FComparePosted = false;
        if (Look() != FPainted) update();
    }, Qt::QueuedConnection);
}

void TQuietScrollBar::paintEvent(QPaintEvent* event)
{
    FPainted = Look();
    FEverPainted = true;
    // Under the pointer or while dragged the bar shows states only Qt's own painting knows.
    bool steady = !underMouse() && !isSliderDown() && QGuiApplication::mouseButtons() == Qt::NoButton;
    if (!steady) {
        FPicture = QPixmap();
        QPainter(this).fillRect(rect(), palette().window());
        QScrollBar::paintEvent(event);
        return;
    }
    if (FPicture.isNull() || FPictureLook != FPainted) {
        qreal ratio = devicePixelRatioF();
        FPicture = QPixmap(size() * ratio);
        FPicture.setDevicePixelRatio(ratio);
        FPicture.fill(palette().color(QPalette::Window));
        QPainter painter(&FPicture);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        FPictureLook = FPainted;
    }
    QPainter(this).drawPixmap(0, 0, FPicture);
}

void TQuietScrollBar::changeEvent(QEvent* event)
{
    // Another style draws another picture of the same look.
    if (event->type() == QEvent::StyleChange) FPicture = QPixmap();
    QScrollBar::changeEvent(event);
}

// ---- TFramePacer

namespace {
std::vector<TFramePacer*> GWaitingPacers;
}  // namespace

TFramePacer::TFramePacer(QObject* peer, QEvent::Type flushEvent) : TFramePacer(std::function<void()>())
{
    FPeer = peer;
    FEvent = flushEvent;
}

TFramePacer::TFramePacer(std::function<void()> apply) : FApply(std::move(apply))
{
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { PostNow(); });
}

TFramePacer::~TFramePacer() { std::erase(GWaitingPacers, this); }

void TFramePacer::Request()
{
    qint64 since = FLastApplied.isValid() ? FLastApplied.elapsed() : FrameMs;
    if (since >= FrameMs) {
        PostNow();
        return;
    }
    if (FTimer.isActive()) return;
    FTimer.start(int(FrameMs - since));
    GWaitingPacers.push_back(this);
}

void TFramePacer::PostNow()
{
    FTimer.stop();
    std::erase(GWaitingPacers, this);
    if (FPeer) {
        QCoreApplication::postEvent(FPeer, new QEvent(FEvent));
        return;
    }
    if (FCallPosted) return;
    FCallPosted = true;
    // The timer is the call's context: a pacer freed before the call is never reached.
    QMetaObject::invokeMethod(&FTimer, [this] {
        FCallPosted = false;
        FApply();
        Applied();
    }, Qt::QueuedConnection);
}

void TFramePacer::Applied()
{
    FLastApplied.restart();
    if (FTimer.isActive()) {
        FTimer.stop();
        std::erase(GWaitingPacers, this);
    }
}

void TFramePacer::PostAllNow()
{
    std::vector<TFramePacer*> waiting;
    waiting.swap(GWaitingPacers);
    for (TFramePacer* p : waiting) p->PostNow();
}
