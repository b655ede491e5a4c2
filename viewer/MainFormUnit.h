#pragma once
// The main window: the message store and the intake of trace messages.

#include "ComCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "OBList.h"
#include "OleAuto.h"

// One received message as the viewer keeps it. Its field ClassName (the sender's class) hides the
// root class's ClassName function, which it does not override.
class TTraceInfo : public TObject {
public:
    AnsiString ClassName;
    AnsiString MessageStr;
    int32_t MessageType = 0;
    AnsiString MessageGroup;
    AnsiString ComputerName;
    AnsiString MessageID;
    AnsiString UnitFileName;
    AnsiString MessageDate;
    AnsiString MessageTime;
    int64_t TraceID = 0;   // wide enough never to run out
};

class TForm_Main : public TForm {
public:
    explicit TForm_Main(TComponent* AOwner);
    ~TForm_Main() override;
    AnsiString ClassName() const override { return "TForm_Main"; }

    TMainMenu* MainMenu_Main;
    TMenuItem* MessageOptions1;
    TMenuItem* ClearMessages1;
    TStatusBar* StatusBar_Main;

    TObjectList TraceList;
    int64_t NextTraceID = 0;

    // Takes in one message of a client (through TZorvane.AddTrace).
    void AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                  BSTR MessageID, BSTR UnitFileName, double MessageDateTime);
    void ClearMessages1Click(TObject* Sender);
    // Shows the Code Examiner on the chosen project or unit, modally, and frees it.
    void OpenCodeExaminer(const AnsiString& FileName);

    TTraceInfo* Traces(int index) const { return static_cast<TTraceInfo*>(TraceList.Items(index)); }

private:
    void CreateComponents();
};

extern TForm_Main* Form_Main;
