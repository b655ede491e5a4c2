#include "CodeExaminer.h"

#include "CodeMarks.h"
#include "FileUtils.h"
#include "GeneralUtils.h"
#include "ProjectUnits.h"
#include "SysServices.h"
#include "UnitFile.h"
#include "UnitScans.h"

TCodeExaminer::TCodeExaminer(const AnsiString& fileName)
    : Pause([] { Sleep(1); }), FUnitFileName(fileName)
{
}

void TCodeExaminer::OpenChosenFile()
{
    AnsiString extension = UpperCase(ExtractFileExt(FUnitFileName));
    if (extension == ".PAS") {
        FUnitLoaded = false;
        FUnits = {FUnitFileName};
        SelectUnit(0);
    } else if (extension == ".DPR") {
        LoadUnitFile(FUnitFileName, FText);
        LoadProjectUnits(FUnitFileName);
        SelectUnit(FUnits.empty() ? -1 : 0);
    }
}

void TCodeExaminer::LoadProjectUnits(const AnsiString& projectFileName)
{
    LoadUnitFile(projectFileName, FProject);
    std::vector<AnsiString> paths = ProjectUnitPaths(FProject, projectFileName);
    FUnits.insert(FUnits.end(), paths.begin(), paths.end());
}

void TCodeExaminer::SelectUnit(int index)
{
    // An unchanged unit is not written, so a folder where no backup can be made can be left.
    if (TextChanged()) SaveUnit();
    FSelectedUnit = index >= 0 && index < int(FUnits.size()) ? index : -1;
    FUnitName = FSelectedUnit < 0 ? AnsiString() : FUnits[size_t(FSelectedUnit)];
    TWorkingText loaded;
    LoadUnitFile(FUnitName, loaded);
    FText = std::move(loaded);
    FSavedBytes = FText.ToBytes();
    AnsiString network = GetUNCPath(FUnitName);
    FUnitFileName = network.empty() ? FUnitName : network;
    AnsiString name = ExtractFileName(FUnitName);
    size_t dot = name.find('.');
    FUnitName = dot == AnsiString::npos ? AnsiString() : name.substr(0, dot);
    ScanUnit();
    FUnitLoaded = true;
}

void TCodeExaminer::SaveUnit()
{
    if (!FUnitLoaded) return;
    AnsiString bytes = FText.ToBytes();
    SaveUnitFile(FUnitFileName, FText);
    FSavedBytes = std::move(bytes);
}

bool TCodeExaminer::TextChanged() const { return FUnitLoaded && FText.ToBytes() != FSavedBytes; }

void TCodeExaminer::ScanRoutines()
{
    ::ScanRoutines(TScanText(FText), FUnitName, FLists[TExaminerList::Procedures], FLists[TExaminerList::Functions]);
}

void TCodeExaminer::ScanExceptions() { ::ScanExceptions(TScanText(FText), FUnitName, FLists[TExaminerList::Exceptions]); }
void TCodeExaminer::ScanFors() { ::ScanFors(TScanText(FText), FUnitName, FLists[TExaminerList::Fors]); }
void TCodeExaminer::ScanWhiles() { ::ScanWhiles(TScanText(FText), FUnitName, FLists[TExaminerList::Whiles]); }
void TCodeExaminer::ScanRepeats() { ::ScanRepeats(TScanText(FText), FUnitName, FLists[TExaminerList::Repeats]); }
void TCodeExaminer::ScanCodeMarks() { ::ScanCodeMarks(TScanText(FText), FUnitName, FLists[TExaminerList::CodeMarks]); }

void TCodeExaminer::ScanCustom(const AnsiString& searchText)
{
    ::ScanCustom(TScanText(FText), FUnitName, searchText, FLists[TExaminerList::Custom]);
}

void TCodeExaminer::ScanUnit()
{
    TScanText text(FText);   // upper-cased once for all six
    ::ScanRoutines(text, FUnitName, FLists[TExaminerList::Procedures], FLists[TExaminerList::Functions]);
    ::ScanExceptions(text, FUnitName, FLists[TExaminerList::Exceptions]);
    ::ScanFors(text, FUnitName, FLists[TExaminerList::Fors]);
    ::ScanWhiles(text, FUnitName, FLists[TExaminerList::Whiles]);
    ::ScanRepeats(text, FUnitName, FLists[TExaminerList::Repeats]);
    ::ScanCodeMarks(text, FUnitName, FLists[TExaminerList::CodeMarks]);
}

int TCodeExaminer::AddUnitFileNameConst() { return ::AddUnitFileNameConst(FText, FUnitFileName, IndentationSpaces); }

void TCodeExaminer::AddClientUnitToUses() { ::AddClientUnitToUses(FText); }

int TCodeExaminer::PrepareUnit()
{
    int before = FText.Count();
    AddUnitFileNameConst();
    AddClientUnitToUses();
    return FText.Count() - before;
}

TTraceSettings TCodeExaminer::Settings() const { return TTraceSettings{IndentationSpaces, RemoteComputer, Pause}; }

void TCodeExaminer::AddDebugCode(TExaminerList list)
{
    if (list != TExaminerList::Procedures && list != TExaminerList::Functions && list != TExaminerList::Exceptions)
        throw EInvalidOperation("Debug code goes into procedures, functions and exception handlers only");
    int blockCount = PrepareUnit();
    InsertTraceCalls(FText, list, FLists[list], blockCount, Settings(), Progress);
    ScanUnit();
}

void TCodeExaminer::ReplaceCodeMarks(const std::function<bool(const AnsiString&)>& askAllMarks)
{
    int blockCount = PrepareUnit();
    ::ReplaceCodeMarks(FText, FLists[TExaminerList::CodeMarks], blockCount, Settings(), Progress, askAllMarks);
    if (blockCount == 0) return;
    // Every listed line lies below the block, so the numbers move by its size and stay usable for
    // the line finder and the next insertion.
    for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions,
                               TExaminerList::Fors, TExaminerList::Whiles, TExaminerList::Repeats,
                               TExaminerList::CodeMarks}) {
        int column = LineColumn(list);
        for (TListEntry& entry : FLists[list])
            entry.SubItems[size_t(column)] = IntToStr(CheckedAdd(StrToInt(entry.SubItems[size_t(column)]), blockCount));
    }
}
