#include "ZorvaneImpl.h"

#include "ComServ.h"
#include "MainFormUnit.h"

namespace {

TAutoObjectFactory* Factory = nullptr;

} // namespace

void TZorvane::Initialize()
{
    RegisterActiveObject(static_cast<IZorvane*>(this), CLASS_Zorvane, ACTIVEOBJECT_WEAK, &ActiveObjectCookie);
}

TZorvane::~TZorvane() { RevokeActiveObject(ActiveObjectCookie, nullptr); }

HRESULT TZorvane::AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                           BSTR MessageID, BSTR UnitFileName, double MessageDateTime)
{
    return SafeCall([&] {
        // During shutdown the window may already be gone: the call is refused as by a closing
        // server, and the client sends it once more to the next viewer.
        if (!Form_Main) throw EOleSysError("The main window is closed", CO_E_SERVER_STOPPING);
        Form_Main->AddTrace(ClassName, MessageStr, MessageType, MessageGroup, ComputerName, MessageID, UnitFileName,
                            MessageDateTime);
    });
}

void ZorvaneImplInitialization()
{
    Factory = new TAutoObjectFactory(
        ComServer, [] { return new TZorvane; }, CLASS_Zorvane, ciMultiInstance, "TZorvane");
}

void AddTerminationCheck(TCustomForm* mainForm)
{
    auto previous = mainForm->OnCloseQuery;
    mainForm->OnCloseQuery = [previous](TObject* sender, bool& canClose) {
        if (previous) previous(sender, canClose);
        if (canClose) canClose = ComServer->CanTerminate();
    };
}

void ZorvaneImplFinalization()
{
    if (Factory) {
        Factory->RevokeClassObject();
        Factory->Release();
    }
    Factory = nullptr;
}
