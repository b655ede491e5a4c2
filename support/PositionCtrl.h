#pragma once
// Window placement and list-view column widths kept below
// HKEY_LOCAL_MACHINE\Software\Varnox\WindowPlacement\<KeyName>: the window state and the normal
// rectangle, and each column's width, one 32-bit value each, named after Prefix.

#include "Forms.h"
#include "ListView.h"

void SaveWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix);
// Brings the form back as saved, kept on the screen: a stored size is bounded by a small minimum
// and the screen's size before it is applied, and a stored position beyond any screen's
// coordinates brings the whole window onto the screen. A missing key or value, or any error on
// the way, leaves what was set so far and reports nothing.
void LoadWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix, bool SkipPosition);

void SaveColumnWidths(TCustomListView* ListView, const AnsiString& KeyName, const AnsiString& Prefix);
// Gives each column its stored width (a stored 0 gives 50, a width above 32767 gives 32767);
// columns without one keep theirs.
// A value of another type raises the registry error and one below -2 the range error naming the
// value, after the columns before it have been set.
void LoadColumnWidths(TCustomListView* ListView, const AnsiString& KeyName, const AnsiString& Prefix);
