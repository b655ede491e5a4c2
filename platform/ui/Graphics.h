#pragma once
// Colours, fonts, pens, brushes and the canvas.
//
// The canvas keeps the class library's pixel conventions: Rectangle and Ellipse end one pixel short
// of their right and bottom coordinates, Polygon passes through every point. TRecordingCanvas
// keeps every call with the pen and brush in force, for tests.

#include "Components.h"

#include <cstdint>
#include <vector>

class QPainter;
class QFont;

using TColor = std::int32_t;   // 0x00BBGGRR, or a system colour 0x800000nn
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clBtnShadow = TColor(0x80000010);
constexpr TColor clBtnText = TColor(0x80000012);
constexpr TColor clBtnHighlight = TColor(0x80000014);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clHighlight = TColor(0x8000000D);
constexpr TColor clHighlightText = TColor(0x8000000E);
constexpr TColor clGrayText = TColor(0x80000011);
// The colour as 0x00RRGGBB after resolving system colours.
std::uint32_t ColorToRGB(TColor color);

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
// The far edges saturate instead of overflowing, for bounds read from outside.
inline TRect Bounds(int left, int top, int width, int height)
{
    auto edge = [](int a, int b) {
        long long v = (long long)a + b;
        return int(v > 2147483647LL ? 2147483647LL : v < -2147483648LL ? -2147483648LL : v);
    };
    return {left, top, edge(left, width), edge(top, height)};
}

// Base of pen, brush and font: a change raises OnChange.
class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont : public TGraphicsObject {
public:
    AnsiString ClassName() const override { return "TFont"; }
    void Assign(const TFont& source);
    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& name);
    // Negative: character height in pixels; positive: cell height.
    int Height() const { return FHeight; }
    void SetHeight(int height);
    int Size() const;   // points at 96 pixels per inch
    void SetSize(int points);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    QFont ToQFont() const;

private:
    AnsiString FName = "MS Sans Serif";
    int FHeight = -11;
    TFontStyles FStyle = 0;
    TColor FColor = clWindowText;
};

enum class TPenStyle { psSolid, psDash, psDot, psClear };
class TPen : public TGraphicsObject {
public:
    AnsiString ClassName() const override { return "TPen"; }
    void Assign(const TPen& source);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle style);

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = TPenStyle::psSolid;
};

enum class TBrushStyle { bsSolid, bsClear };
class TBrush : public TGraphicsObject {
public:
    AnsiString ClassName() const override { return "TBrush"; }
    void Assign(const TBrush& source);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle style);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = TBrushStyle::bsSolid;
};

// Drawing surface. The public calls read the current pen, brush and font and hand them to the
// backend.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    AnsiString ClassName() const override { return "TCanvas"; }
    TPen& Pen() { return *FPen; }
    TBrush& Brush() { return *FBrush; }
    TFont& Font() { return *FFont; }

    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int x1, int y1, int x2, int y2);
    void Polygon(const std::vector<TPoint>& points);
    void FillRect(const TRect& r);      // brush only
    void FrameRect(const TRect& r);     // one pixel in the brush colour
    void MoveTo(int x, int y) { FPenPos = {x, y}; }
    void LineTo(int x, int y);
    void TextOut(int x, int y, const AnsiString& text);
    // Text within the rectangle, centred both ways when centred is true, else left and centred
    // vertically.
    void TextRect(const TRect& r, const AnsiString& text, bool centred);
    int TextWidth(const AnsiString& text) const;
    int TextHeight(const AnsiString& text) const;
    // The frame that marks the control with the keyboard focus, drawn as the style draws it.
    void DrawFocusRect(const TRect& r);
    // Two-colour frame of a bevel, width pixels deep.
    void Frame3D(TRect& r, TColor topLeft, TColor bottomRight, int width);

    // The Qt painter behind the canvas, or nullptr for a canvas that only records.
    virtual QPainter* Painter() { return nullptr; }

protected:
    virtual void DoRectangle(int x1, int y1, int x2, int y2) = 0;
    virtual void DoEllipse(int x1, int y1, int x2, int y2) = 0;
    virtual void DoPolygon(const std::vector<TPoint>& points) = 0;
    virtual void DoFillRect(const TRect& r) = 0;
    virtual void DoLine(TPoint from, TPoint to) = 0;
    virtual void DoText(const TRect& r, const AnsiString& text, int flags) = 0;

private:
    std::unique_ptr<TPen> FPen;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TFont> FFont;
    TPoint FPenPos;
};

// Canvas on a Qt painter (the painter is the caller's).
class TQtCanvas : public TCanvas {
public:
    explicit TQtCanvas(QPainter& painter) : FPainter(painter) {}
    QPainter* Painter() override { return &FPainter; }

protected:
    void DoRectangle(int x1, int y1, int x2, int y2) override;
    void DoEllipse(int x1, int y1, int x2, int y2) override;
    void DoPolygon(const std::vector<TPoint>& points) override;
    void DoFillRect(const TRect& r) override;
    void DoLine(TPoint from, TPoint to) override;
    void DoText(const TRect& r, const AnsiString& text, int flags) override;

private:
    void ApplyPenAndBrush();
    QPainter& FPainter;
};

struct TCanvasCall {
    AnsiString Op;   // "Rectangle", "Ellipse", "Polygon", "FillRect", "Line", "Text"
    std::vector<TPoint> Points;
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;
    AnsiString Text;
};

class TRecordingCanvas : public TCanvas {
public:
    std::vector<TCanvasCall> Calls;
    // Only the figure calls (no fills or texts).
    std::vector<TCanvasCall> Figures() const;

protected:
    void DoRectangle(int x1, int y1, int x2, int y2) override;
    void DoEllipse(int x1, int y1, int x2, int y2) override;
    void DoPolygon(const std::vector<TPoint>& points) override;
    void DoFillRect(const TRect& r) override;
    void DoLine(TPoint from, TPoint to) override;
    void DoText(const TRect& r, const AnsiString& text, int flags) override;

private:
    void Record(const AnsiString& op, std::vector<TPoint> points, const AnsiString& text = "");
};
