/*
 * Draws each picture in code rather than loading it. Each TCanvas painter draws a 16 by 16 cell,
 * and the Add functions set the list size and append painters with AddDrawn, so an image's index
 * is its place in that order. CloseGlyphs paints with QPainter on a 64 by 32 transparent image
 * split into two 32 by 32 cells.
 */
#include "ViewerImages.h"

#include <QPainter>

namespace {

// A round badge with a letter, in the type's colour.
void PaintTypeBadge(TCanvas& c, TColor fill, const char* letter)
{
    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(fill);
    c.Ellipse(1, 1, 15, 15);
    // A clear brush keeps the letter's background from being painted over the filled circle.
    c.Brush().SetStyle(TBrushStyle::bsClear);
    // The letter is black only on a yellow fill and white on every other fill.
    c.Font().SetColor(fill == clYellow ? clBlack : clWhite);
    c.Font().SetStyle(fsBold);
    c.TextRect(Rect(1, 1, 15, 15), letter, true);
}

void PaintGeneral(TCanvas& c) { PaintTypeBadge(c, clGreen, "G"); }
void PaintInformation(TCanvas& c) { PaintTypeBadge(c, clBlue, "i"); }
void PaintWarning(TCanvas& c)
{
    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(clYellow);
    c.Polygon({{8, 1}, {15, 14}, {1, 14}});
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Font().SetStyle(fsBold);
    c.TextRect(Rect(1, 4, 15, 15), "!", true);
}
void PaintError(TCanvas& c) { PaintTypeBadge(c, clRed, "x"); }

void PaintLeaf(TCanvas& c)
{
    c.Pen().SetColor(clGray);
    c.Brush().SetColor(clWhite);
    c.Rectangle(3, 2, 13, 14);
    c.MoveTo(5, 5);
    c.LineTo(11, 5);
    c.MoveTo(5, 8);
    c.LineTo(11, 8);
    c.MoveTo(5, 11);
    c.LineTo(9, 11);
}

void PaintBranch(TCanvas& c)
{
    c.Pen().SetColor(clMaroon);
    c.Brush().SetColor(clYellow);
    c.Polygon({{1, 4}, {6, 4}, {7, 5}, {14, 5}, {14, 13}, {1, 13}});
}

} // namespace

void AddMessageTypeImages(TImageList& list)
{
    list.SetSize(16, 16);
    for (auto* paint : {PaintGeneral, PaintInformation, PaintWarning, PaintError}) list.AddDrawn(paint);
}

void AddTreeImages(TImageList& list)
{
    list.SetSize(16, 16);
    // The blank first image pushes the leaf to index 1, the branch to 2 and the four message types
    // to 3 to 6.
    list.AddDrawn([](TCanvas&) {});
    for (auto* paint : {PaintLeaf, PaintBranch, PaintGeneral, PaintInformation, PaintWarning, PaintError})
        list.AddDrawn(paint);
}

void AddKeyMarkImage(TImageList& list)
{
    list.SetSize(16, 16);
    list.AddDrawn([](TCanvas& c) {
        c.Pen().SetColor(clNavy);
        c.Brush().SetColor(clBlue);
        c.Polygon({{4, 1}, {12, 1}, {12, 15}, {8, 11}, {4, 15}});
    });
}

QImage CloseGlyphs()
{
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(170, 20, 20), QColor(150, 150, 150)};
    for (int i = 0; i < 2; ++i) {
        // Cell 0 spans x 0 to 31 and takes the red fill; cell 1 spans x 32 to 63 and takes the
        // grey fill.
        int x = i * 32;
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(colours[i]);
        // The half-pixel offset centres the 1-pixel antialiased outline on pixel centres, so the
        // circle covers 3.5 to 28.5 inside each cell.
        p.drawEllipse(QRectF(x + 3.5, 3.5, 25, 25));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x + 11, 11), QPointF(x + 21, 21));
        p.drawLine(QPointF(x + 21, 11), QPointF(x + 11, 21));
    }
    return image;
}
