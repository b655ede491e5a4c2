/*
 * Implements labels, buttons and check boxes, which paint themselves, and the edit, combo box and
 * list box, which show their state in Qt widgets. Painting uses the peer's Qt style when both a
 * painter and a peer exist, and falls back to plain canvas drawing otherwise. The Qt-backed
 * controls keep their state in their own fields and mark the peer changed. UpdatePeer copies that
 * state into the widget with FSyncing set, and the signal handlers made in CreatePeer ignore
 * changes while it is set, so only user actions flow back. The edit inserts typed characters
 * itself and counts positions in UTF-8 bytes, while Qt counts UTF-16 units.
 */
#include "StdCtrls.h"

#include "ControlPeer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

// ---- TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 65, 13);
    // A font change can alter the measured caption size, so the label resizes before it repaints.
    Font().OnChange = [this](TObject*) {
        AdjustSize();
        PeerChanged();
        Invalidate();
    };
}

void TLabel::SetAutoSize(bool on)
{
    FAutoSize = on;
    AdjustSize();
}

void TLabel::AdjustSize()
{
    // With AutoSize off, the bounds set by code stay as they are.
    if (!FAutoSize) return;
    Application->EnsureQt();
    TRecordingCanvas measure;
    measure.Font().Assign(Font());
    // The label takes exactly the width and height of its caption drawn in its own font.
    SetBounds(Left(), Top(), measure.TextWidth(Caption()), measure.TextHeight(Caption()));
}

void TLabel::TextChanged()
{
    AdjustSize();
    Invalidate();
}

void TLabel::Paint()
{
    TCanvas& c = Canvas();
    // A transparent label leaves the background as it is; otherwise its colour fills the rectangle
    // first.
    if (!FTransparent) {
        c.Brush().SetColor(Color());
        c.FillRect(ClientRect());
    }
    c.Font().Assign(Font());
    // Any alignment other than taCenter draws the caption uncentred.
    c.TextRect(ClientRect(), Caption(), FAlignment == taCenter);
}

// ---- TButton

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::Click()
{
    // A modal result other than mrNone is handed to the parent form before the base Click runs.
    if (FModalResult != mrNone)
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    TCustomControl::Click();
}

bool TButton::DialogKey(int key)
{
    // Enter presses the focused button, else the default one.
    if ((key == VK_RETURN && (FDefault || Focused())) || (key == VK_ESCAPE && FCancel)) {
        Click();
        return true;
    }
    return false;
}

bool TButton::DialogChar(char key)
{
    // The key must be the caption's accelerator and the button must be focusable; otherwise false
    // reports the key as unhandled.
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    Click();
    return true;
}

void TButton::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    // Space is consumed by setting key to 0, and then acts as a user click.
    if (key == ' ') {
        key = 0;
        UserClick();
    }
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Only the left button presses the face down, but any button causes a repaint.
    if (button == mbLeft) FPressed = true;
    Invalidate();
    TCustomControl::MouseDown(button, shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) FPressed = false;
    Invalidate();
    TCustomControl::MouseUp(button, shift, x, y);
}

void TButton::Paint()
{
    TCanvas& c = Canvas();
    // With a painter and a peer, the platform style draws the button; otherwise a 3D frame is
    // drawn whose light and shadow edges swap while the button is pressed.
    if (QPainter* p = c.Painter(); p && Peer()) {
        QStyleOptionButton option;
        option.initFrom(Peer());
        option.rect = QRect(0, 0, Width(), Height());
        option.text = QString::fromStdString(Caption());
        option.state |= FPressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (FDefault) option.features |= QStyleOptionButton::DefaultButton;
        if (Focused()) option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        p->setFont(Font().ToQFont());
        Peer()->style()->drawControl(QStyle::CE_PushButton, &option, p, Peer());
        return;
    }
    TRect r = ClientRect();
    c.Brush().SetColor(clBtnFace);
    c.FillRect(r);
    c.Frame3D(r, FPressed ? clBtnShadow : clBtnHighlight, FPressed ? clBtnHighlight : clBtnShadow, 1);
    c.Font().Assign(Font());
    c.TextRect(ClientRect(), Caption(), true);
}

// ---- TEdit

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    SetTabStop(true);
}

QWidget* TEdit::CreatePeer(QWidget* parentPeer)
{
    auto* edit = new QLineEdit(parentPeer);
    edit->installEventFilter(new TPeerFilter(this, edit));
    // self is tested before each use, so a signal that arrives after the control is gone does
    // nothing.
    TComponentRef<TEdit> self(this);
    // Edits the native line makes without characters (delete key, paste) come back here.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [self, edit](const QString& text) {
        if (!self || self->FSyncing) return;
        self->ReadSelection(edit);
        // The selection is read before SetText so that TextChanged, which trims it to the new
        // size, works on the widget's actual caret.
        CallGuarded([&] { self->SetText(text.toStdString()); });
    });
    auto selectionMoved = [self, edit] {
        if (self && !self->FSyncing) self->ReadSelection(edit);
    };
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, selectionMoved);
    QObject::connect(edit, &QLineEdit::selectionChanged, edit, selectionMoved);
    return edit;
}

namespace {
// Qt counts UTF-16 units, the text bytes.
int BytesBefore(const QString& text, int units) { return int(text.left(units).toUtf8().size()); }
// For the text "é" (two UTF-8 bytes, one UTF-16 unit), BytesBefore(text, 1) is 2 and
// UnitsBefore(text, 2) is 1.
int UnitsBefore(const AnsiString& text, int bytes) { return int(QString::fromStdString(text.substr(0, size_t(bytes))).size()); }
}  // namespace

void TEdit::ReadSelection(const QLineEdit* edit)
{
    QString text = edit->text();
    // Each end is turned into bytes on its own, so the length is the difference of two byte counts
    // rather than selectionLength itself.
    if (edit->hasSelectedText()) {
        int start = edit->selectionStart();
        FSelStart = BytesBefore(text, start);
        FSelLength = BytesBefore(text, start + edit->selectionLength()) - FSelStart;
    } else {
        FSelStart = BytesBefore(text, edit->cursorPosition());
        FSelLength = 0;
    }
}

void TEdit::UpdatePeer()
{
    TWinControl::UpdatePeer();
    auto* edit = qobject_cast<QLineEdit*>(Peer());
    if (!edit) return;
    // FSyncing stops the textEdited, cursor and selection handlers from copying the values set
    // below back into the fields.
    FSyncing = true;
    QString text = QString::fromStdString(Text());
    // The text is set only when it differs, because setText also moves the caret.
    if (edit->text() != text) edit->setText(text);
    // A MaxLength of 0 means no limit and is passed as 32767, QLineEdit's own default.
    edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    edit->setReadOnly(FReadOnly);
    edit->setFont(Font().ToQFont());
    // Byte positions are turned back into UTF-16 units for Qt.
    int start = UnitsBefore(Text(), FSelStart);
    if (FSelLength > 0) edit->setSelection(start, UnitsBefore(Text(), FSelStart + FSelLength) - start);
    else edit->setCursorPosition(start);
    FSyncing = false;
}

void TEdit::SetMaxLength(int length)
{
    // A negative length becomes 0, which means no limit.
    FMaxLength = length < 0 ? 0 : length;
    PeerChanged();
}

void TEdit::SetReadOnly(bool on)
{
    FReadOnly = on;
    PeerChanged();
}

void TEdit::SetSelStart(int pos)
{
    // The start is clamped to 0 through the text size in bytes, and moving it drops the selection.
    FSelStart = std::clamp(pos, 0, int(Text().size()));
    FSelLength = 0;
    PeerChanged();
}

void TEdit::SetSelLength(int length)
{
    // The length is clamped so that start plus length stays within the text.
    FSelLength = std::clamp(length, 0, int(Text().size()) - FSelStart);
    PeerChanged();
}

void TEdit::SelectAll()
{
    FSelStart = 0;
    FSelLength = int(Text().size());
    PeerChanged();
}

void TEdit::TextChanged()
{
    // After any text change the selection is trimmed to fit; start 8 with length 4 on a 10-byte
    // text becomes start 8 with length 2.
    int size = int(Text().size());
    FSelStart = std::min(FSelStart, size);
    FSelLength = std::min(FSelLength, size - FSelStart);
    if (OnChange) OnChange(this);
}

void TEdit::InsertChar(char c)
{
    if (FReadOnly) return;
    auto code = static_cast<unsigned char>(c);
    // Control characters and DEL are ignored, except backspace.
    if (code != VK_BACK && (code < 32 || code == 127)) return;
    AnsiString text = Text();
    int pos = std::clamp(FSelStart, 0, int(text.size()));
    int length = std::clamp(FSelLength, 0, int(text.size()) - pos);
    // Backspace with no selection deletes the character before the caret; with a selection it only
    // removes the selection.
    if (code == VK_BACK && length == 0) {
        if (pos == 0) return;
        // Back over the whole character, not into the middle of its UTF-8 bytes.
        int from = pos - 1;
        while (from > 0 && (static_cast<unsigned char>(text[size_t(from)]) & 0xC0) == 0x80) --from;
        text.erase(size_t(from), size_t(pos - from));
        pos = from;
    } else {
        text.erase(size_t(pos), size_t(length));
        if (code != VK_BACK) {
            // A character's UTF-8 bytes arrive one by one: the limit takes all of them or none.
            bool continuation = (code & 0xC0) == 0x80;
            if (continuation && FDroppingCharacter) return;
            // The lead byte gives the length of the sequence. With MaxLength 5 and 4 bytes held, a
            // two-byte lead needs 6 bytes, so it sets FDroppingCharacter and its continuation byte
            // is dropped too.
            int bytes = code >= 0xF0 ? 4 : code >= 0xE0 ? 3 : code >= 0xC0 ? 2 : 1;
            FDroppingCharacter = !continuation && FMaxLength > 0 && int(text.size()) + bytes > FMaxLength;
            // A single byte is also refused once the text is at the limit.
            if (FDroppingCharacter || (FMaxLength > 0 && int(text.size()) >= FMaxLength)) return;
            text.insert(size_t(pos), 1, c);
            ++pos;
        }
    }
    // The caret ends after the edit with nothing selected, and PeerChanged brings it to the
    // widget.
    FSelStart = pos;
    FSelLength = 0;
    SetText(text);
    PeerChanged();
}

void TEdit::WndProc(TMessage& m)
{
    // A handler may free the control or rewrite WParam; the reference guards against the first,
    // and reading the byte after dispatch honours the second.
    TComponentRef<TEdit> self(this);
    TWinControl::WndProc(m);
    // The character survived every handler: it goes into the text.
    if (m.Msg == WM_CHAR && self) InsertChar(char(m.WParam & 0xFF));
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCheckBox::SetState(TCheckBoxState state)
{
    if (state == FState) return;
    FState = state;
    Invalidate();
    Click();
}

void TCheckBox::UserClick()
{
    // Grayed goes to checked, as unchecked does; only checked goes to unchecked.
    SetState(FState == cbChecked ? cbUnchecked : cbChecked);
}

bool TCheckBox::DialogChar(char key)
{
    if (!IsAccel(key, Caption()) || !CanFocus()) return false;
    // Focus is set first. The toggle happens only if focus actually arrived, but the key counts as
    // handled either way.
    SetFocus();
    if (Focused()) UserClick();
    return true;
}

void TCheckBox::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    if (key == ' ') {
        key = 0;
        UserClick();
    }
}

void TCheckBox::Paint()
{
    TCanvas& c = Canvas();
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    // The box is 13 pixels, centred vertically; a height of 17 puts its top at 2.
    int box = 13, top = (Height() - box) / 2;
    if (QPainter* p = c.Painter(); p && Peer()) {
        QStyleOptionButton option;
        option.initFrom(Peer());
        option.rect = QRect(0, top, box, box);
        option.state |= FState == cbChecked ? QStyle::State_On : FState == cbGrayed ? QStyle::State_NoChange : QStyle::State_Off;
        Peer()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, p, Peer());
    } else {
        c.Brush().SetColor(clWindow);
        c.Rectangle(0, top, box, top + box);
    }
    c.Font().Assign(Font());
    c.TextRect(Rect(box + 4, 0, Width(), Height()), Caption(), false);
    // The focus frame wraps the caption, from 2 pixels right of the box to 6 pixels past the box
    // plus the text width, capped at the control's width.
    if (Focused()) c.DrawFocusRect(Rect(box + 2, 0, std::min(Width(), box + 6 + c.TextWidth(Caption())), Height()));
}

// ---- list peers

namespace {
QStringList ToQStrings(const TStrings& items)
{
    QStringList list;
    list.reserve(items.Count());
    for (int i = 0; i < items.Count(); ++i) list << QString::fromStdString(items.Strings(i));
    return list;
}
}  // namespace

// ---- TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    SetTabStop(true);
}

// Any non-const access marks the peer changed, because the caller may edit the list.
TStrings& TComboBox::Items()
{
    PeerChanged();
    return FItems;
}

void TComboBox::SetItemIndex(int index)
{
    // An index out of range, including -1, means no selection.
    FItemIndex = index >= 0 && index < FItems.Count() ? index : -1;
    PeerChanged();
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    FStyle = style;
    PeerChanged();
}

AnsiString TComboBox::Text() const
{
    if (FItemIndex >= 0 && FItemIndex < FItems.Count()) return FItems.Strings(FItemIndex);
    // With no valid selection, a drop-down list reports empty text, while an editable drop-down
    // reports its typed text.
    return FStyle == csDropDownList ? AnsiString() : TControl::Text();
}

QWidget* TComboBox::CreatePeer(QWidget* parentPeer)
{
    auto* combo = new QComboBox(parentPeer);
    combo->installEventFilter(new TPeerFilter(this, combo));
    TComponentRef<TComboBox> self(this);
    // Qt emits activated only on a user's choice, not on setCurrentIndex, so OnChange stays a user
    // event.
    QObject::connect(combo, &QComboBox::activated, combo, [self](int index) {
        if (self && !self->FSyncing) CallGuarded([&] { self->UserSelected(index); });
    });
    return combo;
}

void TComboBox::UserSelected(int index)
{
    if (index == FItemIndex) return;
    FItemIndex = index;
    if (OnChange) OnChange(this);
}

void TComboBox::UpdatePeer()
{
    TWinControl::UpdatePeer();
    auto* combo = qobject_cast<QComboBox*>(Peer());
    if (!combo) return;
    FSyncing = true;
    QStringList items = ToQStrings(FItems);
    // The widget's items are rebuilt only when they differ from FItems, so an unchanged list is
    // not cleared on each update.
    bool same = combo->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) same = combo->itemText(i) == items[i];
    if (!same) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setEditable(FStyle == csDropDown);
    combo->setCurrentIndex(FItemIndex);
    combo->setFont(Font().ToQFont());
    FSyncing = false;
}

void TComboBox::DefaultHandler(TMessage& m)
{
    if (m.Msg == WM_CHAR) {
        // Only the editable style passes typed characters to Qt; a list-style combo swallows them.
        if (FStyle == csDropDown) ControlPeer::PassCharToNative(Peer(), static_cast<unsigned char>(m.WParam));
        return;
    }
    TWinControl::DefaultHandler(m);
}

// ---- TListBox

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetTabStop(true);
}

TStrings& TListBox::Items()
{
    PeerChanged();
    return FItems;
}

// Items may shrink after a selection, so an index past the end reads as -1.
int TListBox::ItemIndex() const { return FItemIndex < FItems.Count() ? FItemIndex : -1; }

void TListBox::SetItemIndex(int index)
{
    FItemIndex = index >= 0 && index < FItems.Count() ? index : -1;
    if (FItemIndex >= 0) {
        // The visible rows are the client height divided by the item height, at least 1. A height
        // of 97 with items of 13 gives 7 rows, so selecting 10 with top 0 moves the top to 4.
        int rows = std::max(1, ClientHeight() / std::max(1, FItemHeight));
        if (FItemIndex < FTopIndex) FTopIndex = FItemIndex;
        else if (FItemIndex >= FTopIndex + rows) FTopIndex = FItemIndex - rows + 1;
    }
    PeerChanged();
}

void TListBox::SetTopIndex(int index)
{
    FTopIndex = std::max(0, index);
    PeerChanged();
}

void TListBox::SetItemHeight(int height)
{
    FItemHeight = height;
    PeerChanged();
}

QWidget* TListBox::CreatePeer(QWidget* parentPeer)
{
    auto* list = new QListWidget(parentPeer);
    // Both the viewport, which receives a Qt item view's mouse events, and the list itself get the
    // filter.
    list->viewport()->installEventFilter(new TPeerFilter(this, list));
    list->installEventFilter(new TPeerFilter(this, list));
    TComponentRef<TListBox> self(this);
    QObject::connect(list, &QListWidget::currentRowChanged, list, [self](int row) {
        if (self && !self->FSyncing) CallGuarded([&] { self->UserSelected(row); });
    });
    // The view scrolls by whole entries, so the bar's value is the entry on top.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [self](int top) {
        // User scrolling flows back into FTopIndex, while scrolling done by UpdatePeer is ignored.
        if (!self->FSyncing) self->FTopIndex = top;
    });
    return list;
}

void TListBox::UserSelected(int row)
{
    // Selecting the current row again does not click.
    if (row == FItemIndex) return;
    FItemIndex = row;
    Click();
}

void TListBox::UpdatePeer()
{
    TWinControl::UpdatePeer();
    auto* list = qobject_cast<QListWidget*>(Peer());
    if (!list) return;
    FSyncing = true;
    QStringList items = ToQStrings(FItems);
    bool same = list->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) same = list->item(i)->text() == items[i];
    if (!same) {
        list->clear();
        list->addItems(items);
    }
    list->setUniformItemSizes(true);
    // The style sheet fixes every row at ItemHeight pixels.
    list->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(FItemHeight));
    list->setFont(Font().ToQFont());
    // The current row is set before the scroll below, so the scroll to FTopIndex wins over any
    // scroll Qt made to show the current row.
    list->setCurrentRow(ItemIndex());
    // The top is clamped to the last item; an empty list gives item(-1), which is null, so no
    // scroll is made.
    if (QListWidgetItem* top = list->item(std::min(FTopIndex, list->count() - 1)))
        list->scrollToItem(top, QAbstractItemView::PositionAtTop);
    FSyncing = false;
}
