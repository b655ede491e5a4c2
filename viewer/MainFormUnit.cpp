#include "MainFormUnit.h"

#include "DateTime.h"

#include <malloc.h>
#include <memory>

TForm_Main* Form_Main = nullptr;

namespace {

// Straight from the caller's text: a long name is copied once, as 8-bit text.
AnsiString WideText(BSTR s) { return WideToAnsi(std::u16string_view(s, SysStringLen(s))); }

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

void TForm_Main::WndProc(TMessage& message)
{
    if (message.Msg == WM_EXPANDERCHECKCLICK) {
        WMExpanderCheckClick(message);
        return;
    }
    TForm::WndProc(message);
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
    TTraceInfo* stored = info.get();
    TraceList.Add(info.release());
    const TNameKeys keys(stored);
    UpdateTreeAndFilters(stored, keys);
    FilterRowsOf(TraceList.Count() - 1, &keys);
    ShowTraceIfSelected(stored);
    StatusBar_Main->Panels(0)->SetText("Idle");
}

void TForm_Main::ShowTrace(TTraceInfo* TraceInfo)
{
    TTabSheet* page = PageControl_Main->ActivePage();
    if (page == TabSheet_Messages) {
        if (TreeView_Main->Selected()) AddMessageRow(TraceInfo);
    } else if (page == TabSheet_Filters) {
        ShowTraceIfFiltered(TraceInfo);
    } else if (page == TabSheet_Tracking) {
        ShowTraceIfTracked(TraceInfo);
    }
}

void TForm_Main::AddMessageRow(TTraceInfo* TraceInfo)
{
    // Caption, then sub-items 0 to 8, in one step into the list's store, then the state image: a
    // refill builds a million rows.
    const AnsiString type = IntToStr(TraceInfo->MessageType), id = IntToStr(TraceInfo->TraceID);
    const int t = TraceInfo->MessageType;
    ListViewEx_Messages->Items()->AddTexts({TraceInfo->ClassName, TraceInfo->MessageStr, TraceInfo->MessageGroup,
                                            TraceInfo->MessageDate, TraceInfo->MessageTime, TraceInfo->ComputerName,
                                            TraceInfo->MessageID, TraceInfo->UnitFileName, type, id},
                                           t >= 0 && t <= 3 ? t : -1);
}

void TForm_Main::ClearMessages1Click(TObject*)
{
    TraceList.Clear();
    std::vector<TFilterRows>().swap(FilterRows);
    ListViewEx_Messages->Items()->Clear();
    ClearTreeAndFilters();
    // What millions of messages took goes back to the system, not only to the allocator.
    malloc_trim(0);
}
