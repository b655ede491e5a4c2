/*
 * Paints TQzShape onto a recording canvas and checks the one figure drawn, and counts Invalidate
 * calls through a subclass to see which changes ask for a repaint.
 */
#include "Forms.h"
#include "QzShape.h"

#include <gtest/gtest.h>

namespace {
class TCountingShape : public TQzShape {
public:
    using TQzShape::TQzShape;
    int Invalidations = 0;
    void Invalidate() override
    {
        ++Invalidations;
        TQzShape::Invalidate();
    }
};
}  // namespace

// Worked numbers: each figure sits on a square of the smaller side, centred, so at 100 by 60 it
// starts at (100-60)/2=20. A pen of 3 moves the corners in by 1, while pens 0 and 1 use the full 0
// to 65.
TEST(QzShape, FiguresAreCentredOnASquare)
{
    Application->EnsureQt();
    struct Case {
        int width, height, pen;
        TQzShapeType shape;
        AnsiString op;
        std::vector<TPoint> points;
    } cases[] = {
        {65, 65, 1, QzSquare, "Rectangle", {{0, 0}, {65, 65}}},
        {65, 65, 0, QzSquare, "Rectangle", {{0, 0}, {65, 65}}},
        {65, 65, 3, QzSquare, "Rectangle", {{1, 1}, {64, 64}}},
        {100, 60, 1, QzSquare, "Rectangle", {{20, 0}, {80, 60}}},
        {100, 60, 1, QzTriangle, "Polygon", {{20, 60}, {80, 60}, {50, 0}}},
        {60, 100, 1, QzSquare, "Rectangle", {{0, 20}, {60, 80}}},
        {60, 100, 1, QzTriangle, "Polygon", {{0, 80}, {60, 80}, {30, 20}}},
        {65, 65, 1, QzCircle, "Ellipse", {{0, 0}, {65, 65}}},
    };
    for (const Case& c : cases) {
        TQzShape shape(nullptr);
        shape.SetBounds(0, 0, c.width, c.height);
        shape.Pen().SetWidth(c.pen);
        shape.Brush().SetColor(clLime);
        shape.SetShape(c.shape);
        TRecordingCanvas canvas;
        shape.PaintTo(canvas);
        auto figures = canvas.Figures();
        ASSERT_EQ(figures.size(), 1u) << c.width << "x" << c.height;
        EXPECT_EQ(figures[0].Op, c.op);
        EXPECT_EQ(figures[0].Points, c.points) << c.width << "x" << c.height << " pen " << c.pen << " " << c.op;
        EXPECT_EQ(figures[0].PenWidth, c.pen);
        EXPECT_EQ(figures[0].BrushColor, clLime);
    }
}

// Setting the current shape causes no repaint, while a pen colour or a new shape causes one each.
// SetBrush copies the brush, so later changes to the source neither reach the shape nor repaint
// it.
TEST(QzShape, RepaintsOnChangesOnlyAndCopiesAssignedStyles)
{
    Application->EnsureQt();
    TCountingShape shape(nullptr);
    EXPECT_EQ(shape.Width(), 65);
    EXPECT_EQ(shape.Shape(), QzSquare);
    shape.SetShape(QzSquare);
    EXPECT_EQ(shape.Invalidations, 0);
    shape.Pen().SetColor(clRed);
    EXPECT_EQ(shape.Invalidations, 1);
    shape.SetShape(QzCircle);
    EXPECT_EQ(shape.Invalidations, 2);

    TBrush other;
    other.SetColor(clNavy);
    shape.SetBrush(other);
    EXPECT_EQ(shape.Brush().Color(), clNavy);
    EXPECT_EQ(shape.Invalidations, 3);
    other.SetColor(clYellow);
    EXPECT_EQ(shape.Brush().Color(), clNavy);
    EXPECT_EQ(shape.Invalidations, 3);
}
