/*
 * Implements the program's COM server object. The start mode comes from the command-line switches
 * when the object is built. Initialize then registers or unregisters the type library and each
 * factory's keys, registers the class objects, and starts remote serving when the settings enable
 * it. The destructor revokes the class objects through Shutdown. Every prompt goes through the
 * optional MessageBox callback, so with none set, warnings are skipped and CanTerminate lets the
 * program end.
 */
#include "ComServ.h"

#include "ComSettings.h"
#include "Resource.h"

#include <algorithm>

TComServer* ComServer = nullptr;

namespace {

// Flag values passed as the MessageBox callback's type argument, as MessageBoxA reads them; IDYES_
// is the answer for Yes.
constexpr unsigned MB_OK_ = 0x0000, MB_YESNO_ = 0x0004, MB_ICONWARNING_ = 0x0030, MB_DEFBUTTON2_ = 0x0100,
                   MB_TASKMODAL_ = 0x2000;
constexpr int IDYES_ = 6;

bool HasSwitch(int argc, const char* const* argv, const char* name)
{
    // Argument 0 is the program itself, so scanning starts at 1; "-regserver" and "/RegServer"
    // both match, and a bare "-" or "/" fails the size check.
    for (int i = 1; i < argc; ++i) {
        AnsiString a = argv[i];
        if (a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameText(a.substr(1), name)) return true;
    }
    return false;
}

} // namespace

TComServer::TComServer(int argc, const char* const* argv)
    : FStartMode(StartModeOf(argc, argv)), FServerFileName(ProgramFileName())
{
}

TComServer::~TComServer() { Shutdown(); }

TStartMode TComServer::StartModeOf(int argc, const char* const* argv)
{
    // The order of the checks sets precedence: a command line with both AUTOMATION and REGSERVER
    // starts in automation mode.
    if (HasSwitch(argc, argv, "AUTOMATION") || HasSwitch(argc, argv, "EMBEDDING")) return smAutomation;
    if (HasSwitch(argc, argv, "REGSERVER")) return smRegServer;
    if (HasSwitch(argc, argv, "UNREGSERVER")) return smUnregServer;
    return smStandalone;
}

ITypeLib* TComServer::TypeLib()
{
    // A failed load leaves FTypeLib null, so the next call tries again and Initialize throws.
    if (!FTypeLib) LoadTypeLib(AnsiToWide(FServerFileName).c_str(), FTypeLib.Out());
    return FTypeLib.Get();
}

bool TComServer::Initialize()
{
    ITypeLib* lib = TypeLib();
    if (!lib) throw EOleSysError("Type library missing from " + FServerFileName, TYPE_E_CANTLOADLIBRARY);
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    if (FStartMode == smUnregServer) {
        UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        for (auto* f : FFactories) f->UpdateRegistry(false);
        return false;
    }
    // Registering what is in place already writes nothing, so that a registry this user may not
    // write does not stop a registered server.
    HRESULT registered = RegisterTypeLib(lib, AnsiToWide(FServerFileName).c_str(), nullptr);
    // A denied registry write is raised through RaiseRegistryError, ahead of OleCheck, which
    // throws for any other failure.
    if (registered == TYPE_E_REGISTRYACCESS) RaiseRegistryError();
    OleCheck(registered);
    for (auto* f : FFactories) f->UpdateRegistry(true);
    // Register mode stops once the keys are written; only automation and standalone modes go on to
    // register class objects.
    if (FStartMode == smRegServer) return false;
    for (auto* f : FFactories) f->RegisterClassObject();
    TRemoteSettings remote = ReadRemoteSettings();
    // A remote listener that cannot start only warns, and only when a message box is set; local
    // activation carries on.
    if (remote.Enabled && FAILED(CoListenRemote(remote.Port, remote.SharedKey)) && MessageBox)
        MessageBox(Format("Remote clients cannot be served on port %d.", {remote.Port}), "Remote Activation",
                   MB_OK_ | MB_ICONWARNING_);
    return true;
}

void TComServer::Shutdown()
{
    for (auto* f : FFactories) f->RevokeClassObject();
}

bool TComServer::CanTerminate()
{
    // Asks only in automation mode, with at least one object created and a box to ask with;
    // MB_DEFBUTTON2_ makes No the default.
    if (FStartMode != smAutomation || FObjectCount <= 0 || !MessageBox) return true;
    return MessageBox("This application has been launched via Automation, and one or more clients currently have "
                      "references to this application.  This application should be closed from a client, and "
                      "manually closing this application will likely cause your client application(s) to fail."
                      "\r\n\r\nAre you sure you want to close this application?",
                      "Automation Warning", MB_YESNO_ | MB_ICONWARNING_ | MB_DEFBUTTON2_ | MB_TASKMODAL_) == IDYES_;
}

void TComServer::RemoveFactory(TComObjectFactory* factory)
{
    // Erase-remove drops every entry equal to factory; an absent factory leaves the list
    // unchanged.
    FFactories.erase(std::remove(FFactories.begin(), FFactories.end(), factory), FFactories.end());
}
