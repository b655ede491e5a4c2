/*
 * Implements the colour conversion, the change-notifying pen, brush and font, and the canvas. The
 * public TCanvas calls read the current pen, brush and font and reduce each figure to one
 * protected Do call. TQtCanvas turns those calls into QPainter operations, while TRecordingCanvas
 * stores each one with the pen and brush it was made with. FrameRect and Frame3D change the pen
 * for their lines and restore it afterwards, so OnChange handlers of the pen see each change and
 * its undoing.
 */
#include "Graphics.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionFocusRect>

std::uint32_t ColorToRGB(TColor color)
{
    std::uint32_t c;
    // System colours resolve to fixed classic values; anything else keeps its low 24 bits as BGR,
    // which the return swaps: clRed 0x0000FF becomes 0xFF0000.
    switch (color) {
    case clBtnFace: c = 0xC0C0C0; break;
    case clBtnShadow: c = 0x808080; break;
    case clBtnText: c = 0x000000; break;
    case clBtnHighlight: c = 0xFFFFFF; break;
    case clWindow: c = 0xFFFFFF; break;
    case clWindowText: c = 0x000000; break;
    case clHighlight: c = 0x800000; break;   // stored BGR: navy
    case clHighlightText: c = 0xFFFFFF; break;
    case clGrayText: c = 0x808080; break;
    default: c = std::uint32_t(color) & 0xFFFFFF; break;
    }
    // BGR to RGB
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

namespace {
// QColor::fromRgb ignores the alpha byte, so every colour comes out opaque.
QColor ToQColor(TColor color) { return QColor::fromRgb(ColorToRGB(color)); }
}  // namespace

void TGraphicsObject::Changed()
{
    // The setters call this only when the value actually changes; each Assign calls it
    // unconditionally.
    if (OnChange) OnChange(this);
}

void TFont::Assign(const TFont& source)
{
    FName = source.FName;
    FHeight = source.FHeight;
    FStyle = source.FStyle;
    FColor = source.FColor;
    Changed();
}
void TFont::SetName(const AnsiString& name) { if (name != FName) { FName = name; Changed(); } }
void TFont::SetHeight(int height) { if (height != FHeight) { FHeight = height; Changed(); } }
// Rounds to the nearest point at 96 pixels per inch: the default height -11 gives (11*72+48)/96 =
// 8 points; a positive cell height converts the same way.
int TFont::Size() const { return FHeight < 0 ? (-FHeight * 72 + 48) / 96 : (FHeight * 72 + 48) / 96; }
// Always stores a negative, character height: 8 points gives -(8*96+36)/72 = -11, so Size and
// SetSize round-trip for the default font.
void TFont::SetSize(int points) { SetHeight(-(points * 96 + 36) / 72); }
void TFont::SetStyle(TFontStyles style) { if (style != FStyle) { FStyle = style; Changed(); } }
void TFont::SetColor(TColor color) { if (color != FColor) { FColor = color; Changed(); } }

QFont TFont::ToQFont() const
{
    // The design's fonts are Windows faces. A condensed sans stands in for the narrow system
    // face, so that captions fit the room the forms give them.
    QFont f(FName == "MS Sans Serif" ? QStringLiteral("DejaVu Sans Condensed") : QString::fromStdString(FName));
    // Negative heights are used directly as pixels, positive cell heights are scaled to four
    // fifths (15 becomes 12), and a zero height falls back to 11 pixels.
    f.setPixelSize(FHeight < 0 ? -FHeight : (FHeight > 0 ? FHeight * 4 / 5 : 11));
    f.setBold(FStyle & fsBold);
    f.setItalic(FStyle & fsItalic);
    f.setUnderline(FStyle & fsUnderline);
    f.setStrikeOut(FStyle & fsStrikeOut);
    return f;
}

void TPen::Assign(const TPen& source)
{
    FColor = source.FColor;
    FWidth = source.FWidth;
    FStyle = source.FStyle;
    Changed();
}
void TPen::SetColor(TColor color) { if (color != FColor) { FColor = color; Changed(); } }
// Negative widths are stored as 0; ApplyPenAndBrush still draws at least one pixel wide.
void TPen::SetWidth(int width) { if (width != FWidth) { FWidth = width < 0 ? 0 : width; Changed(); } }
void TPen::SetStyle(TPenStyle style) { if (style != FStyle) { FStyle = style; Changed(); } }

void TBrush::Assign(const TBrush& source)
{
    FColor = source.FColor;
    FStyle = source.FStyle;
    Changed();
}
void TBrush::SetColor(TColor color) { if (color != FColor) { FColor = color; Changed(); } }
void TBrush::SetStyle(TBrushStyle style) { if (style != FStyle) { FStyle = style; Changed(); } }

TCanvas::TCanvas() : FPen(new TPen), FBrush(new TBrush), FFont(new TFont) {}
TCanvas::~TCanvas() = default;

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) { DoRectangle(x1, y1, x2, y2); }
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) { DoEllipse(x1, y1, x2, y2); }
void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    if (!points.empty()) DoPolygon(points);
}
void TCanvas::FillRect(const TRect& r) { DoFillRect(r); }
// Draws through the pen, set to the brush colour and one pixel wide, then restores the pen; each
// line ends at Right - 1 and Bottom - 1, so {0,0,10,10} frames pixels 0 to 9.
void TCanvas::FrameRect(const TRect& r)
{
    TColor saved = FPen->Color();
    int width = FPen->Width();
    FPen->SetColor(FBrush->Color());
    FPen->SetWidth(1);
    DoLine({r.Left, r.Top}, {r.Right - 1, r.Top});
    DoLine({r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1});
    DoLine({r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1});
    DoLine({r.Left, r.Bottom - 1}, {r.Left, r.Top});
    FPen->SetColor(saved);
    FPen->SetWidth(width);
}
void TCanvas::LineTo(int x, int y)
{
    // Draws from the position that MoveTo or the previous LineTo left, then moves there, so
    // consecutive LineTo calls form a polyline.
    DoLine(FPenPos, {x, y});
    FPenPos = {x, y};
}
void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    // The text box is sized by the current font's metrics, and flags 0 aligns the text top left in
    // it.
    DoText({x, y, x + TextWidth(text), y + TextHeight(text)}, text, 0);
}
void TCanvas::DrawFocusRect(const TRect& r)
{
    QPainter* painter = Painter();
    // A recording canvas has no painter, so focus rectangles are never recorded.
    if (!painter) return;
    QStyleOptionFocusRect option;
    option.rect = QRect(r.Left, r.Top, r.Width(), r.Height());
    // Marked as keyboard focus: some styles draw nothing for a focus the mouse gave.
    option.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange | QStyle::State_Enabled;
    // The brush colour is passed as the background the frame is drawn on.
    option.backgroundColor = ToQColor(Brush().Color());
    QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, painter);
}

void TCanvas::TextRect(const TRect& r, const AnsiString& text, bool centred)
{
    // Flags 1 and 2 select the centred and the left-aligned layouts in the backend's DoText.
    DoText(r, text, centred ? 1 : 2);
}
int TCanvas::TextWidth(const AnsiString& text) const
{
    return QFontMetrics(FFont->ToQFont()).horizontalAdvance(QString::fromStdString(text));
}
// The height depends only on the font, not on the text.
int TCanvas::TextHeight(const AnsiString&) const { return QFontMetrics(FFont->ToQFont()).height(); }

// Each pass draws top and left in topLeft, right and bottom in bottomRight, then shrinks r by one
// pixel per side; r is left as the inside, so width 2 on {0,0,10,10} returns {2,2,8,8}.
void TCanvas::Frame3D(TRect& r, TColor topLeft, TColor bottomRight, int width)
{
    TColor savedColor = FPen->Color();
    int savedWidth = FPen->Width();
    FPen->SetWidth(1);
    for (int i = 0; i < width; ++i) {
        FPen->SetColor(topLeft);
        DoLine({r.Left, r.Bottom - 1}, {r.Left, r.Top});
        DoLine({r.Left, r.Top}, {r.Right - 1, r.Top});
        FPen->SetColor(bottomRight);
        DoLine({r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1});
        DoLine({r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1});
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    FPen->SetColor(savedColor);
    FPen->SetWidth(savedWidth);
}

void TQtCanvas::ApplyPenAndBrush()
{
    // psClear disables the outline entirely; other styles draw at least one pixel wide with mitred
    // joins, so rectangle corners stay square.
    if (Pen().Style() == TPenStyle::psClear) {
        FPainter.setPen(Qt::NoPen);
    } else {
        QPen pen(ToQColor(Pen().Color()));
        pen.setWidth(Pen().Width() < 1 ? 1 : Pen().Width());
        pen.setJoinStyle(Qt::MiterJoin);
        if (Pen().Style() == TPenStyle::psDash) pen.setStyle(Qt::DashLine);
        if (Pen().Style() == TPenStyle::psDot) pen.setStyle(Qt::DotLine);
        FPainter.setPen(pen);
    }
    if (Brush().Style() == TBrushStyle::bsClear) FPainter.setBrush(Qt::NoBrush);
    else FPainter.setBrush(ToQColor(Brush().Color()));
}

void TQtCanvas::DoRectangle(int x1, int y1, int x2, int y2)
{
    ApplyPenAndBrush();
    // Qt's outline covers the far edge; the class library's stops one pixel short.
    FPainter.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}
void TQtCanvas::DoEllipse(int x1, int y1, int x2, int y2)
{
    ApplyPenAndBrush();
    // Same one-pixel shortening as rectangles, so an ellipse fits the rectangle the same
    // coordinates would draw.
    FPainter.drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}
void TQtCanvas::DoPolygon(const std::vector<TPoint>& points)
{
    ApplyPenAndBrush();
    QPolygon polygon;
    for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
    // Qt closes the polygon itself, joining the last point back to the first.
    FPainter.drawPolygon(polygon);
}
void TQtCanvas::DoFillRect(const TRect& r)
{
    // A clear brush fills nothing; the fill covers exactly Width by Height pixels and ignores the
    // pen.
    if (Brush().Style() == TBrushStyle::bsClear) return;
    FPainter.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(Brush().Color()));
}
void TQtCanvas::DoLine(TPoint from, TPoint to)
{
    ApplyPenAndBrush();
    FPainter.drawLine(from.X, from.Y, to.X, to.Y);
}
void TQtCanvas::DoText(const TRect& r, const AnsiString& text, int flags)
{
    FPainter.setFont(Font().ToQFont());
    // Text is drawn with the pen, so the font colour is set as the pen; the next figure's
    // ApplyPenAndBrush sets the real pen again.
    FPainter.setPen(ToQColor(Font().Color()));
    int align = flags == 1 ? Qt::AlignCenter : flags == 2 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignTop);
    // TextShowMnemonic makes an ampersand underline the following character instead of showing
    // itself.
    FPainter.drawText(QRect(r.Left, r.Top, r.Width(), r.Height()), align | Qt::TextShowMnemonic,
                      QString::fromStdString(text));
}

std::vector<TCanvasCall> TRecordingCanvas::Figures() const
{
    std::vector<TCanvasCall> figures;
    // Keeps the calls in their order; fills, lines and texts are dropped.
    for (const TCanvasCall& c : Calls)
        if (c.Op == "Rectangle" || c.Op == "Ellipse" || c.Op == "Polygon") figures.push_back(c);
    return figures;
}
void TRecordingCanvas::Record(const AnsiString& op, std::vector<TPoint> points, const AnsiString& text)
{
    TCanvasCall call;
    call.Op = op;
    call.Points = std::move(points);
    // The pen and brush are captured as they stand at the call, so FrameRect's temporary pen shows
    // in its recorded lines.
    call.PenColor = Pen().Color();
    call.PenWidth = Pen().Width();
    call.BrushColor = Brush().Color();
    call.BrushStyle = Brush().Style();
    call.Text = text;
    Calls.push_back(std::move(call));
}
void TRecordingCanvas::DoRectangle(int x1, int y1, int x2, int y2) { Record("Rectangle", {{x1, y1}, {x2, y2}}); }
void TRecordingCanvas::DoEllipse(int x1, int y1, int x2, int y2) { Record("Ellipse", {{x1, y1}, {x2, y2}}); }
void TRecordingCanvas::DoPolygon(const std::vector<TPoint>& points) { Record("Polygon", points); }
// Stores the rectangle's corners, Right and Bottom exclusive, as two points.
void TRecordingCanvas::DoFillRect(const TRect& r) { Record("FillRect", {{r.Left, r.Top}, {r.Right, r.Bottom}}); }
void TRecordingCanvas::DoLine(TPoint from, TPoint to) { Record("Line", {from, to}); }
void TRecordingCanvas::DoText(const TRect& r, const AnsiString& text, int)
{
    Record("Text", {{r.Left, r.Top}, {r.Right, r.Bottom}}, text);
}
