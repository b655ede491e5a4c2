#pragma once
// Window placement kept below HKEY_LOCAL_MACHINE\Software\Varnox\WindowPlacement\<KeyName>:
// the window state and the normal rectangle, one 32-bit value each, named after Prefix.

#include "Forms.h"

void SaveWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix);
// Brings the form back as saved, kept on the screen; a missing key or value, or any error on the
// way, leaves what was set so far and reports nothing.
void LoadWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix, bool SkipPosition);
