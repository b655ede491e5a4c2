#pragma once
// TQzShape: a square, circle or triangle centred in the control's bounds, drawn with its own pen
// and brush.

#include "Controls.h"

#include <cstdint>
#include <memory>

enum TQzShapeType : std::uint8_t { QzSquare = 0, QzCircle = 1, QzTriangle = 2 };

class TQzShape : public TGraphicControl {
public:
    explicit TQzShape(TComponent* AOwner);
    ~TQzShape() override;
    AnsiString ClassName() const override { return "TQzShape"; }

    TBrush& Brush() { return *FBrush; }
    TPen& Pen() { return *FPen; }
    // Copy the settings; the control never takes the given object over.
    void SetBrush(const TBrush& value) { FBrush->Assign(value); }
    void SetPen(const TPen& value) { FPen->Assign(value); }
    TQzShapeType Shape() const { return FShape; }
    void SetShape(TQzShapeType value);
    void StyleChanged(TObject* Sender);

protected:
    void Paint() override;

private:
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    TQzShapeType FShape = QzSquare;
};
