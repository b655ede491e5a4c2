#include "MainFormUnit.h"

// Tracks come with the tracking commands; until then no track can be selected, so nothing matches.
void TForm_Main::ShowTraceIfTracked(TTraceInfo*) {}

void TForm_Main::RefreshTrackingList(bool ClearFirst)
{
    if (ClearFirst) ListViewEx_Messages->Items()->Clear();
}
