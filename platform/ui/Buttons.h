#pragma once
// The speed button: a windowless button showing a caption or a picture, flat when asked.

#include "Controls.h"

#include <QImage>

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    AnsiString ClassName() const override { return "TSpeedButton"; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool on) { FFlat = on; Invalidate(); }
    // The picture; with NumGlyphs 2 its left half is the normal and its right half the disabled
    // look.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& glyph) { FGlyph = glyph; Invalidate(); }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int n) { FNumGlyphs = n < 1 ? 1 : n; Invalidate(); }
    bool Down() const { return FPressed; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    bool FFlat = false;
    QImage FGlyph;
    int FNumGlyphs = 1;
    bool FPressed = false;
};
