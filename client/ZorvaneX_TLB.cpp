/*
 * Creates Zorvane objects for the client, locally through CoCreateInstance or on a named computer
 * through CoCreateInstanceEx, and turns failed results into exceptions. Both paths get the object
 * as IUnknown and then ask it for IZorvane through AsZorvane.
 */
#include "ZorvaneX_TLB.h"

#include "ComSettings.h"

namespace {

ComPtr<IZorvane> AsZorvane(const ComPtr<IUnknown>& object)
{
    ComPtr<IZorvane> result;
    // A query that reports success but leaves the pointer null counts as a failure, so a returned
    // IZorvane is never empty.
    if (FAILED(object->QueryInterface(IID_IZorvane, result.OutVoid())) || !result)
        throw EIntfCastError("Interface not supported");
    return result;
}

} // namespace

void SafeCallCheck(HRESULT hr)
{
    if (SUCCEEDED(hr)) return;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo gives S_FALSE when the failing call left no error information; that case falls
    // through to EOleSysError with only the HRESULT.
    if (GetErrorInfo(0, info.Out()) == S_OK && info) {
        TErrorInfoData data = ReadErrorInfo(info.Get());
        throw EOleException(WideToAnsi(data.Description), hr, WideToAnsi(data.Source), WideToAnsi(data.HelpFile),
                            int(data.HelpContext));
    }
    throw EOleSysError(hr);
}

ComPtr<IZorvane> CoZorvane::Create()
{
    ComPtr<IUnknown> object;
    OleCheck(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              object.OutVoid()));
    return AsZorvane(object);
}

ComPtr<IZorvane> CoZorvane::CreateRemote(const AnsiString& RemoteComputer)
{
    WideString name = AnsiToWide(RemoteComputer);
    // Remote activation exists once this computer has the shared key to prove; read on every
    // call, so that setting it takes effect at once.
    if (ReadRemoteSettings().SharedKey.empty()) throw Exception("DCOM not installed");
    COSERVERINFO server{0, name.c_str(), nullptr, 0};
    MULTI_QI request{&IID_IUnknown, nullptr, S_OK};
    HRESULT hr = CoCreateInstanceEx(CLASS_Zorvane, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1,
                                    &request);
    // The pointer is wrapped before either check, so an interface the call did return is held and
    // released even when OleCheck throws.
    ComPtr<IUnknown> object{request.pItf, false};
    OleCheck(hr);
    OleCheck(request.hr);
    return AsZorvane(object);
}
