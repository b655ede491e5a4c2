/*
 * Runs every modal window through one path. RunModal shows a form first and counts the depth, then
 * either hands the window to an installed script inside a nested event loop or opens the real Qt
 * box, dialog or menu. Afterwards it reads a form's result, hides the form and reactivates the
 * form that was active before. The script and the depth are shared file-wide state, and answers
 * land in the TModalWindow passed in, with DefaultAnswer giving the cancel-like result wherever
 * nothing was chosen.
 */
#include "ModalDriver.h"

#include "Dialogs.h"
#include "Forms.h"
#include "Menus.h"
#include "WinApi.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <map>

namespace {
// Empty unless a script was installed; RunModal checks it on each call, so installing or removing
// one changes how the next window runs.
TModalScript GScript;
// Counts RunModal calls still running, nested ones included; the guard in RunModal lowers it even
// when running the window throws.
int GDepth = 0;

// What a window answers when nobody chose: the cancel-like button.
void DefaultAnswer(TModalWindow& w)
{
    switch (w.Kind) {
    case TModalKind::ShowMessage: w.Result = IDOK; break;
    case TModalKind::MessageBox: {
        // The low four bits hold the button set: MB_OK gives IDOK, MB_YESNO gives IDNO, and
        // MB_OKCANCEL or MB_YESNOCANCEL give IDCANCEL.
        unsigned buttons = w.Flags & 0x0F;
        w.Result = buttons == MB_OK ? IDOK : buttons == MB_YESNO ? IDNO : IDCANCEL;
        break;
    }
    case TModalKind::Form: w.Result = mrCancel; break;
    default: w.Result = 0; break;
    }
}

// Only these kinds hand activation back to the form below when they close; message boxes, the open
// dialog and popup menus leave activation as it is.
bool ReactivatesBelow(TModalKind kind)
{
    return kind == TModalKind::Form || kind == TModalKind::ShowMessage || kind == TModalKind::InputQuery;
}

// Runs a nested loop; `answer` is called from inside it once the messages posted before the
// window opened have been served; the loop ends when `done` says so after the answer.
void RunNestedLoop(TModalWindow& w, const std::function<void()>& answer, bool cancelUnanswered)
{
    QEventLoop loop;
    TComponentRef<TCustomForm> form(w.Form);   // a handler may free the form it shows
    bool finished = false;
    std::function<void()> quit = [&] {
        finished = true;
        loop.quit();
    };
    if (w.Kind == TModalKind::Form) w.Form->SetModalLoopQuit(quit);
    // Because the call is queued, it runs only once exec serves events, after any message posted
    // earlier. For a form, a freed form ends the loop at once; otherwise, with cancelUnanswered, a
    // ModalResult still at mrNone becomes mrCancel, and the loop is left to the form's own quit.
    QMetaObject::invokeMethod(&loop, [&] {
        CallGuarded(answer);
        if (w.Kind != TModalKind::Form) quit();
        else if (!form) quit();
        else if (cancelUnanswered && w.Form->ModalResult() == mrNone) w.Form->SetModalResult(mrCancel);
    }, Qt::QueuedConnection);
    // A quit issued before exec would not stop a loop started afterwards, so finished is checked
    // to avoid waiting on a quit that already happened.
    if (!finished) loop.exec();
    // Cleared so that the form cannot later call a quit that refers to this function's loop and
    // flag once they are gone.
    if (form) form->SetModalLoopQuit(nullptr);
}

QMessageBox::Icon IconOf(unsigned flags)
{
    // The icon is taken from the 0xF0 bits of the flags; any value other than the four known icons
    // shows none.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

void RunRealBox(TModalWindow& w)
{
    QMessageBox box(IconOf(w.Flags), QString::fromStdString(w.Caption), QString::fromStdString(w.Text));
    std::vector<std::pair<QPushButton*, int>> buttons;
    auto add = [&](const char* text, QMessageBox::ButtonRole role, int id) {
        buttons.push_back({box.addButton(QString::fromUtf8(text), role), id});
    };
    unsigned kind = w.Kind == TModalKind::ShowMessage ? MB_OK : (w.Flags & 0x0F);
    if (kind == MB_YESNO || kind == MB_YESNOCANCEL) {
        add("&Yes", QMessageBox::YesRole, IDYES);
        add("&No", QMessageBox::NoRole, IDNO);
        if (kind == MB_YESNOCANCEL) add("Cancel", QMessageBox::RejectRole, IDCANCEL);
    } else {
        add("OK", QMessageBox::AcceptRole, IDOK);
        if (kind == MB_OKCANCEL) add("Cancel", QMessageBox::RejectRole, IDCANCEL);
    }
    // MB_DEFBUTTON2 picks the second button only when there is one: MB_YESNO with it defaults to
    // No, while MB_OK with it stays on OK.
    size_t def = (w.Flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].first);
    if (w.Kind == TModalKind::ShowMessage) box.setWindowTitle(QString::fromStdString(Application->Title()));
    box.exec();
    // Set first so that a box closed without a button keeps the cancel-like answer; a clicked
    // button then overrides it.
    DefaultAnswer(w);
    for (auto& [button, id] : buttons)
        if (box.clickedButton() == button) w.Result = id;
}

// Records every item at any depth, keyed by its address, which is what the chosen action's data is
// looked up by below.
void WatchItems(const TMenuItem* parent, std::map<quintptr, TComponentRef<TMenuItem>>& items)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        items.emplace(quintptr(item), item);
        WatchItems(item, items);
    }
}

void RunReal(TModalWindow& w)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody can answer a window on the offscreen platform; say so instead of waiting.
        std::fprintf(stderr, "modal window without an answer: %s: %s\n", w.Caption.c_str(), w.Text.c_str());
        DefaultAnswer(w);
        // The form still runs a nested loop with cancelUnanswered, so it is given mrCancel from
        // inside that loop instead of staying open.
        if (w.Kind == TModalKind::Form) RunNestedLoop(w, [] {}, true);
        return;
    }
    switch (w.Kind) {
    case TModalKind::Form:
        RunNestedLoop(w, [] {}, false);
        break;
    case TModalKind::ShowMessage:
    case TModalKind::MessageBox:
        RunRealBox(w);
        break;
    case TModalKind::InputQuery: {
        QInputDialog dialog;
        dialog.setWindowTitle(QString::fromStdString(w.Caption));
        dialog.setLabelText(QString::fromStdString(w.Text));
        dialog.setTextValue(QString::fromStdString(w.Value));
        if (w.MaxLength > 0)
            if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(w.MaxLength);
        w.Result = dialog.exec() == QDialog::Accepted ? 1 : 0;
        if (w.Result) w.Value = dialog.textValue().toStdString();
        break;
    }
    case TModalKind::OpenDialog: {
        QFileDialog dialog(nullptr, QString::fromStdString(w.Caption), QString::fromStdString(w.InitialDir));
        // Our own dialog, so that the patterns match in any letter case on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        QStringList filters;
        for (const TFilterChoice& choice : ParseFilter(w.Filter)) {
            QStringList patterns;
            for (const AnsiString& p : choice.Patterns) patterns << QString::fromStdString(p);
            filters << QString::fromStdString(choice.Name) + " (" + patterns.join(' ') + ")";
        }
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1: 2 selects the second filter, while 0 or a number past the end
        // leaves the dialog's own choice.
        if (w.FilterIndex >= 1 && w.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[w.FilterIndex - 1]);
        // Patterns name Windows files: match them in any letter case.
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        // Both "*.txt" and ".txt" become "txt", the bare suffix the dialog expects.
        if (!w.DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(w.DefaultExt).remove("*.").remove('.'));
        w.Result = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? 1 : 0;
        if (w.Result) w.Value = dialog.selectedFiles().first().toStdString();
        break;
    }
    case TModalKind::PopupMenu: {
        QMenu menu;
        TMenu::BuildInto(&menu, w.Menu->Items(), false);
        // Items may be freed while the menu is open (a call served by its loop).
        std::map<quintptr, TComponentRef<TMenuItem>> items;
        WatchItems(w.Menu->Items(), items);
        QAction* chosen = menu.exec(QPoint(w.X, w.Y));
        // A dismissed menu gives no action, and an action whose data is not among the watched
        // items finds nothing; both leave Item as nullptr.
        auto found = chosen ? items.find(chosen->data().value<quintptr>()) : items.end();
        w.Item = found != items.end() ? found->second.Get() : nullptr;
        break;
    }
    }
}

// The script runs inside the nested loop and may answer a form by setting its ModalResult.
// Whatever the form holds afterwards is copied into Result, and cancelUnanswered turns mrNone into
// mrCancel.
void RunScripted(TModalWindow& w)
{
    TComponentRef<TCustomForm> form(w.Form);
    RunNestedLoop(w, [&w, &form] {
        GScript(w);
        // For example, MaxLength 3 with a scripted "abcdef" leaves "abc".
        if (w.Kind == TModalKind::InputQuery && w.MaxLength > 0 && int(w.Value.size()) > w.MaxLength)
            w.Value.resize(size_t(w.MaxLength));   // the box takes no more characters
        if (form) w.Result = form->ModalResult();
    }, true);
}
}  // namespace

void RunModal(TModalWindow& w)
{
    Application->EnsureQt();
    if (w.Kind == TModalKind::ShowMessage || w.Kind == TModalKind::MessageBox) w.Text = ElideMiddle(w.Text);
    // Handles rather than pointers are kept: if either form is freed while the window runs,
    // FindControl and IsWindow find nothing instead of reaching a freed object.
    TCustomForm* below = Screen->ActiveForm();
    HWND belowHandle = below ? below->Handle() : 0;
    HWND formHandle = w.Form ? w.Form->Handle() : 0;
    if (w.Kind == TModalKind::Form) {
        // Modality is a window's property before it is shown.
        if (QWidget* peer = w.Form->PeerNeeded()) peer->setWindowModality(GScript ? Qt::NonModal : Qt::ApplicationModal);
        w.Form->Show();
    }
    ++GDepth;
    struct Depth {
        ~Depth() { --GDepth; }
    } depth;
    if (GScript) RunScripted(w);
    else RunReal(w);
    if (w.Kind == TModalKind::Form && IsWindow(formHandle)) {
        // A form closed without a result counts as mrCancel, and that value is written back so
        // that the form and the caller agree.
        w.Result = w.Form->ModalResult() == mrNone ? mrCancel : w.Form->ModalResult();
        w.Form->SetModalResult(w.Result);
        w.Form->Hide();
    }
    if (ReactivatesBelow(w.Kind))
        if (auto* form = dynamic_cast<TCustomForm*>(FindControl(belowHandle)); form && form->Visible()) form->Activate();
}

void SetModalScript(TModalScript script) { GScript = std::move(script); }
bool ModalScriptInstalled() { return bool(GScript); }
int ModalDepth() { return GDepth; }

// The copy is taken as soon as the script returns, so for a form it holds Result as it was then,
// before RunScripted and RunModal fill it from ModalResult.
TModalScriptScope::TModalScriptScope(TModalScript script)
{
    SetModalScript([this, script](TModalWindow& w) {
        if (script) script(w);
        Shown.push_back(w);
    });
}

// Removes whatever script is installed at that moment, even one set after this scope began.
TModalScriptScope::~TModalScriptScope() { SetModalScript(nullptr); }
