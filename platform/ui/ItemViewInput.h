#pragma once
// What the list and tree peers share: their input goes to the control as window messages, never
// to Qt's own selection, navigation or keyboard search.

#include "Controls.h"

#include <QColor>

class QAbstractScrollArea;
class QEvent;
class QObject;

// Delivers a mouse or key event that reached the view or its viewport to the control, in the
// control's coordinates. True when the view must not see the event.
bool RouteItemViewInput(TWinControl* control, QAbstractScrollArea* view, QObject* watched, QEvent* event);

QColor ToQColor(TColor color);
