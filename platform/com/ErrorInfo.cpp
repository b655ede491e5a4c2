/*
 * Keeps one error record per thread: CreateErrorInfo gives an object to fill through
 * ICreateErrorInfo, SetErrorInfo installs it for the thread, and GetErrorInfo hands it out once.
 * ReadErrorInfo and SetErrorInfoData copy a whole TErrorInfoData out of and into such an object.
 */
#include "OleAuto.h"

namespace {

class TErrorObject final : public TSimpleUnknown<ICreateErrorInfo>, public IErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // The object's two interface bases sit at different addresses, so the pointer handed out
        // is cast to the IErrorInfo part.
        if (iid == IID_IErrorInfo) {
            *object = static_cast<IErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        return TSimpleUnknown<ICreateErrorInfo>::QueryInterface(iid, object);
    }
    // Both bases declare the counting methods; routing them to TSimpleUnknown's gives both
    // interfaces one count and one lifetime.
    ULONG AddRef() override { return TSimpleUnknown<ICreateErrorInfo>::AddRef(); }
    ULONG Release() override { return TSimpleUnknown<ICreateErrorInfo>::Release(); }

    HRESULT SetGUID(REFIID guid) override { FData.Guid = guid; return S_OK; }
    // A null string is stored as empty.
    HRESULT SetSource(const OLECHAR* s) override { FData.Source = s ? s : u""; return S_OK; }
    HRESULT SetDescription(const OLECHAR* s) override { FData.Description = s ? s : u""; return S_OK; }
    HRESULT SetHelpFile(const OLECHAR* s) override { FData.HelpFile = s ? s : u""; return S_OK; }
    HRESULT SetHelpContext(DWORD c) override { FData.HelpContext = c; return S_OK; }

    HRESULT GetGUID(GUID* g) override { return g ? (*g = FData.Guid, S_OK) : E_POINTER; }
    HRESULT GetSource(BSTR* s) override { return Out(FData.Source, s); }
    HRESULT GetDescription(BSTR* s) override { return Out(FData.Description, s); }
    HRESULT GetHelpFile(BSTR* s) override { return Out(FData.HelpFile, s); }
    HRESULT GetHelpContext(DWORD* c) override { return c ? (*c = FData.HelpContext, S_OK) : E_POINTER; }

    void SetData(const TErrorInfoData& data) { FData = data; }

protected:
    bool Answers(REFIID iid) const override { return iid == IID_ICreateErrorInfo; }

private:
    // Each get hands the caller a new string of its own to free, as ReadErrorInfo does.
    static HRESULT Out(const WideString& text, BSTR* s)
    {
        if (!s) return E_POINTER;
        *s = SysAllocWide(text);
        return S_OK;
    }
    TErrorInfoData FData;
};

// One apartment per thread, so error information is per thread as well.
thread_local ComPtr<IErrorInfo> ThreadErrorInfo;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (!info) return E_POINTER;
    *info = new TErrorObject;
    return S_OK;
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info)
{
    ThreadErrorInfo = ComPtr<IErrorInfo>(info);
    return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info)
{
    if (!info) return E_POINTER;
    *info = ThreadErrorInfo.Detach();
    return *info ? S_OK : S_FALSE;
}

TErrorInfoData ReadErrorInfo(IErrorInfo* info)
{
    TErrorInfoData d;
    if (!info) return d;
    // s is set back to null after each free, so a getter that fails leaves nothing stale to be
    // freed again.
    BSTR s = nullptr;
    info->GetGUID(&d.Guid);
    if (SUCCEEDED(info->GetSource(&s))) d.Source = BSTRToWide(s);
    SysFreeString(s);
    s = nullptr;
    if (SUCCEEDED(info->GetDescription(&s))) d.Description = BSTRToWide(s);
    SysFreeString(s);
    s = nullptr;
    if (SUCCEEDED(info->GetHelpFile(&s))) d.HelpFile = BSTRToWide(s);
    SysFreeString(s);
    info->GetHelpContext(&d.HelpContext);
    return d;
}

void SetErrorInfoData(const TErrorInfoData& data)
{
    auto* obj = new TErrorObject;
    obj->SetData(data);
    SetErrorInfo(0, static_cast<IErrorInfo*>(obj));
    // The creating reference is dropped after installing; the object lives on as the thread's
    // record.
    obj->Release();
}
