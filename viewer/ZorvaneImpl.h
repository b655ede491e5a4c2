#pragma once
// The automation class Zorvane: every object forwards its messages to the main window.

#include "ComObj.h"
#include "Forms.h"
#include "ZorvaneX_TLB.h"

class TZorvane : public TAutoObjectImpl<IZorvane> {
public:
    AnsiString ClassName() const override { return "TZorvane"; }
    void Initialize() override;
    ~TZorvane() override;

    HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                     BSTR MessageID, BSTR UnitFileName, double MessageDateTime) override;

    DWORD ActiveObjectCookie = 0;
};

// The unit's initialisation: the class factory for TZorvane, multiple instancing, on the
// program's server object. The factory lives until ZorvaneImplFinalization.
void ZorvaneImplInitialization();
// Joins the server's termination check to what the main window itself asks when it closes.
void AddTerminationCheck(TCustomForm* mainForm);
void ZorvaneImplFinalization();
