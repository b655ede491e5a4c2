#pragma once
// The viewer's server side in this process: the program's type library (read from the built
// program's file), the server object, the factory and the main window, with the socket watch on
// Qt's loop.

#include "ComFixture.h"
#include "ComServ.h"
#include "MainFormUnit.h"
#include "ModalDriver.h"
#include "SocketWatch.h"
#include "ZorvaneImpl.h"

class ViewerTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        Application->Initialize();
        CoSetWatch(&Watch);
        static const char* const argv[] = {ZORVANE_PROGRAM};
        ComServer = new TComServer(1, argv);
        ComServer->SetServerFileName(ZORVANE_PROGRAM);
        ComServer->MessageBox = [this](const AnsiString& text, const AnsiString& caption, unsigned type) {
            Boxes.push_back({text, caption, type});
            return BoxAnswer;
        };
        ZorvaneImplInitialization();
        Form = NewForm<TForm_Main>(nullptr);
    }
    void TearDown() override
    {
        TComponent::Free(Form);
        ZorvaneImplFinalization();
        delete ComServer;
        ComServer = nullptr;
        ComTest::TearDown();
        CoSetWatch(nullptr);
    }
    ComPtr<IZorvane> Create()
    {
        if (!Served) {
            EXPECT_TRUE(ComServer->Initialize());
            Served = true;
        }
        ComPtr<IZorvane> z;
        EXPECT_EQ(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_LOCAL_SERVER, IID_IZorvane, z.OutVoid()), S_OK);
        return z;
    }
    struct Box {
        AnsiString Text, Caption;
        unsigned Type;
    };
    std::vector<Box> Boxes;
    int BoxAnswer = 6;   // Yes
    TSocketWatch Watch;
    TForm_Main* Form = nullptr;
    bool Served = false;
};

// The eight values of one message, as BSTRs that free themselves.
struct TTraceArgs {
    explicit TTraceArgs(const WideString& message, int32_t type = 1, double when = 45000.5)
        : Type(type), When(when)
    {
        Texts = {SysAllocWide(u"TForm1"), SysAllocWide(message), SysAllocWide(u"Group A"), SysAllocWide(u"HOST"),
                 SysAllocWide(u"UniqueStr_7"), SysAllocWide(u"/src/Unit1.pas")};
    }
    ~TTraceArgs()
    {
        for (BSTR s : Texts) SysFreeString(s);
    }
    HRESULT SendTo(IZorvane* z) const
    {
        return z->AddTrace(Texts[0], Texts[1], Type, Texts[2], Texts[3], Texts[4], Texts[5], When);
    }
    std::vector<BSTR> Texts;
    int32_t Type;
    double When;
};
