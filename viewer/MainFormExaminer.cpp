// The main window opens the Code Examiner.

#include "AddOn_MainForm.h"
#include "MainFormUnit.h"

void TForm_Main::OpenCodeExaminer(const AnsiString& FileName)
{
    // A file the examiner cannot open closes the examiner only; the viewer goes on.
    TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(this, FileName));
    examiner->ShowModal();
}
