#pragma once
// The one modal driver. Every modal window (a form's ShowModal, ShowMessage, InputQuery,
// message boxes, the open dialog, popup menus) goes through RunModal. Each runs a nested loop that
// serves posted messages. A test installs a script that answers each window from inside that loop
// (after the messages posted before the window opened) and sees what was shown.

#include "SysUtils.h"

#include <functional>
#include <vector>

class TCustomForm;
class TPopupMenu;
class TMenuItem;

enum class TModalKind { Form, ShowMessage, InputQuery, MessageBox, OpenDialog, PopupMenu };

struct TModalWindow {
    TModalKind Kind = TModalKind::ShowMessage;
    AnsiString Caption;
    AnsiString Text;             // message or prompt
    unsigned Flags = 0;          // MessageBoxA's type
    TCustomForm* Form = nullptr; // Form: the form shown
    TPopupMenu* Menu = nullptr;  // PopupMenu: the menu
    int X = 0, Y = 0;            // PopupMenu: screen point
    // Open dialog.
    AnsiString InitialDir;
    AnsiString Filter;
    int FilterIndex = 1;
    AnsiString DefaultExt;
    bool FileMustExist = false;
    // InputQuery: longest text the box takes, 0 for no limit.
    int MaxLength = 0;

    // The answer. Form: the modal result (a script sets the form's ModalResult or clicks its
    // buttons). MessageBox: the ID of the button. ShowMessage: IDOK. InputQuery and OpenDialog:
    // 1 for OK, 0 for cancel, with Value the text or the chosen path. PopupMenu: Item, or nullptr.
    int Result = 0;
    AnsiString Value;
    TMenuItem* Item = nullptr;
};

using TModalScript = std::function<void(TModalWindow& window)>;

// Runs the window and fills in its answer.
void RunModal(TModalWindow& window);

// Installs a script (an empty one removes it). While a script is installed no real modal window
// opens.
void SetModalScript(TModalScript script);
bool ModalScriptInstalled();
// Depth of modal windows open now.
int ModalDepth();

// Installs a script for the lifetime of the object and keeps every window it answered.
class TModalScriptScope {
public:
    explicit TModalScriptScope(TModalScript script);
    ~TModalScriptScope();
    TModalScriptScope(const TModalScriptScope&) = delete;
    TModalScriptScope& operator=(const TModalScriptScope&) = delete;
    // Copies of the windows as the script answered them.
    std::vector<TModalWindow> Shown;
};
