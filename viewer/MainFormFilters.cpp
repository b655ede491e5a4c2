// The filter view: a message is listed on the Filters page when each of its four keys has a
// checked box. Class and group keys are upper-cased like their tree nodes; the computer key too.
// A type outside 0 to 3 has no box of its own: it passes while every type box is checked.

#include "MainFormUnit.h"

namespace {

enum TKeyMatch { kmFails, kmPasses, kmNoBox };

TKeyMatch MatchKey(const TPanelExpander* panel, const AnsiString& key)
{
    int i = panel->IndexOfKey(key);
    if (i == -1) return kmNoBox;
    return panel->IsChecked(i) ? kmPasses : kmFails;
}

bool AllChecked(const TPanelExpander* panel)
{
    for (int i = 0; i < panel->Items().Count(); ++i)
        if (!panel->IsChecked(i)) return false;
    return true;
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
    if (MatchKey(PanelExpander_Class, UpperCase(TraceInfo->ClassName)) != kmPasses) return false;
    if (MatchKey(PanelExpander_Group, UpperCase(TraceInfo->MessageGroup)) != kmPasses) return false;
    switch (MatchKey(PanelExpander_MessType, IntToStr(TraceInfo->MessageType))) {
    case kmFails: return false;
    case kmNoBox:
        if (!AllChecked(PanelExpander_MessType)) return false;
        break;
    case kmPasses: break;
    }
    return MatchKey(PanelExpander_Computer, UpperCase(TraceInfo->ComputerName)) == kmPasses;
}

void TForm_Main::ShowTraceIfFiltered(TTraceInfo* TraceInfo)
{
    if (PassesFilters(TraceInfo)) AddMessageRow(TraceInfo);
}

void TForm_Main::RefreshFilteredList()
{
    ListViewEx_Messages->Items()->Clear();
    for (int i = 0; i < TraceList.Count(); ++i)
        if (PassesFilters(Traces(i))) AddMessageRow(Traces(i));
}

void TForm_Main::WMExpanderCheckClick(TMessage& Message)
{
    if (ExpanderCheckClickBox(Message)) RefreshFilteredList();
}
