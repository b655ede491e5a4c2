// The program block of the viewer: COM, the class factory, the server's registration and class
// object, the main window and the message loop; then the same in reverse.

#include "ComServ.h"
#include "Forms.h"
#include "MainFormUnit.h"
#include "ShutdownSignals.h"
#include "SocketWatch.h"
#include "WinApi.h"
#include "ZorvaneImpl.h"

#include <cstdio>

namespace {

int ShowBox(const AnsiString& text, const AnsiString& caption, unsigned type)
{
    return MessageBoxA(0, text, caption, type);
}

} // namespace

int main(int argc, char** argv)
{
    CoInitialize(nullptr);
    ComServer = new TComServer(argc, argv);
    ComServer->MessageBox = ShowBox;
    int exitCode = 0;
    TSocketWatch* watch = nullptr;
    try {
        ZorvaneImplInitialization();
        Application->Initialize();
        watch = new TSocketWatch;
        CoSetWatch(watch);
        EndOnShutdownSignals(*watch);
        if (ComServer->Initialize()) {
            Application->SetTitle("Zorvane");
            Application->CreateForm(Form_Main);
            AddTerminationCheck(Form_Main);
            Application->Run();
        }
    } catch (const std::exception& e) {
        // A viewer started by activation or for a switch may have nobody to answer a box: it
        // says why on stderr and ends.
        if (ComServer->StartMode() == smStandalone) {
            if (Application->Title().empty()) Application->SetTitle("Zorvane");
            Application->HandleException(e);
        } else {
            std::fprintf(stderr, "zorvane: %s\n", e.what());
        }
        exitCode = 1;
    }
    TApplication::DoneApplication();
    ComServer->Shutdown();
    ZorvaneImplFinalization();
    CoUninitialize();
    CoSetWatch(nullptr);
    if (watch) StopShutdownSignals(*watch);
    delete watch;
    delete ComServer;
    ComServer = nullptr;
    return exitCode;
}
