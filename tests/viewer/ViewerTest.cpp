// The automation class and the main window's intake in one process.

#include "DateTime.h"
#include "ViewerFixture.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>

// Used by posix_spawn in the modal-box test so the client inherits this environment.
extern char** environ;

namespace {

TEST_F(ViewerTest, MessagesAreStoredAndNumberedInArrivalOrder)
{
    // Fixed date and time formats make the stored texts predictable; they are reset right after
    // sending, so the stored texts must have been fixed on arrival.
    TFormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    SetFormatSettings(fs);
    ComPtr<IZorvane> z = Create();
    for (const auto* text : {u"first", u"zweite Nachricht ü", u"third"}) EXPECT_EQ(TTraceArgs(text, 7).SendTo(z.Get()), S_OK);
    ResetFormatSettings();
    ASSERT_EQ(Form->TraceList.Count(), 3);
    const TTraceInfo* t = Form->Traces(1);
    EXPECT_EQ(t->ClassName, "TForm1");
    EXPECT_EQ(t->MessageStr, "zweite Nachricht ü");
    EXPECT_EQ(t->MessageType, 7);
    EXPECT_EQ(t->MessageGroup, "Group A");
    EXPECT_EQ(t->ComputerName, "HOST");
    EXPECT_EQ(t->MessageID, "UniqueStr_7");
    EXPECT_EQ(t->UnitFileName, "/src/Unit1.pas");
    EXPECT_EQ(t->MessageDate, "15/03/2023");
    EXPECT_EQ(t->MessageTime, "12:00:00");
    // TraceID counts from 0 in arrival order.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Form->Traces(i)->TraceID, i);
    EXPECT_EQ(Form->StatusBar_Main->Panels(0)->Text(), "Idle");

    // Clearing empties the store; numbering goes on.
    Form->ClearMessages1Click(Form->ClearMessages1);
    EXPECT_EQ(Form->TraceList.Count(), 0);
    EXPECT_EQ(TTraceArgs(u"after clear").SendTo(z.Get()), S_OK);
    // Numbering does not restart: three messages and a clear are followed by ID 3.
    EXPECT_EQ(Form->Traces(0)->TraceID, 3);
}

// A client without C++ calls the eighth entry of the table with the object first.
TEST_F(ViewerTest, AddTraceIsTheEighthEntryOfTheVirtualTable)
{
    ComPtr<IZorvane> z = Create();
    using AddTraceFn = HRESULT (*)(IZorvane*, BSTR, BSTR, int32_t, BSTR, BSTR, BSTR, BSTR, double);
    // The first word of a COM object points to its vtable; index 7 follows IUnknown's three
    // entries and IDispatch's four.
    auto** vtable = *reinterpret_cast<void***>(z.Get());
    TTraceArgs a(u"through slot 7", 3);
    // The object comes first, then the eight arguments in declared order.
    EXPECT_EQ(reinterpret_cast<AddTraceFn>(vtable[7])(z.Get(), a.Texts[0], a.Texts[1], 3, a.Texts[2], a.Texts[3],
                                                       a.Texts[4], a.Texts[5], a.When),
              S_OK);
    ASSERT_EQ(Form->TraceList.Count(), 1);
    EXPECT_EQ(Form->Traces(0)->MessageStr, "through slot 7");
}

TEST_F(ViewerTest, ADateTimeThatIsNoDateIsStoredWithEmptyTexts)
{
    ComPtr<IZorvane> z = Create();
    // NaN, both infinities and values far outside a usable date; each call still succeeds.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e7, 3e6};
    for (double v : values) EXPECT_EQ(TTraceArgs(u"odd time", 0, v).SendTo(z.Get()), S_OK) << v;
    ASSERT_EQ(Form->TraceList.Count(), int(std::size(values)));
    for (int i = 0; i < Form->TraceList.Count(); ++i) {
        EXPECT_EQ(Form->Traces(i)->MessageDate, "") << values[i];
        EXPECT_EQ(Form->Traces(i)->MessageTime, "") << values[i];
    }
}

TEST_F(ViewerTest, NumberingGoesOnPastTheLargest32BitNumber)
{
    ComPtr<IZorvane> z = Create();
    // Starting at 2147483646 gives 2147483646, 2147483647, then 2147483648, so the counter must go
    // past the 32-bit maximum without wrapping to a negative number.
    Form->NextTraceID = 2147483646;
    for (const auto* text : {u"one", u"two", u"three"}) EXPECT_EQ(TTraceArgs(text).SendTo(z.Get()), S_OK);
    ASSERT_EQ(Form->TraceList.Count(), 3);
    EXPECT_EQ(IntToStr(Form->Traces(0)->TraceID), "2147483646");
    EXPECT_EQ(IntToStr(Form->Traces(1)->TraceID), "2147483647");
    EXPECT_EQ(IntToStr(Form->Traces(2)->TraceID), "2147483648");
    EXPECT_EQ(Form->StatusBar_Main->Panels(0)->Text(), "Idle");
}

TEST_F(ViewerTest, AnExceptionBecomesItsResultCode)
{
    struct Case {
        const char* Name;
        std::function<void()> Body;
        HRESULT Expected;
    };
    // An EOleSysError passes its code through only when it is a failure code, so S_FALSE becomes
    // E_UNEXPECTED; any other exception also gives E_UNEXPECTED, and no exception gives S_OK.
    const Case cases[] = {
        {"plain exception", [] { throw Exception("plain"); }, E_UNEXPECTED},
        {"system error", [] { throw EOleSysError("denied", E_ACCESSDENIED); }, E_ACCESSDENIED},
        {"system error with a success code", [] { throw EOleSysError("odd", S_FALSE); }, E_UNEXPECTED},
        {"run-time error", [] { RaiseIntOverflow(); }, E_UNEXPECTED},
        {"nothing raised", [] {}, S_OK},
    };
    TZorvane* z = new TZorvane;
    // One reference holds the directly made object across all calls; ObjRelease drops it at the
    // end.
    z->ObjAddRef();
    for (const auto& c : cases) EXPECT_EQ(z->SafeCall(c.Body), c.Expected) << c.Name;
    z->ObjRelease();
}

TEST_F(ViewerTest, IDispatchIsAnsweredFromTheTypeLibrary)
{
    ComPtr<IZorvane> z = Create();
    UINT count = 0;
    EXPECT_EQ(z->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(z->GetTypeInfo(1, 0, info.Out()), DISP_E_BADINDEX);
    ASSERT_EQ(z->GetTypeInfo(0, 0, info.Out()), S_OK);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, IID_IZorvane);
    // Eight entries of 4 bytes each: 3 from IUnknown, 4 from IDispatch and AddTrace.
    EXPECT_EQ(attr->cbSizeVft, 8 * 4);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    // 28 = 7 × 4, the same slot 7 that the vtable test calls.
    EXPECT_EQ(f->oVft, 28);
    EXPECT_EQ(f->cParams, 8);

    OLECHAR name[] = u"addtrace";
    OLECHAR* names[] = {name};
    DISPID id = 0;
    // The lower-case name is still found, so the name look-up ignores case; AddTrace has DISPID 1.
    ASSERT_EQ(z->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);

    // DISPPARAMS lists arguments last first: the date 45000.5 at index 0, the class name "TC" at
    // 7, so index 5 is MessageType.
    std::vector<TVariant> args = {TVariant::R8(45000.5), TVariant::Str(u"u.pas"), TVariant::Str(u"id"),
                                  TVariant::Str(u"pc"),   TVariant::Str(u"g"),    TVariant::I4(2),
                                  TVariant::Str(u"late bound"), TVariant::Str(u"TC")};
    DISPPARAMS params{args.data(), nullptr, 8, 0};
    EXCEPINFO excep{};
    UINT argErr = 99;
    EXPECT_EQ(z->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), S_OK);
    ASSERT_EQ(Form->TraceList.Count(), 1);
    EXPECT_EQ(Form->Traces(0)->MessageStr, "late bound");
    EXPECT_EQ(Form->Traces(0)->MessageType, 2);

    params.cArgs = 7;
    // Seven arguments where eight are declared.
    EXPECT_EQ(z->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), DISP_E_BADPARAMCOUNT);
    params.cArgs = 8;
    args[5] = TVariant::Str(u"two");   // MessageType
    EXPECT_EQ(z->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), DISP_E_TYPEMISMATCH);
    // argErr gives the index in that reversed array, 5 for MessageType.
    EXPECT_EQ(argErr, 5u);
    args[5] = TVariant::I4(2);
    // DISPID 2 names no member.
    EXPECT_EQ(z->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), DISP_E_MEMBERNOTFOUND);

    delete Form;
    Form = nullptr;
    // With the main window gone the call fails with DISP_E_EXCEPTION, and EXCEPINFO carries the
    // server-stopping code, the ProgID as source and a description; ClearExcepInfo frees its
    // strings.
    EXPECT_EQ(z->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, CO_E_SERVER_STOPPING);
    EXPECT_EQ(BSTRToWide(excep.bstrSource), u"ZorvaneX.Zorvane");
    EXPECT_EQ(BSTRToWide(excep.bstrDescription), u"The main window is closed");
    ClearExcepInfo(&excep);
}

TEST_F(ViewerTest, CallsAfterTheMainWindowIsGoneGetAnErrorResult)
{
    ComPtr<IZorvane> z = Create();
    delete Form;
    Form = nullptr;
    // Deleting the form also clears Form_Main.
    EXPECT_EQ(Form_Main, nullptr);
    // An early-bound call returns the code directly and leaves the same description in the
    // thread's error info.
    EXPECT_EQ(TTraceArgs(u"too late").SendTo(z.Get()), CO_E_SERVER_STOPPING);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Out()), S_OK);
    EXPECT_EQ(ReadErrorInfo(info.Get()).Description, u"The main window is closed");
}

TEST_F(ViewerTest, AnObjectThatCannotBeBuiltShowsZAVErrorAndAnswersUnexpected)
{
    // The object constructor throws, so CreateInstance meets an exception.
    auto* failing = new TAutoObjectFactory(
        ComServer, []() -> TComObject* { throw Exception("Out of handles"); }, CLASS_Zorvane, ciMultiInstance,
        "TZorvane");
    ComPtr<IUnknown> object;
    // CreateInstance catches it, leaves the out pointer null, returns E_UNEXPECTED and shows one
    // error box whose text ends with a period after the message.
    EXPECT_EQ(failing->CreateInstance(nullptr, IID_IZorvane, object.OutVoid()), E_UNEXPECTED);
    EXPECT_FALSE(object);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, "ZAV Error");
    EXPECT_EQ(Boxes[0].Text, "Out of handles.");
    EXPECT_EQ(Boxes[0].Type & MB_ICONERROR, MB_ICONERROR);
    failing->Release();
}

TEST_F(ViewerTest, TheFactoryTakesNamesAndInterfaceFromTheTypeLibrary)
{
    auto* f = new TAutoObjectFactory(ComServer, [] { return new TZorvane; }, CLASS_Zorvane, ciMultiInstance, "TZorvane");
    EXPECT_EQ(f->ClassName(), "Zorvane");
    EXPECT_EQ(f->Description(), "ZorvaneObject");
    EXPECT_EQ(f->ProgID(), "ZorvaneX.Zorvane");
    EXPECT_EQ(f->ErrorIID(), IID_IZorvane);
    f->Release();
    // A CLSID the type library does not describe; building its factory must throw EOleSysError
    // naming the class.
    const CLSID unknown = StringToGUID("{00000000-1111-2222-3333-444444444444}");
    try {
        TAutoObjectFactory missing(ComServer, [] { return new TZorvane; }, unknown, ciMultiInstance, "TOther");
        FAIL() << "a class the library does not describe";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), "Type information missing for class TOther");
    }
}

TEST_F(ViewerTest, TheTerminationCheckAsksOnlyAServerStartedByAutomationWithObjects)
{
    struct Case {
        const char* Switch;
        bool CreateObject;
        int Answer;
        bool CanEnd;
        bool Asked;
    };
    // Only an -Embedding start that still counts an object asks, and the answer decides;
    // /automation without objects and an unknown switch with one both end without a box.
    const Case cases[] = {
        {"-Embedding", true, IDNO, false, true}, {"-Embedding", true, IDYES, true, true},
        {"/automation", false, IDNO, true, false}, {"-x", true, IDNO, true, false},
    };
    for (const auto& c : cases) {
        const char* const argv[] = {"zorvane", c.Switch};
        TComServer server(2, argv);
        // Borrowing the fixture's MessageBox lets Boxes record each box and BoxAnswer answer it.
        server.MessageBox = ComServer->MessageBox;
        if (c.CreateObject) server.CountObject();
        Boxes.clear();
        BoxAnswer = c.Answer;
        EXPECT_EQ(server.CanTerminate(), c.CanEnd) << c.Switch;
        ASSERT_EQ(Boxes.size(), c.Asked ? 1u : 0u) << c.Switch;
        if (!c.Asked) continue;
        EXPECT_EQ(Boxes[0].Caption, "Automation Warning");
        EXPECT_EQ(Boxes[0].Type, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL));
        EXPECT_NE(Boxes[0].Text.find("(s) to fail.\r\n\r\nAre you sure you want to close this application?"),
                  AnsiString::npos);
    }
}

TEST_F(ViewerTest, ClosingTheMainWindowAsksTheServerAfterTheWindowsOwnQuestion)
{
    const char* const argv[] = {"zorvane", "-Embedding"};
    // The automation server with one object stands in for ComServer until the end of the test.
    TComServer* standalone = ComServer;
    TComServer automation(2, argv);
    automation.MessageBox = standalone->MessageBox;
    automation.CountObject();
    ComServer = &automation;
    bool windowAsked = false;
    Form->OnCloseQuery = [&](TObject*, bool&) { windowAsked = true; };
    // AddTerminationCheck wraps OnCloseQuery: the window's own handler runs first, then the server
    // asks only if closing is still allowed.
    AddTerminationCheck(Form);
    // IDNO keeps the window and IDYES lets it close; each pass shows one box, two in all.
    for (int answer : {IDNO, IDYES}) {
        BoxAnswer = answer;
        bool canClose = true;
        Form->OnCloseQuery(Form, canClose);
        EXPECT_EQ(canClose, answer == IDYES);
    }
    EXPECT_TRUE(windowAsked);
    EXPECT_EQ(Boxes.size(), 2u);
    // A window that refuses by itself asks nothing more.
    Form->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    // With a handler that refuses, no box follows and the count stays at 2.
    AddTerminationCheck(Form);
    bool canClose = true;
    Form->OnCloseQuery(Form, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(Boxes.size(), 2u);
    ComServer = standalone;
}

TEST_F(ViewerTest, AStartThatCannotServeSaysWhy)
{
    std::string open = Scratch.Path("open-run");
    std::filesystem::create_directories(open);
    // perms::all lets every user write the folder, which ZORVANE_RUNTIME_DIR then names.
    std::filesystem::permissions(open, std::filesystem::perms::all);
    setenv("ZORVANE_RUNTIME_DIR", open.c_str(), 1);
    try {
        // Initialize must refuse with E_ACCESSDENIED and name the folder.
        ComServer->Initialize();
        ADD_FAILURE() << "served from a folder others can write";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
        EXPECT_EQ(e.Message(), "The runtime folder " + open + " is not private to this user");
    }
}

TEST(ComServerSwitches, StartModeFromTheCommandLine)
{
    struct Case {
        std::vector<const char*> Args;
        TStartMode Expected;
    };
    // Switches start with - or / and ignore case; a bare word, a double dash and a lone "-" leave
    // standalone; with two switches these cases expect the later one's mode.
    const Case cases[] = {
        {{"zorvane"}, smStandalone},
        {{"zorvane", "-Embedding"}, smAutomation},
        {{"zorvane", "/AUTOMATION"}, smAutomation},
        {{"zorvane", "/regserver"}, smRegServer},
        {{"zorvane", "-RegServer"}, smRegServer},
        {{"zorvane", "-UNREGSERVER"}, smUnregServer},
        {{"zorvane", "regserver"}, smStandalone},
        {{"zorvane", "--regserver"}, smStandalone},
        {{"zorvane", "/regserver", "-embedding"}, smAutomation},
        {{"zorvane", "/unregserver", "/regserver"}, smRegServer},
        {{"zorvane", "file.pas", "-"}, smStandalone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TComServer::StartModeOf(int(c.Args.size()), c.Args.data()), c.Expected) << c.Args.back();
}

TEST_F(ViewerTest, ACallIsServedWhileAModalBoxIsOpen)
{
    Create();
    int countInsideBox = -1;
    // The script runs while the box below is open; setting w.Result closes it.
    TModalScriptScope script([&](TModalWindow& w) {
        pid_t pid;
        const char* argv[] = {TRACE_CLIENT, "while modal", nullptr};
        // A real client program sends its message while the box is up.
        ASSERT_EQ(posix_spawn(&pid, TRACE_CLIENT, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // Pumps up to 1000 × 5 ms, about 5 s, until the message is stored.
        for (int i = 0; i < 1000 && Form->TraceList.Count() == 0; ++i) {
            UiTest::Settle();   // what the box's own loop does while it waits
            ::usleep(5000);
        }
        countInsideBox = Form->TraceList.Count();
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        w.Result = IDOK;
    });
    MessageBoxA(0, "Waiting", "Information", MB_OK | MB_ICONINFORMATION);
    // One message was stored before the box closed, so the call was served inside the modal loop.
    EXPECT_EQ(countInsideBox, 1);
    EXPECT_EQ(Form->Traces(0)->MessageStr, "while modal");
}

} // namespace
