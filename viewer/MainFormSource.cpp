// The source window: the unit a message was sent from, one row per line, its identifier's line
// selected.
//
// Unit paths come from clients, also from other computers: a backslash reads as "/", and a path
// that names no file may still name one that differs only in letter case. Such a path is read
// with care: only a regular file, opened without blocking (a FIFO or a device is refused at
// once), and no bigger than MaxSourceFileSize. A unit that cannot be read leaves the window as
// it was; a unit that names no file empties it and says so.

#include "MainFormUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t MaxSourceFileSize = 64 * 1024 * 1024;
const char* const NoUnitHeader = "Unit Name : <No Unit Name>";

void SetStatus(TForm_Main* form, const char* text) { form->StatusBar_Main->Panels(0)->SetText(text); }

// The entry of the folder whose name equals name but for letter case (a to z); the smallest in
// byte order when several do, so that the choice does not depend on the folder's order.
AnsiString EntryIgnoringCase(const AnsiString& folder, const AnsiString& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return "";
    const AnsiString key = UpperCase(name);
    AnsiString found;
    while (dirent* entry = readdir(dir)) {
        AnsiString candidate = entry->d_name;
        if (UpperCase(candidate) == key && (found.empty() || candidate < found)) found = candidate;
    }
    closedir(dir);
    return found;
}

// The error for a unit path that names no file. A zero byte is shown as #0, so that the text
// does not end at it and name the file before it.
EFOpenError NoSuchFile(const AnsiString& FileName)
{
    AnsiString shown;
    for (char c : FileName) shown += c ? AnsiString(1, c) : AnsiString("#0");
    return EFOpenError(Format("Cannot open file %s", {shown}) + ". No such file");
}

bool Exists(const AnsiString& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Anything but a folder counts as a file here, so that a FIFO or a device is refused by the read
// with its reason rather than taken for a missing unit.
bool IsFile(const AnsiString& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Follows the path component by component, taking a component in other letter case only where
// the exact one is missing.
AnsiString ResolveIgnoringCase(const AnsiString& path)
{
    AnsiString resolved = path[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == AnsiString::npos) end = path.size();
        AnsiString part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        AnsiString next = resolved + part;
        if (!Exists(next)) {
            AnsiString entry = EntryIgnoringCase(resolved, part);
            if (entry.empty()) return "";
            next = resolved + entry;
        }
        resolved = end < path.size() ? next + "/" : next;
    }
    return resolved;
}

// The lines of a unit file; EFOpenError says why a file cannot be read.
std::vector<AnsiString> ReadSourceLines(const AnsiString& path, const AnsiString& shownName)
{
    auto refuse = [&](const AnsiString& why) {
        throw EFOpenError(Format("Cannot open file %s", {shownName}) + ". " + why);
    };
    // Non-blocking, so that opening a FIFO or a device cannot stall the window.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) refuse(strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) refuse(strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse("It is not a regular file");
    if (st.st_size > MaxSourceFileSize) refuse("It is larger than 64 MB");
    AnsiString text;
    text.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(strerror(errno));
        if (n == 0) break;
        text.append(buffer, size_t(n));
        // The file may grow while it is read.
        if (text.size() > size_t(MaxSourceFileSize)) refuse("It is larger than 64 MB");
    }
    return SplitLines(text);
}

// Whether the rows show exactly these lines.
bool RowsShow(TListItems* rows, const std::vector<AnsiString>& lines)
{
    if (rows->Count() != int(lines.size())) return false;
    for (int i = 0; i < rows->Count(); ++i)
        if (rows->Cell(i, 0) != lines[size_t(i)]) return false;
    return true;
}

TTraceInfo* FindTrace(const TForm_Main* form, int32_t traceID)
{
    for (int i = 0; i < form->TraceList.Count(); ++i)
        if (form->Traces(i)->TraceID == traceID) return form->Traces(i);
    return nullptr;
}

} // namespace

AnsiString TForm_Main::LocateSourceFile(const AnsiString& FileName)
{
    // The system would read the name only up to a zero byte: such a path names no file.
    if (FileName.empty() || FileName.find('\0') != AnsiString::npos) return "";
    AnsiString path = FileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (IsFile(path)) return path;
    AnsiString other = ResolveIgnoringCase(path);
    return !other.empty() && IsFile(other) ? other : "";
}

bool TForm_Main::SameUnit(const AnsiString& A, const AnsiString& B)
{
    if (A.size() != B.size() || UpperCase(A) != UpperCase(B)) return false;
    if (A == B) return true;
    // Where two files differ only in letter case, each path names its own unit.
    const AnsiString fileA = LocateSourceFile(A);
    const AnsiString fileB = LocateSourceFile(B);
    struct stat a, b;
    if (fileA.empty() || fileB.empty() || stat(fileA.c_str(), &a) != 0 || stat(fileB.c_str(), &b) != 0) return true;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void TForm_Main::ShowSourceLines(const AnsiString& FileName, const std::vector<AnsiString>& Lines)
{
    ListView_Source->Items()->Clear();
    SourceFileName = FileName;
    ListView_Source->Columns()->Items(0)->SetCaption("Unit Name : " + FileName);
    TListItems* rows = ListView_Source->Items();
    const TKeyMarkIndex marks(ListViewEx_KeyMarks->Items(), FileName);
    for (size_t i = 0; i < Lines.size(); ++i) {
        AnsiString number = IntToStr(int32_t(i + 1));
        // Only a marked line's row needs an item of its own.
        rows->AddTexts({Lines[i], number});
        if (marks.IsKeyMarked(Lines[i], number)) rows->Item(int(i))->SetStateIndex(0);
    }
}

std::vector<AnsiString> TForm_Main::LoadSourceFile(const AnsiString& FileName)
{
    AnsiString path = LocateSourceFile(FileName);
    if (path.empty()) throw NoSuchFile(FileName);
    std::vector<AnsiString> lines = ReadSourceLines(path, FileName);
    ShowSourceLines(FileName, lines);
    return lines;
}

void TForm_Main::EmptySourceWindow()
{
    SourceFileName.clear();
    ListView_Source->Items()->Clear();
}

void TForm_Main::ListViewEx_MessagesDblClick(TObject*)
{
    SetStatus(this, "Loading Source.  Please Wait...");
    // Also when a read fails: its error box follows with the status back at rest.
    struct TIdleAtEnd {
        TForm_Main* Form;
        ~TIdleAtEnd() { SetStatus(Form, "Idle"); }
    } idle{this};
    TListItem* row = ListViewEx_Messages->Selected();
    if (!row) return;
    TListSubItems sub = row->SubItems();
    const AnsiString messageID = sub.Strings(5);
    const AnsiString unitName = sub.Strings(6);
    if (!SameUnit(unitName, SourceFileName)) {
        TTraceInfo* trace = FindTrace(this, StrToInt(sub.Strings(8)));
        if (trace && !LocateSourceFile(trace->UnitFileName).empty()) {
            GotoMessageID(LoadSourceFile(trace->UnitFileName), trace->MessageID);
            return;
        }
        if (!trace) {
            EmptySourceWindow();
            return;
        }
        // Nothing to show: neither may the header name the unit shown before.
        ClearSourceClick(ClearSource);
        if (!trace->UnitFileName.empty()) throw NoSuchFile(trace->UnitFileName);
        GotoMessageID({}, trace->MessageID);
        return;
    }
    AnsiString path = LocateSourceFile(unitName);
    if (path.empty()) return;
    std::vector<AnsiString> lines = ReadSourceLines(path, unitName);
    // A file edited since it was shown is shown anew, so that rows and search agree.
    if (!RowsShow(ListView_Source->Items(), lines)) ShowSourceLines(SourceFileName, lines);
    GotoMessageID(lines, messageID);
}

void TForm_Main::GotoMessageID(const std::vector<AnsiString>& Lines, const AnsiString& MessageID)
{
    if (!MessageID.empty()) {
        for (size_t i = 0; i < Lines.size(); ++i)
            if (Lines[i].find(MessageID) != AnsiString::npos) {
                GotoSourceLine(int(i));
                return;
            }
    }
    ShowMessage("Message ID Not Found");
}

void TForm_Main::GotoSourceLine(int Index)
{
    TListItems* rows = ListView_Source->Items();
    if (Index < 0 || Index >= rows->Count()) return;
    // The view goes to the top first and then down only as far as three lines below the target
    // need. Each step is applied before the next (asking for the top row brings the view up to
    // date), since scroll requests left pending would give way to the last one.
    const int steps[] = {0, Index + 3, Index};
    for (int step : steps) {
        if (step >= rows->Count()) continue;
        TListItem* row = rows->Item(step);
        row->SetSelected(true);
        row->SetFocused(true);
        row->MakeVisible(false);
        if (step != Index) ListView_Source->TopItem();
    }
}

void TForm_Main::ClearSourceClick(TObject*)
{
    ListView_Source->Items()->Clear();
    ListView_Source->Columns()->Items(0)->SetCaption(NoUnitHeader);
    SourceFileName.clear();
}
