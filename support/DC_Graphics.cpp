/*
 * Passes the points' storage and count straight to Polygon.
 */
#include "DC_Graphics.h"

void DrawPolygon(HDC dc, const std::vector<TPoint>& points) { Polygon(dc, points.data(), int(points.size())); }
