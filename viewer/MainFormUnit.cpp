#include "MainFormUnit.h"

#include "DateTime.h"

#include <memory>

TForm_Main* Form_Main = nullptr;

namespace {

AnsiString WideText(BSTR s) { return WideToAnsi(BSTRToWide(s)); }

} // namespace

TForm_Main::TForm_Main(TComponent* AOwner) : TForm(AOwner)
{
    Form_Main = this;
    CreateComponents();
}

TForm_Main::~TForm_Main()
{
    // Calls that still arrive find no window and are refused.
    if (Form_Main == this) Form_Main = nullptr;
}

void TForm_Main::CreateComponents()
{
    SetName("Form_Main");
    SetCaption("Zorvane");
    MainMenu_Main = new TMainMenu(this);
    MainMenu_Main->SetName("MainMenu_Main");
    MessageOptions1 = new TMenuItem(this);
    MessageOptions1->SetName("MessageOptions1");
    MessageOptions1->SetCaption("&Message Options");
    MainMenu_Main->Items()->Add(MessageOptions1);
    ClearMessages1 = new TMenuItem(this);
    ClearMessages1->SetName("ClearMessages1");
    ClearMessages1->SetCaption("Clear All &Messages");
    ClearMessages1->OnClick = [this](TObject* sender) { ClearMessages1Click(sender); };
    MessageOptions1->Add(ClearMessages1);
    SetMenu(MainMenu_Main);

    StatusBar_Main = new TStatusBar(this);
    StatusBar_Main->SetName("StatusBar_Main");
    StatusBar_Main->SetParent(this);
    StatusBar_Main->SetAlign(alBottom);
    StatusBar_Main->AddPanel()->SetText("Idle");
}

void TForm_Main::AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup,
                          BSTR ComputerName, BSTR MessageID, BSTR UnitFileName, double MessageDateTime)
{
    StatusBar_Main->Panels(0)->SetText("Receiving Message...");
    auto info = std::make_unique<TTraceInfo>();
    info->ClassName = WideText(ClassName);
    info->MessageStr = WideText(MessageStr);
    info->MessageType = MessageType;
    info->MessageGroup = WideText(MessageGroup);
    info->ComputerName = WideText(ComputerName);
    info->MessageID = WideText(MessageID);
    info->UnitFileName = WideText(UnitFileName);
    // A value that is no date (not finite, or outside the years 1 to 9999) gets empty texts.
    info->MessageDate = DateToStr(MessageDateTime);
    info->MessageTime = TimeToStr(MessageDateTime);
    info->TraceID = NextTraceID;
    // Numbering never stops the intake: 2^63 messages outlast any run.
    ++NextTraceID;
    TraceList.Add(info.release());
    StatusBar_Main->Panels(0)->SetText("Idle");
}

void TForm_Main::ClearMessages1Click(TObject*) { TraceList.Clear(); }
