#pragma once
// The class library's dialogs, all through the modal driver.

#include "Components.h"

#include <string_view>
#include <vector>

// A message box captioned with the application title and an OK button.
void ShowMessage(const AnsiString& text);

// A text as a message box or a one-line label shows it: one longer than MaxShownTextLength bytes
// keeps its beginning and its end, and its middle becomes a note of how many characters were
// left out, so that a path of millions of characters shows as fast as a short one.
constexpr std::size_t MaxShownTextLength = 1024;
AnsiString ElideMiddle(std::string_view text);
// A box with a prompt and an edit line that takes at most maxLength characters (0: no limit).
// True with value replaced when the user pressed OK; value unchanged otherwise.
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value, int maxLength = 0);

// One choice of a filter text "Name|*.a;*.b|Other|*.*".
struct TFilterChoice {
    AnsiString Name;
    std::vector<AnsiString> Patterns;
};
std::vector<TFilterChoice> ParseFilter(const AnsiString& filter);
// File-name pattern with "*" and "?", in any letter case ("*.*" matches every name).
bool MatchesMask(const AnsiString& fileName, const AnsiString& mask);

enum TOpenOption : unsigned { ofFileMustExist = 1 };
using TOpenOptions = unsigned;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    AnsiString ClassName() const override { return "TOpenDialog"; }
    AnsiString Title;
    AnsiString InitialDir;
    AnsiString Filter;
    int FilterIndex = 1;
    // Appended (after a ".") to a chosen name that has no extension.
    AnsiString DefaultExt;
    AnsiString FileName;
    // ofFileMustExist: a name that names no existing file is refused.
    TOpenOptions Options = 0;
    // Runs the dialog; true with FileName the chosen full path.
    bool Execute();
};
