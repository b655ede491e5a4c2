#include "MainFormUnit.h"

// The Code Examiner's window comes with the examiner; until then choosing a file opens nothing.
void TForm_Main::OpenCodeExaminer(const AnsiString&) {}
