#pragma once
// The example's one window: a button that converts the edit box's text to an integer and
// reports the outcome to the viewer.

#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm1"; }

    TButton* Button1;
    TEdit* Edit1;
    void Button1Click(TObject* Sender);
};

extern TForm1* Form1;

// The example's source Unit1.cpp as it lies for the program file: for an installed program the
// copy installed below its prefix, for a program in the build folder the file in the clone
// (when the installed copy is missing and the clone's is there).
AnsiString ExampleUnitFile(const AnsiString& ProgramFile);
// The path the example's messages name: ExampleUnitFile of the running program.
extern const AnsiString UnitFileName;
