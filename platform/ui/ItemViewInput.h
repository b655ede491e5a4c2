#pragma once
// What the list and tree peers share: their input goes to the control as window messages, never
// to Qt's own selection, navigation or keyboard search; their texts are shown, elided and
// measured only as far as they can show.

#include "Controls.h"

#include <QColor>
#include <QString>
#include <string_view>

class QAbstractScrollArea;
class QEvent;
class QObject;
class QPainter;
class QRect;

// Delivers a mouse or key event that reached the view or its viewport to the control, in the
// control's coordinates. True when the view must not see the event.
bool RouteItemViewInput(TWinControl* control, QAbstractScrollArea* view, QObject* watched, QEvent* event);

QColor ToQColor(TColor color);

// The dotted focus frame on an item's rectangle, in the colour of the text it surrounds; left and
// right say which ends of the rectangle close it (a row spread over cells is closed only at its
// ends).
void DrawFocusFrame(QPainter& painter, const QRect& frame, bool onHighlight, bool left = true, bool right = true);

// The beginning of text that can show in width pixels: a bounded prefix (every shown character
// takes at least a pixel), so that converting, eliding and measuring cost the same for any text
// longer than that. cut tells whether the text goes on beyond the prefix.
QString ShownPart(std::string_view text, int width, bool* cut = nullptr);
