#pragma once
// The spin edit: a whole number within MinValue to MaxValue, typed or stepped.

#include "Controls.h"

class TSpinEdit : public TWinControl {
public:
    explicit TSpinEdit(TComponent* AOwner);
    AnsiString ClassName() const override { return "TSpinEdit"; }
    int MinValue() const { return FMinValue; }
    void SetMinValue(int v);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int v);
    // Held within the range when the range is not 0 to 0 (which means no limit).
    int Value() const { return FValue; }
    void SetValue(int v);
    TNotifyEvent OnChange;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void DefaultHandler(TMessage& message) override;

private:
    int Clamped(int v) const;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FValue = 0;
    bool FSyncing = false;
};
