#pragma once
// The Code Examiner's engine: the chosen project or unit, the unit list, the working text of the
// selected unit, its eight lists and the commands that change and save it. The examiner window
// shows this state and forwards its events here.

#include "CodeInsertion.h"
#include "ExaminerLists.h"
#include "WorkingText.h"

#include <functional>
#include <memory>
#include <vector>

class TScanText;

class TCodeExaminer {
public:
    // fileName: the project (".dpr") or unit (".pas") the user chose.
    explicit TCodeExaminer(const AnsiString& fileName);
    ~TCodeExaminer();

    // Start-up: a unit is listed alone and loaded, a project's units are listed and the first is
    // loaded; any other kind of file loads nothing. Errors of the load are raised.
    void OpenChosenFile();
    void LoadProjectUnits(const AnsiString& projectFileName);
    // Saves the loaded unit first when its text changed, then loads the unit at index of the unit
    // list (-1: none) and scans it. When the load fails, the loaded unit and its lists stay.
    void SelectUnit(int index);
    // The working text to the unit file, with its backup; nothing while no unit is loaded.
    void SaveUnit();
    // A unit is loaded and its working text differs from what was last loaded or saved.
    bool TextChanged() const;

    void ScanRoutines();
    void ScanExceptions();
    void ScanFors();
    void ScanWhiles();
    void ScanRepeats();
    void ScanCustom(const AnsiString& searchText);
    void ScanCodeMarks();
    // The six scans a unit change or an insertion runs; Custom keeps its entries.
    void ScanUnit();

    // Lines added: 0, 2 or 4.
    int AddUnitFileNameConst();
    void AddClientUnitToUses();
    // A call for every selected entry of Procedures, Functions or Exceptions, then the scans.
    void AddDebugCode(TExaminerList list);
    // Replaces the selected code marks; with none selected, askAllMarks (the "No codes selected."
    // question, true for Yes) decides whether every mark is taken. The lists keep their entries;
    // their numbers are moved on by the constant block when one was added.
    void ReplaceCodeMarks(const std::function<bool(const AnsiString&)>& askAllMarks);

    const AnsiString& UnitFileName() const { return FUnitFileName; }
    const AnsiString& UnitName() const { return FUnitName; }
    bool UnitLoaded() const { return FUnitLoaded; }
    const TWorkingText& Text() const { return FText; }
    const std::vector<AnsiString>& Units() const { return FUnits; }
    int SelectedUnit() const { return FSelectedUnit; }
    TListEntries& List(TExaminerList list) { return FLists[list]; }
    const TListEntries& List(TExaminerList list) const { return FLists[list]; }

    int IndentationSpaces = 2;
    AnsiString RemoteComputer;
    TExaminerProgress Progress;
    std::function<void()> Pause;   // one millisecond between two calls unless replaced

private:
    // Lines that an edit put in: they stand before the line At of the text as it was.
    struct TLinesAdded {
        int At;
        int Count;
    };
    // The two preparing edits: the client unit in the uses clause and the constant block.
    std::vector<TLinesAdded> PrepareUnit();
    // With the name the calls give the constant in the text that the scan reads.
    TTraceSettings Settings(const TScanText& scan) const;
    // The working text read as code once, for every scan and edit until the text changes.
    const TScanText& Scan();
    // The scan for an edit of the text, renewed after it whether the edit succeeds or not.
    const TScanText& ScanToEdit();
    void TextEdited() { FScanCurrent = false; }

    AnsiString FUnitFileName;
    AnsiString FUnitName;
    bool FUnitLoaded = false;
    TWorkingText FText;
    AnsiString FSavedBytes;   // the working text as last loaded or saved
    TWorkingText FProject;
    std::vector<AnsiString> FUnits;
    int FSelectedUnit = -1;
    TExaminerLists FLists;
    // Kept over the edits, so that renewing it reuses its storage.
    std::unique_ptr<TScanText> FScan;
    bool FScanCurrent = false;   // FScan reads FText as it stands
};
