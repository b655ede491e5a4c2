#pragma once
// Qt peers of controls: the painted peer, the filter that turns a native widget's input into window
// messages, the quiet scroll bar of list and tree peers, and the pacer that keeps peers in step with
// the screen's frames.

#include "Controls.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QMouseEvent;
class QKeyEvent;

namespace ControlPeer {
// Translates one Qt input event into the control's messages. Returns true when the control kept
// the message (the native widget should not see the event).
bool DeliverMouse(TControl* control, QMouseEvent* event, UINT msg);
// Printing characters, backspace, Enter and Escape become WM_CHAR; with allControlChars every
// control character does too (Ctrl+letter types its code 1 to 26), for controls without native
// text editing whose handlers take them all.
bool DeliverKey(TWinControl* control, QKeyEvent* event, bool allControlChars = false);
// Hands a character that reached a control's default handling to its native widget (a spin box, a
// text editor), as the key press that typed it. UTF-8 bytes are gathered until a character is whole.
void PassCharToNative(QWidget* widget, unsigned char c);
// The modifier keys held with the key press being delivered (else those the keyboard holds now).
Qt::KeyboardModifiers KeyModifiers();
// The control that keys reaching the control's peer are for: the control, or the focused one
// below it that has no peer of its own.
TWinControl* KeyTarget(TWinControl* control);
// The window system gave the peer the input focus: the control takes it the class library's way.
void DeliverFocus(TControl* control);
// The control whose peer the widget is, or nullptr.
TControl* ControlOf(const QWidget* widget);
void Bind(QWidget* peer, TControl* control);
}  // namespace ControlPeer

// Painted peer: paint runs WM_PAINT on the control, input becomes messages.
class TPeerWidget : public QWidget {
public:
    TPeerWidget(TControl* control, QWidget* parent);
    TControl* Control() const { return FControl; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TControl* FControl;
};

// Event filter for native peers (edit lines, lists, trees): mouse and key input goes through the
// control's messages first; the native widget sees it only when the message reached the default
// handler.
class TPeerFilter : public QObject {
public:
    TPeerFilter(TControl* control, QObject* parent) : QObject(parent), FControl(control) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TComponentRef<TControl> FControl;   // the peer is deleted later than its control
};

// The scroll bar of a list or tree peer. A list that grows by a few rows per frame while it follows
// its end changes the bar's range every frame, yet with many rows the handle stays where it was;
// and Qt lays out a view's bars again (and so repaints them) whenever its rows change. Painting a
// bar costs more than painting the new rows, so after range and value changes the bar repaints
// only when its look changed, and a repaint of an unchanged look shows the picture it last drew.
class TQuietScrollBar : public QScrollBar {
public:
    TQuietScrollBar(Qt::Orientation orientation, QWidget* parent);
    // Gives the view quiet bars of both directions.
    static void InstallOn(QAbstractScrollArea* view);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TLook {
        QRect Handle;
        bool AtMinimum = false;
        bool AtMaximum = false;
        QSize Size;
        int State = 0;
        qint64 Palette = 0;
        bool operator==(const TLook&) const = default;
    };
    TLook Look() const;
    TLook FPainted;
    bool FEverPainted = false;
    bool FComparePosted = false;
    QPixmap FPicture;
    TLook FPictureLook;
};

// Brings a model peer up to date in step with the screen's frames: however many changes arrive
// within one frame, the peer applies them once, at the next loop turn when a frame has passed since
// it last did, else as soon as one has. So a burst of changes costs a few updates a second, and a
// change is on the screen within a frame.
class TFramePacer {
public:
    static constexpr int FrameMs = 16;
    // The pacer posts flushEvent to the peer when the peer should apply its changes.
    TFramePacer(QObject* peer, QEvent::Type flushEvent);
    // The pacer calls apply, at a later loop turn, when the changes should be applied.
    explicit TFramePacer(std::function<void()> apply);
    ~TFramePacer();
    TFramePacer(const TFramePacer&) = delete;
    TFramePacer& operator=(const TFramePacer&) = delete;
    // The peer has changes to apply.
    void Request();
    // The peer applied its changes.
    void Applied();
    // Every peer that waits for its frame gets its flush event now (before a window is grabbed as
    // a picture, or a test reads what the peers show).
    static void PostAllNow();

private:
    void PostNow();
    QObject* FPeer = nullptr;
    QEvent::Type FEvent = QEvent::None;
    std::function<void()> FApply;
    bool FCallPosted = false;
    QElapsedTimer FLastApplied;
    QTimer FTimer;
};
