#pragma once
// The COM server object of a program: its start mode from the command line, registration,
// class objects, the object count and the termination check.

#include "ComObj.h"

#include <functional>
#include <memory>

enum TStartMode { smStandalone, smAutomation, smRegServer, smUnregServer };

class TComServer {
public:
    // Reads the switches: "-" or "/" then AUTOMATION, EMBEDDING, REGSERVER or UNREGSERVER in any
    // letter case; other arguments are ignored.
    TComServer(int argc, const char* const* argv);
    ~TComServer();

    static TStartMode StartModeOf(int argc, const char* const* argv);
    TStartMode StartMode() const { return FStartMode; }

    // The program's own type library, loaded from its file on first use.
    ITypeLib* TypeLib();
    AnsiString ServerFileName() const { return FServerFileName; }
    void SetServerFileName(const AnsiString& name) { FServerFileName = name; }
    AnsiString ServerKey() const { return "LocalServer32"; }

    // Registers (or, in unregister mode, unregisters) the type library and every factory's keys,
    // then registers the class objects unless the mode is register or unregister. False when the
    // program is to end now.
    bool Initialize();
    // Revokes the class objects.
    void Shutdown();

    // Rises with every object a factory builds; objects of this program never lower it, so a
    // server the automation service started runs on until the user closes it. 64 bits: years of
    // creations at any rate never reach its end.
    int64_t ObjectCount() const { return FObjectCount; }
    void CountObject() { ++FObjectCount; }
    // The termination check: a server the automation service started, with objects created,
    // asks the "Automation Warning" question; only Yes lets it end.
    bool CanTerminate();

    // The message box the server support shows, as MessageBoxA(0, text, caption, type).
    std::function<int(const AnsiString& text, const AnsiString& caption, unsigned type)> MessageBox;

    void AddFactory(TComObjectFactory* factory) { FFactories.push_back(factory); }
    void RemoveFactory(TComObjectFactory* factory);

private:
    TStartMode FStartMode;
    AnsiString FServerFileName;
    ComPtr<ITypeLib> FTypeLib;
    std::vector<TComObjectFactory*> FFactories;
    int64_t FObjectCount = 0;
};

// The program's server object (null until the program makes one).
extern TComServer* ComServer;
