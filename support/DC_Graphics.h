#pragma once
// Polygon drawing on a device context.

#include "WinApi.h"

#include <vector>

// The closed polygon through the points, outlined with the device context's pen and filled with
// its brush; the number of corners is the number of points.
void DrawPolygon(HDC dc, const std::vector<TPoint>& points);
