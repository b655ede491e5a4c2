/*
 * Tests the drawing layer: pen assignment and change events, Win32-style device-context calls that
 * PaintTo routes onto a TRecordingCanvas, Bounds' saturating arithmetic, and how SelectObject
 * treats handles it handed out earlier.
 */
#include "Graphics.h"
#include "WinApi.h"
#include "Controls.h"
#include "Forms.h"

#include <gtest/gtest.h>

TEST(Canvas, PenAndBrushAssignCopyAndSignalChanges)
{
    TPen a, b;
    int changes = 0;
    a.OnChange = [&](TObject*) { ++changes; };
    b.SetColor(clRed);
    b.SetWidth(3);
    a.Assign(b);
    EXPECT_EQ(a.Color(), clRed);
    EXPECT_EQ(a.Width(), 3);
    // Assign copied two properties yet fired OnChange only once.
    EXPECT_EQ(changes, 1);
    b.SetColor(clBlue);
    // Assign copied values, so b's later change does not reach a.
    EXPECT_EQ(a.Color(), clRed);
    a.SetColor(clRed);   // unchanged: no event
    EXPECT_EQ(changes, 1);
}

TEST(Canvas, DeviceContextCallsDrawOnThePaintCanvas)
{
    struct TMarker : TCustomControl {
        using TCustomControl::TCustomControl;
        void WndProc(TMessage& m) override
        {
            if (m.Msg != WM_PAINT) return TCustomControl::WndProc(m);
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(Handle(), &ps);
            HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            TPoint pts[] = {{10, 10}, {0, 0}, {10, 0}, {10, 10}};
            Polygon(dc, pts, 4);
            SelectObject(dc, old);
            EndPaint(Handle(), &ps);
        }
    };
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* marker = new TMarker(form.get());
    marker->SetParent(form.get());
    TRecordingCanvas canvas;
    canvas.Brush().SetColor(clYellow);
    marker->PaintTo(canvas);
    ASSERT_EQ(canvas.Calls.size(), 1u);
    EXPECT_EQ(canvas.Calls[0].Op, "Polygon");
    // The call was recorded with the brush the paint handler selected, not the canvas's yellow.
    EXPECT_EQ(canvas.Calls[0].BrushColor, clBlack);
    EXPECT_EQ(canvas.Calls[0].Points.size(), 4u);
    EXPECT_EQ(canvas.Brush().Color(), clYellow);   // the kept brush is back
}

TEST(Canvas, BoundsSaturateAtTheIntegerRange)
{
    EXPECT_EQ(Bounds(10, 20, 30, 40), Rect(10, 20, 40, 60));
    // 0x7FFFFFF0 + 845 = 2147484477 passes 2147483647, so Right is clamped there.
    EXPECT_EQ(Bounds(0x7FFFFFF0, 0, 845, 10).Right, 0x7FFFFFFF);
    // The bottom falls below the lowest int and is clamped to it.
    EXPECT_EQ(Bounds(0, -0x7FFFFFF0, 0, -845).Bottom, int(-2147483647 - 1));
}

TEST(Canvas, AHandleSelectObjectNoLongerKeepsSelectsNothing)
{
    TRecordingCanvas dc;
    dc.Brush().SetColor(clYellow);
    HGDIOBJ yellow = SelectObject(&dc, GetStockObject(BLACK_BRUSH));
    ASSERT_NE(yellow, nullptr);
    EXPECT_EQ(dc.Brush().Color(), clBlack);
    // Put back at once, the handed-back handle restores what the context held.
    EXPECT_NE(SelectObject(&dc, yellow), nullptr);
    EXPECT_EQ(dc.Brush().Color(), clYellow);

    HGDIOBJ old = SelectObject(&dc, GetStockObject(WHITE_BRUSH));
    // Two hundred more selections go by, after which the earlier handle counts as no longer kept.
    for (int i = 0; i < 200; ++i) SelectObject(&dc, GetStockObject(i % 2 ? WHITE_PEN : GRAY_BRUSH));
    dc.Brush().SetColor(clRed);
    // The stale handle selects nothing and the brush keeps the colour set after it.
    EXPECT_EQ(SelectObject(&dc, old), nullptr);
    EXPECT_EQ(dc.Brush().Color(), clRed);
    EXPECT_EQ(SelectObject(&dc, nullptr), nullptr);
    // A handle never handed out is refused the same way.
    EXPECT_EQ(SelectObject(&dc, reinterpret_cast<HGDIOBJ>(uintptr_t(12345))), nullptr);
    EXPECT_EQ(dc.Brush().Color(), clRed);
    // Stock objects never go stale.
    SelectObject(&dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.Pen().Color(), clBlack);
    EXPECT_EQ(GetStockObject(99), nullptr);
}
