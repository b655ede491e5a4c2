#pragma once
// Input for tests, delivered to the controls' peers as Qt input events, so that it takes the
// same path a person's input takes (peer, window message, handler).

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "ModalDriver.h"

#include <vector>

#include <QImage>

namespace UiTest {
// Press and release of the left button at (x, y) in the control's client area; by default its
// centre.
void Click(TControl* control, int x = -1, int y = -1);
void DoubleClick(TControl* control, int x = -1, int y = -1);
// Right button pressed and released at (x, y); the screen's cursor stands there meanwhile.
void RightClick(TControl* control, int x = -1, int y = -1);
// Left button pressed at `from`, moved to `to` and released there (client coordinates).
void Drag(TControl* control, TPoint from, TPoint to);
// Drags the splitter by (dx, dy) from its centre.
void DragSplitter(TSplitter* splitter, int dx, int dy);
// Types each character as a key press on the control's peer (WM_KEYDOWN, then WM_CHAR).
void Type(TWinControl* control, const AnsiString& text);
// A key press with the text a keyboard gives it (backspace, Enter, Escape, Tab; none for
// Ctrl+letter, which Qt may report without text).
void PressKey(TWinControl* control, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Presses Tab (Shift+Tab when backward) on the focused control of the active form, times times,
// and names the control that has the focus after each press.
std::vector<AnsiString> TabWalk(int times, bool backward = false);
// Every caption of the form's labels, check boxes, buttons and panels, at any depth and on every
// page, whose text in the control's font is wider than its room: the control's own width (a
// label that sizes itself has none), up to the next control to its right that stands on its row,
// within its parent. Each as "Form.Control: needs N, has M".
std::vector<AnsiString> CaptionsThatDoNotFit(TCustomForm* form);
// Clicks the page's tab.
void SelectTab(TPageControl* pageControl, TTabSheet* page);
// Chooses the item of the main menu as a person would (its Qt action is triggered).
void PickMenuItem(TMainMenu* menu, TMenuItem* item);
// The first item under parent (at any depth) whose caption without "&" is caption.
TMenuItem* FindItem(const TMenuItem* parent, const AnsiString& caption);
// A script answer for popup menus: the item with that caption (nullptr: dismissed).
void ChoosePopupItem(TModalWindow& window, const AnsiString& caption);
// Serves posted messages and Qt events until none are left (bounded).
void Settle();
// Renders the form as its window shows it.
QImage Render(TCustomForm* form);
}  // namespace UiTest
