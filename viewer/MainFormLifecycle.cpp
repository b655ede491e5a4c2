// Creation and destruction of the main window.

#include "MainFormUnit.h"

void TForm_Main::FormCreate(TObject*)
{
    MessagesPanelHeight = 250;
    NextTraceID = 0;
    ListViewEx_Messages->OnSorted = [this](TObject* s, int& c) { ListViewEx_MessagesSorted(s, c); };
    TListColumns* columns = ListViewEx_Messages->Columns();
    ClassNameWidth = columns->Items(0)->Width();
    MessageWidth = columns->Items(1)->Width();
    GroupWidth = columns->Items(2)->Width();
    DateWidth = columns->Items(3)->Width();
    TimeWidth = columns->Items(4)->Width();
    ComputerNameWidth = columns->Items(5)->Width();
    AddFixedFilterBoxes();
    // The views start as stored; without stored settings the tree, the list and the source window
    // show and Expert Mode is off. Each item is set to the opposite and clicked, so that the
    // layout follows.
    struct TView {
        TMenuItem* Item;
        void (TForm_Main::*Click)(TObject*);
        bool Shown;
    };
    const TView views[] = {{MessageFilterTree1, &TForm_Main::MessageFilterTree1Click, true},
                           {MessagesWindow1, &TForm_Main::MessagesWindow1Click, true},
                           {SourceWindow1, &TForm_Main::SourceWindow1Click, true},
                           {ExpertMode1, &TForm_Main::ExpertMode1Click, false}};
    for (const TView& v : views) {
        v.Item->SetChecked(!v.Shown);
        (this->*v.Click)(this);
    }
}

void TForm_Main::FormDestroy(TObject*)
{
    TraceList.Clear();
    TrackList.Clear();
}
