// The filter view: a message is listed on the Filters page when each of its four keys has a
// checked box. Class and group keys are upper-cased like their tree nodes; the computer key too.
// A type outside 0 to 3 has no box, so such a message is never listed here.

#include "MainFormUnit.h"

#include <optional>

namespace {

bool KeyChecked(const TPanelExpander* panel, const AnsiString& key)
{
    int i = panel->IndexOfKey(key);
    return i != -1 && panel->IsChecked(i);
}

} // namespace

void TForm_Main::AddFixedFilterBoxes()
{
    const char* const types[] = {"General", "Information", "Warning", "Error"};
    for (int t = 0; t < 4; ++t) PanelExpander_MessType->AddCheckBox(10, types[t], IntToStr(t), true, false);
    PanelExpander_Class->AddCheckBox(10, "No Class", "", true, false);
    PanelExpander_Group->AddCheckBox(10, "No Group", "", true, false);
}

bool TForm_Main::PassesFilters(const TTraceInfo* TraceInfo) const
{
    return RowsPass({PanelExpander_Class->IndexOfKey(UpperCase(TraceInfo->ClassName)),
                     PanelExpander_Group->IndexOfKey(UpperCase(TraceInfo->MessageGroup)),
                     PanelExpander_Computer->IndexOfKey(UpperCase(TraceInfo->ComputerName))},
                    TraceInfo->MessageType);
}

bool TForm_Main::RowsPass(const TFilterRows& Rows, int32_t MessageType) const
{
    return PanelExpander_Class->IsChecked(Rows.Class) && PanelExpander_Group->IsChecked(Rows.Group) &&
           KeyChecked(PanelExpander_MessType, IntToStr(MessageType)) && PanelExpander_Computer->IsChecked(Rows.Computer);
}

TForm_Main::TFilterRows& TForm_Main::FilterRowsOf(int Index, const TNameKeys* Keys)
{
    TPanelExpander* const panels[3] = {PanelExpander_Class, PanelExpander_Group, PanelExpander_Computer};
    for (int p = 0; p < 3; ++p)
        if (FilterRowsGenerations[p] != panels[p]->RowsGeneration()) {
            FilterRows.clear();
            FilterRowsGenerations[p] = panels[p]->RowsGeneration();
        }
    if (size_t(Index) >= FilterRows.size()) FilterRows.resize(size_t(Index) + 1, {-1, -1, -1});
    const TTraceInfo* info = Traces(Index);
    TFilterRows& rows = FilterRows[size_t(Index)];
    // A key without a box is looked up again next time: a box for it may come.
    std::optional<TNameKeys> own;
    auto keys = [&]() -> const TNameKeys& { return Keys ? *Keys : own ? *own : own.emplace(info); };
    if (rows.Class == -1) rows.Class = PanelExpander_Class->IndexOfKey(keys().Class);
    if (rows.Group == -1) rows.Group = PanelExpander_Group->IndexOfKey(keys().Group);
    if (rows.Computer == -1) rows.Computer = PanelExpander_Computer->IndexOfKey(keys().Computer);
    return rows;
}

bool TForm_Main::PassesFilters(int Index) { return RowsPass(FilterRowsOf(Index), Traces(Index)->MessageType); }

void TForm_Main::ShowTraceIfFiltered(TTraceInfo* TraceInfo)
{
    if (PassesFilters(TraceInfo)) AddMessageRow(TraceInfo);
}

void TForm_Main::RefreshFilteredList()
{
    ListViewEx_Messages->Items()->Clear();
    for (int i = 0; i < TraceList.Count(); ++i)
        if (PassesFilters(i)) AddMessageRow(Traces(i));
}

void TForm_Main::WMExpanderCheckClick(TMessage& Message)
{
    if (ExpanderCheckClickBox(Message)) RefreshFilteredList();
}
