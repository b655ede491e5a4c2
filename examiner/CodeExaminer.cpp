/*
 * Holds the selected unit's working text, its last saved bytes, the unit list and the eight lists,
 * and keeps one scan of the text that is built or renewed only when asked for. Every edit calls
 * TextEdited, so the next Scan reads the edited text again. SelectUnit saves a changed unit, loads
 * the next one and runs the six scans. The edit commands first run PrepareUnit, then edit through
 * a renewed scan, then move the lists' line numbers past the lines put in.
 */
#include "CodeExaminer.h"

#include "CodeMarks.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "ProjectUnits.h"
#include "SysServices.h"
#include "TraceCalls.h"
#include "UnitFile.h"
#include "UnitScans.h"

// Pause sleeps one millisecond unless it is replaced.
TCodeExaminer::TCodeExaminer(const AnsiString& fileName)
    : Pause([] { Sleep(1); }), FUnitFileName(fileName)
{
}

TCodeExaminer::~TCodeExaminer() = default;

const TScanText& TCodeExaminer::Scan()
{
    // The first call builds the scan. Later calls renew it only after an edit, so repeated calls
    // between edits share one reading.
    if (!FScan) FScan = std::make_unique<TScanText>(FText);
    else if (!FScanCurrent) FScan->Renew();
    FScanCurrent = true;
    return *FScan;
}

const TScanText& TCodeExaminer::ScanToEdit()
{
    // The scan is taken before it is marked stale. The edit then reads the text as it was, and the
    // next Scan renews it even if the edit throws.
    const TScanText& scan = Scan();
    TextEdited();
    return scan;
}

void TCodeExaminer::OpenChosenFile()
{
    AnsiString extension = UpperCase(ExtractFileExt(FUnitFileName));
    if (extension == ".PAS") {
        // With nothing marked loaded, SelectUnit saves nothing before it loads the single unit.
        FUnitLoaded = false;
        FUnits = {FUnitFileName};
        SelectUnit(0);
    } else if (extension == ".DPR") {
        TextEdited();
        // The project's text stays in the working text until SelectUnit loads the first listed
        // unit over it.
        LoadUnitFile(FUnitFileName, FText);
        LoadProjectUnits(FUnitFileName);
        // A project whose uses clause names units without "in" clauses, as Free Pascal programs
        // usually do, gives no file to open.
        if (FUnits.empty())
            throw EFOpenError(Format("The project %s names no unit files: its uses clause has no entry "
                                     "with an in clause such as Unit1 in 'Unit1.pas'",
                                     {ExtractFileName(FUnitFileName)}));
        SelectUnit(0);
    }
}

void TCodeExaminer::LoadProjectUnits(const AnsiString& projectFileName)
{
    LoadUnitFile(projectFileName, FProject);
    std::vector<AnsiString> paths = ProjectUnitPaths(FProject, projectFileName);
    // The project's paths are appended after any units already listed.
    FUnits.insert(FUnits.end(), paths.begin(), paths.end());
}

void TCodeExaminer::SelectUnit(int index)
{
    // An unchanged unit is not written, so a folder where no backup can be made can be left.
    if (TextChanged()) SaveUnit();
    // An index out of range gives -1, an empty name and an empty load.
    FSelectedUnit = index >= 0 && index < int(FUnits.size()) ? index : -1;
    FUnitName = FSelectedUnit < 0 ? AnsiString() : FUnits[size_t(FSelectedUnit)];
    // The unit is loaded into a local text first, so a load that throws leaves FText and the lists
    // as they were.
    TWorkingText loaded;
    LoadUnitFile(FUnitName, loaded);
    TextEdited();
    FText = std::move(loaded);
    // This is the baseline that TextChanged compares against.
    FSavedBytes = FText.ToBytes();
    AnsiString network = GetUNCPath(FUnitName);
    // When GetUNCPath gives a network path, that path becomes the file name that is saved to and
    // written into the constant.
    FUnitFileName = network.empty() ? FUnitName : network;
    AnsiString name = ExtractFileName(FUnitName);
    size_t dot = name.find('.');
    // The unit name runs up to the first dot, so "Main.Form.pas" gives "Main". A name with no dot
    // gives an empty unit name.
    FUnitName = dot == AnsiString::npos ? AnsiString() : name.substr(0, dot);
    ScanUnit();
    FUnitLoaded = true;
}

void TCodeExaminer::SaveUnit()
{
    if (!FUnitLoaded) return;
    // FSavedBytes moves on only after SaveUnitFile returns, so a failed save still counts as
    // changed.
    AnsiString bytes = FText.ToBytes();
    SaveUnitFile(FUnitFileName, FText);
    FSavedBytes = std::move(bytes);
}

bool TCodeExaminer::TextChanged() const { return FUnitLoaded && FText.ToBytes() != FSavedBytes; }

void TCodeExaminer::ScanRoutines()
{
    ::ScanRoutines(Scan(), FUnitName, FLists[TExaminerList::Procedures], FLists[TExaminerList::Functions]);
}

void TCodeExaminer::ScanExceptions() { ::ScanExceptions(Scan(), FUnitName, FLists[TExaminerList::Exceptions]); }
void TCodeExaminer::ScanFors() { ::ScanFors(Scan(), FUnitName, FLists[TExaminerList::Fors]); }
void TCodeExaminer::ScanWhiles() { ::ScanWhiles(Scan(), FUnitName, FLists[TExaminerList::Whiles]); }
void TCodeExaminer::ScanRepeats() { ::ScanRepeats(Scan(), FUnitName, FLists[TExaminerList::Repeats]); }
void TCodeExaminer::ScanCodeMarks() { ::ScanCodeMarks(Scan(), FUnitName, FLists[TExaminerList::CodeMarks]); }

void TCodeExaminer::ScanCustom(const AnsiString& searchText)
{
    ::ScanCustom(Scan(), FUnitName, searchText, FLists[TExaminerList::Custom]);
}

void TCodeExaminer::ScanUnit()
{
    // One scan serves all six scans, and the Custom list is left as it stands.
    const TScanText& text = Scan();
    ::ScanRoutines(text, FUnitName, FLists[TExaminerList::Procedures], FLists[TExaminerList::Functions]);
    ::ScanExceptions(text, FUnitName, FLists[TExaminerList::Exceptions]);
    ::ScanFors(text, FUnitName, FLists[TExaminerList::Fors]);
    ::ScanWhiles(text, FUnitName, FLists[TExaminerList::Whiles]);
    ::ScanRepeats(text, FUnitName, FLists[TExaminerList::Repeats]);
    ::ScanCodeMarks(text, FUnitName, FLists[TExaminerList::CodeMarks]);
}

int TCodeExaminer::AddUnitFileNameConst()
{
    int added = ::AddUnitFileNameConst(FText, Scan().Code(), FUnitFileName, IndentationSpaces);
    if (added > 0) TextEdited();
    return added;
}

void TCodeExaminer::AddClientUnitToUses()
{
    if (::AddClientUnitToUses(FText, Scan().Code()).Changed) TextEdited();
}

std::vector<TCodeExaminer::TLinesAdded> TCodeExaminer::PrepareUnit()
{
    std::vector<TLinesAdded> added;
    const TScanText& scan = Scan();
    // The implementation line's text is kept so a uses edit that changed or moved it can be
    // detected.
    int implementation = ImplementationLine(scan.Code());
    AnsiString implementationLine = FText.Line(implementation);
    TUsesEdit uses = ::AddClientUnitToUses(FText, scan.Code());
    if (uses.LineAddedAt >= 0) added.push_back({uses.LineAddedAt, 1});
    // The constant block goes by the code as read before the uses edit, unless that edit put a
    // line in or changed the implementation line: the text is read again then.
    bool moved = uses.LineAddedAt >= 0 || FText.Line(implementation) != implementationLine;
    // The code is read again only when the uses edit could have moved the implementation line.
    std::unique_ptr<TPascalCode> edited = moved ? std::make_unique<TPascalCode>(FText) : nullptr;
    const TPascalCode& code = edited ? *edited : scan.Code();
    int at = ImplementationLine(code);
    int count = ::AddUnitFileNameConst(FText, code, FUnitFileName, IndentationSpaces);
    if (count > 0) added.push_back({uses.LineAddedAt >= 0 && uses.LineAddedAt <= at ? at - 1 : at, count});
    if (uses.Changed || count > 0) TextEdited();
    return added;
}

TTraceSettings TCodeExaminer::Settings(const TScanText& scan) const
{
    return TTraceSettings{IndentationSpaces, RemoteComputer, Pause, UnitFileNameConstantIn(scan.Code(), FText)};
}

void TCodeExaminer::AddDebugCode(TExaminerList list)
{
    if (list != TExaminerList::Procedures && list != TExaminerList::Functions && list != TExaminerList::Exceptions)
        throw EInvalidOperation("Debug code goes into procedures, functions and exception handlers only");
    // The lists name lines of the implementation part, below every line put in.
    int blockCount = 0;
    // The list numbers are behind by every line the preparing edits put in above the
    // implementation part.
    for (const TLinesAdded& lines : PrepareUnit()) blockCount += lines.Count;
    const TScanText& scan = ScanToEdit();
    InsertTraceCalls(FText, scan, list, FLists[list], blockCount, Settings(scan), Progress);
    ScanUnit();
}

void TCodeExaminer::ReplaceCodeMarks(const std::function<bool(const AnsiString&)>& askAllMarks)
{
    std::vector<TLinesAdded> added = PrepareUnit();
    int blockCount = 0;
    for (const TLinesAdded& lines : added) blockCount += lines.Count;
    const TScanText& scan = ScanToEdit();
    ::ReplaceCodeMarks(FText, scan.Code(), scan.Routines(), FLists[TExaminerList::CodeMarks], blockCount,
                       Settings(scan), Progress, askAllMarks);
    // With nothing prepared, the numbers need no shift.
    if (added.empty()) return;
    // The lists are not scanned again, so their numbers follow the lines they name, for the line
    // finder and the next insertion. The Custom list's hits may lie above the lines put in too.
    for (int i = 0; i < ExaminerListCount; ++i) {
        int column = LineColumn(TExaminerList(i));
        for (TListEntry& entry : FLists[TExaminerList(i)]) {
            AnsiString& number = entry.SubItems[size_t(column)];
            int line = StrToInt(number);
            int moved = line;
            for (const TLinesAdded& lines : added)
                if (line - 1 >= lines.At) moved = CheckedAdd(moved, lines.Count);
            if (moved != line) number = IntToStr(moved);
        }
    }
}
