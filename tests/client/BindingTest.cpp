// The binding ZorvaneX_TLB in this process: what its creators and the checked call raise, which
// AddDebug swallows; and the C++ face of AddDebug giving way to a failing sender.

#include "ClientFixture.h"

#include "ZorvLink.h"

TEST_F(ClientTest, TheCreatorsRaiseTheClassLibrarysErrors)
{
    // Not registered: the system's error for the code.
    try {
        CoZorvane::Create();
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    }
    // No shared key on this computer: no remote activation.
    WriteRemoteSettings(1, "");
    try {
        CoZorvane::CreateRemote("127.0.0.2");
        FAIL() << "no exception";
    } catch (const EOleSysError&) {
        FAIL() << "a system error instead of the missing remote activation";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DCOM not installed");
    }
}

TEST_F(ClientTest, AFailedAddTraceRaisesTheViewersErrorInformation)
{
    RegisterViewer("--fail");
    ComPtr<IZorvane> zorvane = CoZorvane::Create();
    BSTR empty = SysAllocWide(u"");
    HRESULT hr = zorvane->AddTrace(empty, empty, 1, empty, empty, empty, empty, 45000.5);
    SysFreeString(empty);
    try {
        SafeCallCheck(hr);
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
        EXPECT_EQ(e.Message(), "Refused");
        EXPECT_EQ(e.Source(), "ZorvaneX.Zorvane");
    }
}

struct TThrowingSender {
    std::string ClassName() const { throw std::runtime_error("no name"); }
};

TEST_F(ClientTest, ASenderWhoseNameFailsIsTracedNoFurther)
{
    RegisterViewer();
    TThrowingSender sender;
    // AddDebug is noexcept: an escaping exception would end the program here.
    AddDebug(&sender, "lost", mtInfo, "", "", "", "");
    AddDebug(nullptr, "kept", mtInfo, "", "", "", "");
    ASSERT_TRUE(WaitForLog("trace|", 1));
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].MessageStr, "kept");
}
