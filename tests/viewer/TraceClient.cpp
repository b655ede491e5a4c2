// A client process for the viewer's tests: creates a Zorvane object and sends one message.
//   trace_client [--dispatch] <message> [<message type>]
// The exit code is 0 for S_OK; otherwise the result code is printed.

#include "ObjBase.h"
#include "ZorvaneX_TLB.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool dispatch = argc > 1 && std::strcmp(argv[1], "--dispatch") == 0;
    int first = dispatch ? 2 : 1;
    if (argc <= first) return 2;
    WideString message = AnsiToWide(argv[first]);
    const char* typeText = argc > first + 1 ? argv[first + 1] : "1";
    int32_t type = std::atoi(typeText);
    CoInitialize(nullptr);
    HRESULT hr;
    {
        ComPtr<IZorvane> zorvane;
        hr = CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_LOCAL_SERVER, IID_IZorvane, zorvane.OutVoid());
        if (SUCCEEDED(hr) && !dispatch) {
            BSTR cls = SysAllocWide(u"TTraceClient"), msg = SysAllocWide(message), group = SysAllocWide(u"Tests"),
                 host = SysAllocWide(u"testhost"), id = SysAllocWide(u"UniqueStr_1"), unit = SysAllocWide(u"/src/a.pas");
            hr = zorvane->AddTrace(cls, msg, type, group, host, id, unit, 45000.5);
            for (BSTR s : {cls, msg, group, host, id, unit}) SysFreeString(s);
        } else if (SUCCEEDED(hr)) {
            OLECHAR name[] = u"AddTrace";
            OLECHAR* names[] = {name};
            DISPID dispid = 0;
            hr = zorvane->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
            // Arguments go last first; the type travels as text and is converted by the server.
            std::vector<TVariant> args = {TVariant::R8(45000.5),     TVariant::Str(u"/src/a.pas"),
                                          TVariant::Str(u"UniqueStr_1"), TVariant::Str(u"testhost"),
                                          TVariant::Str(u"Tests"),       TVariant::Str(AnsiToWide(typeText)),
                                          TVariant::Str(message),        TVariant::Str(u"TTraceClient")};
            DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
            EXCEPINFO excep{};
            if (SUCCEEDED(hr)) hr = zorvane->Invoke(dispid, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, nullptr);
            if (hr == DISP_E_EXCEPTION) std::printf("%s\n", WideToAnsi(BSTRToWide(excep.bstrDescription)).c_str());
            ClearExcepInfo(&excep);
        }
    }
    CoUninitialize();
    if (FAILED(hr)) std::printf("%08X\n", unsigned(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}
