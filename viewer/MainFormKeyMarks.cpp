// User key marks: bookmarks on source lines, listed on the User Key Marks page.
//
// A mark belongs to a source row when its line text (sub-item 2, or the caption when that is
// empty) equals the row's text without leading blanks, its line number the row's, and its unit
// the shown unit, texts compared ignoring the case of a to z (two files whose paths differ only
// so are two units).

#include "MainFormUnit.h"

#include "GeneralUtils.h"

#include <algorithm>

namespace {

AnsiString LineTextOf(const TListItem* mark)
{
    AnsiString description = mark->SubItems().Strings(2);
    return description.empty() ? mark->Caption() : description;
}

bool SameLineText(const TListItem* mark, const AnsiString& lineText)
{
    return UpperCase(LineTextOf(mark)) == UpperCase(TrimLeadingSpaces(lineText));
}

void SetMarkImages(TListView* source, int stateIndex)
{
    TListItems* rows = source->Items();
    for (int i = 0; i < rows->Count(); ++i) {
        // A row without an item of its own shows no image: it needs none made to show none.
        if (stateIndex == -1 && !rows->Made(i)) continue;
        rows->Item(i)->SetStateIndex(stateIndex);
    }
}

} // namespace

TListItem* TForm_Main::AddKeyMark(const AnsiString& Caption, const AnsiString& LineNumber, const AnsiString& UnitName,
                                  const AnsiString& Description)
{
    TListItem* mark = ListViewEx_KeyMarks->Items()->Add();
    mark->SetCaption(Caption);
    TListSubItems sub = mark->SubItems();
    sub.Add(LineNumber);
    sub.Add(UnitName);
    sub.Add(Description);
    return mark;
}

void TForm_Main::ListView_SourceDblClick(TObject*)
{
    TListItem* row = ListView_Source->Selected();
    if (!row) return;
    const AnsiString caption = row->Caption();
    const AnsiString number = row->SubItems().Strings(0);
    if (row->StateIndex() != 0) {
        AddKeyMark(TrimLeadingSpaces(caption), number, SourceFileName, "");
        row->SetStateIndex(0);
        return;
    }
    TListItems* marks = ListViewEx_KeyMarks->Items();
    for (int i = 0; i < marks->Count(); ++i) {
        TListItem* mark = marks->Item(i);
        // The numbers are read only for a mark whose text matched, so a bad stored number is
        // reported before anything changes.
        if (!SameLineText(mark, caption)) continue;
        if (StrToInt(mark->SubItems().Strings(0)) != StrToInt(number)) continue;
        if (!SameUnit(mark->SubItems().Strings(1), SourceFileName)) continue;
        mark->Delete();
        break;
    }
    row->SetStateIndex(-1);
}

void TForm_Main::AddKeyMarkwithDescription1Click(TObject*)
{
    TListItem* row = ListView_Source->Selected();
    if (!row || row->StateIndex() == 0) return;
    const AnsiString lineText = TrimLeadingSpaces(row->Caption());
    const AnsiString number = row->SubItems().Strings(0);
    const AnsiString unitName = SourceFileName;
    AnsiString description = lineText;
    if (!InputQuery("Key Mark Description", "Please enter a key mark description :", description, 255)) return;
    AddKeyMark(description, number, unitName, lineText);
    row->SetStateIndex(0);
}

void TForm_Main::ListView_SourceMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    AddKeyMarkwithDescription1->SetEnabled(ListView_Source->Selected() != nullptr);
}

TForm_Main::TKeyMarkIndex::TKeyMarkIndex(const TListItems* Marks, const AnsiString& UnitFileName)
{
    // Each spelling of a unit is compared with the unit once, however many marks it has.
    std::unordered_map<AnsiString, bool> ofUnit;
    for (int i = 0; i < Marks->Count(); ++i) {
        const TListItem* mark = Marks->Item(i);
        auto [unit, added] = ofUnit.try_emplace(AnsiString(mark->Cell(2)), false);
        if (added) unit->second = SameUnit(unit->first, UnitFileName);
        if (unit->second) FLineTexts[AnsiString(mark->Cell(1))].push_back(UpperCase(LineTextOf(mark)));
    }
}

bool TForm_Main::TKeyMarkIndex::IsKeyMarked(const AnsiString& LineText, const AnsiString& LineNumber) const
{
    auto marks = FLineTexts.find(LineNumber);
    if (marks == FLineTexts.end()) return false;
    const AnsiString text = UpperCase(TrimLeadingSpaces(LineText));
    return std::find(marks->second.begin(), marks->second.end(), text) != marks->second.end();
}

bool TForm_Main::GotoKeyMark(TListItem* Mark)
{
    // Read before the window changes, so that a bad stored number leaves it as it was.
    const int64_t index = int64_t(StrToInt(Mark->SubItems().Strings(0))) - 1;
    const AnsiString unitName = Mark->SubItems().Strings(1);
    if (!SameUnit(unitName, SourceFileName)) {
        if (LocateSourceFile(unitName).empty()) {
            // Nothing to show: neither may the header name the unit shown before.
            ClearSourceClick(ClearSource);
            return false;
        }
        LoadSourceFile(unitName);
    } else if (LocateSourceFile(SourceFileName).empty()) {
        return false;
    }
    // A number beyond the file (it became shorter) names no row: nothing is selected or marked.
    if (index < 0 || index >= ListView_Source->Items()->Count()) return false;
    GotoSourceLine(int(index));
    ListView_Source->Items()->Item(int(index))->SetStateIndex(0);
    return true;
}

void TForm_Main::ListViewEx_KeyMarksDblClick(TObject*)
{
    if (TListItem* mark = ListViewEx_KeyMarks->Selected()) GotoKeyMark(mark);
}

void TForm_Main::ListViewEx_KeyMarksChange(TObject*, TListItem*, TItemChange)
{
    TListItem* mark = ListViewEx_KeyMarks->Selected();
    if (!mark) return;
    // Cell 2 is sub-item 1, read in place: a unit path of millions of characters is not copied.
    Label_UnitName->SetCaption(ElideMiddle(mark->Cell(2)));
    Label_LineNum->SetCaption(mark->SubItems().Strings(0));
}

void TForm_Main::ClearKeyMark1Click(TObject*)
{
    TListItem* mark = ListViewEx_KeyMarks->Selected();
    if (!mark || !SameUnit(mark->SubItems().Strings(1), SourceFileName)) return;
    // Only when the mark's line is selected and marked does the toggle remove, never add.
    if (GotoKeyMark(mark)) ListView_SourceDblClick(this);
}

void TForm_Main::ClearsAllKeyMarks1Click(TObject*)
{
    ListViewEx_KeyMarks->Items()->Clear();
    SetMarkImages(ListView_Source, -1);
}

void TForm_Main::ClearAllUserKeyMarks1Click(TObject* Sender) { ClearsAllKeyMarks1Click(Sender); }

void TForm_Main::ListViewEx_KeyMarksMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    ClearKeyMark1->SetEnabled(ListViewEx_KeyMarks->Selected() != nullptr);
    ClearsAllKeyMarks1->SetEnabled(ListViewEx_KeyMarks->Items()->Count() > 0);
}
