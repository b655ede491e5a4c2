/*
 * Keeps a whole number in a Qt spin box in step with the control's own value. SetValue clamps
 * through Clamped and marks the peer changed. UpdatePeer pushes the range and value into the
 * QSpinBox with FSyncing set, so the valueChanged handler from CreatePeer ignores those echoes and
 * only user edits come back.
 */
#include "Spin.h"

#include "ControlPeer.h"
#include "Forms.h"

#include <QSpinBox>
#include <climits>

TSpinEdit::TSpinEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 121, 22);
    SetColor(clWindow);
    SetTabStop(true);
}

int TSpinEdit::Clamped(int v) const
{
    // Min and max both 0 mean no limit, so v passes through; with range 1..10, 15 becomes 10 and
    // -3 becomes 1.
    if (FMinValue == 0 && FMaxValue == 0) return v;
    return v < FMinValue ? FMinValue : v > FMaxValue ? FMaxValue : v;
}

void TSpinEdit::SetMinValue(int v)
{
    FMinValue = v;
    // Puts the held value back inside the new range; SetValue skips OnChange when the value does
    // not move.
    SetValue(FValue);
    PeerChanged();
}

void TSpinEdit::SetMaxValue(int v)
{
    FMaxValue = v;
    SetValue(FValue);
    PeerChanged();
}

void TSpinEdit::SetValue(int v)
{
    int value = Clamped(v);
    if (value == FValue) return;
    FValue = value;
    PeerChanged();
    if (OnChange) OnChange(this);
}

QWidget* TSpinEdit::CreatePeer(QWidget* parentPeer)
{
    auto* spin = new QSpinBox(parentPeer);
    spin->installEventFilter(new TPeerFilter(this, spin));
    TComponentRef<TSpinEdit> self(this);
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [self](int value) {
        if (self && !self->FSyncing) CallGuarded([&] { self->SetValue(value); });
    });
    return spin;
}

void TSpinEdit::UpdatePeer()
{
    TWinControl::UpdatePeer();
    auto* spin = qobject_cast<QSpinBox*>(Peer());
    if (!spin) return;
    FSyncing = true;
    bool unlimited = FMinValue == 0 && FMaxValue == 0;
    spin->setRange(unlimited ? INT_MIN : FMinValue, unlimited ? INT_MAX : FMaxValue);
    spin->setValue(FValue);
    spin->setFont(Font().ToQFont());
    FSyncing = false;
}

void TSpinEdit::DefaultHandler(TMessage& m)
{
    if (m.Msg == WM_CHAR) {
        ControlPeer::PassCharToNative(Peer(), static_cast<unsigned char>(m.WParam));
        return;
    }
    TWinControl::DefaultHandler(m);
}
