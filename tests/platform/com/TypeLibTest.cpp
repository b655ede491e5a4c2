// Type library description, binary form, program resources and Invoke through type information.

#include "Resource.h"
#include "ScratchFolder.h"
#include "TestCalc.h"
#include "TypeLib.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Shared by every test below: one library holding, in this order, a dual interface with two
// methods, a coclass that implements it as its default, and an enum whose two constants are
// written in decimal and in hex. Only Record names a calling convention.
const char* const Description = R"(# a test library
library TestLib {5A1E0C10-3B7D-4E21-9C4F-216B0D3A7710}
  version 2.3
  lcid 0x0409
  helpstring "Test Library"
interface ITestCalc {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}
  version 1.0
  flags dual oleautomation
  base IDispatch {00020400-0000-0000-C000-000000000046}
  method Record id 5 stdcall
    param Text BSTR in
    param Number I4 in
    param Value R8 in
  method Fail id 6
    param Message BSTR in
coclass TestCalc {5A1E0C11-3B7D-4E21-9C4F-216B0D3A7710}
  flags cancreate
  implements ITestCalc default
enum Colours {5A1E0C13-3B7D-4E21-9C4F-216B0D3A7710}
  const clRed -1
  const clBlue 0x10
)";

TEST(TypeLibDescription, ParsesAndSurvivesTheBinaryForm)
{
    // Parse, write and read back in one chain, so each field checked below must survive the binary
    // form as well as the parser.
    TTypeLibData lib = ReadTypeLibBinary(WriteTypeLibBinary(ParseTypeLibDescription(Description)));
    EXPECT_EQ(lib.Name, "TestLib");
    EXPECT_EQ(lib.Major, 2);
    EXPECT_EQ(lib.Minor, 3);
    EXPECT_EQ(lib.Lcid, 0x409u);
    EXPECT_EQ(lib.HelpString, "Test Library");
    ASSERT_EQ(lib.Types.size(), 3u);
    // Types keep the order of the description: interface, coclass, enum.
    const TTlbType& intf = lib.Types[0];
    EXPECT_EQ(intf.Guid, IID_ITestCalc);
    EXPECT_EQ(intf.Flags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
    ASSERT_EQ(intf.Funcs.size(), 2u);
    // Slots come after IDispatch's seven vtable entries (three of IUnknown, four of IDispatch), so
    // Record lands in 7 and Fail in 8, in declaration order; the ids 5 and 6 do not change them.
    EXPECT_EQ(intf.Funcs[0].Slot, 7);
    EXPECT_EQ(intf.Funcs[1].Slot, 8);
    EXPECT_EQ(intf.Funcs[0].Params[2].Name, "Value");
    EXPECT_EQ(intf.Funcs[0].Params[2].Vt, VT_R8);
    EXPECT_EQ(lib.Types[1].Impls[0].Flags, IMPLTYPEFLAG_FDEFAULT);
    // -1 keeps its sign and 0x10 reads as hexadecimal, giving 16.
    EXPECT_EQ(lib.Types[2].Consts[0].Value, -1);
    EXPECT_EQ(lib.Types[2].Consts[1].Value, 16);
}

TEST(TypeLibDescription, MistakesNameTheirLine)
{
    struct Case {
        const char* Text;
        const char* Message;
    };
    const Case cases[] = {
        {"interface I {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}", "Line 1: a type before the library statement"},
        {"library L {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}\n  version one", "Line 2: 'one' is not a version"},
        {"library L nonsense", "Line 1: 'nonsense' is not a GUID"},
        {"library L {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}\ninterface I {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7711}\n"
         "  method M id 1\n    param P money in",
         "Line 4: unknown type 'money'"},
        {"library L {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}\n  helpstring \"open", "Line 2: unclosed quote"},
        {"library L {5A1E0C12-3B7D-4E21-9C4F-216B0D3A7710}\n  const x 1", "Line 2: 'const' outside a type"},
        {"# nothing", "Line 1: no library statement"},
    };
    for (const auto& c : cases) {
        try {
            ParseTypeLibDescription(c.Text);
            // ADD_FAILURE rather than FAIL, so one accepted text does not stop the remaining
            // cases.
            ADD_FAILURE() << c.Text;
        } catch (const ETypeLibError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(TypeLibBinary, ADamagedLibraryIsRefused)
{
    std::string good = WriteTypeLibBinary(ParseTypeLibDescription(Description));
    // n runs from 0 to one byte short of the whole, so every truncation, the empty string
    // included, must be refused.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(ReadTypeLibBinary(good.substr(0, n)), ETypeLibError) << n;
    // One trailing byte is refused too, so the data must end exactly where the library does.
    EXPECT_THROW(ReadTypeLibBinary(good + "x"), ETypeLibError);
    std::string bad = good;
    // Changing only the first byte must also be refused.
    bad[0] = 'X';
    EXPECT_THROW(ReadTypeLibBinary(bad), ETypeLibError);
}

TEST(ProgramResource, IsAppendedReplacedAndReadBack)
{
    ScratchFolder scratch;
    std::string program = scratch.Path("program");
    // Work on a copy, so the shared test server program is not changed.
    std::filesystem::copy_file(TEST_SERVER, program);
    std::string original;
    {
        std::ifstream in(program, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string tlb = WriteTypeLibBinary(ParseTypeLibDescription(Description));
    // A placeholder that the next write, under the same type and id, must replace.
    WriteResource(program, "TYPELIB", 1, "first");
    WriteResource(program, "typelib", 1, tlb);   // the same resource: the type is upper-cased
    WriteResource(program, "OTHER", 2, "other");
    std::string data;
    // Reading back gives the library and not "first", so the second write replaced the resource
    // rather than adding a second one.
    ASSERT_TRUE(ReadResource(program, "TYPELIB", 1, data));
    EXPECT_EQ(data, tlb);
    // The id is part of the key: TYPELIB with id 2 was never written.
    EXPECT_FALSE(ReadResource(program, "TYPELIB", 2, data));
    std::string now;
    {
        std::ifstream in(program, std::ios::binary);
        now.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Resources go after the program: its original bytes stay as they were at the start of the
    // file.
    EXPECT_EQ(now.substr(0, original.size()), original);
    // Rewriting the file keeps the owner's execute permission, so the program can still run.
    EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    ComPtr<ITypeLib> lib;
    // LoadTypeLib accepts the program file and finds the library in its TYPELIB resource; the
    // count 3 matches the description's types.
    ASSERT_EQ(LoadTypeLib(AnsiToWide(program).c_str(), lib.Out()), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), 3u);
    std::string plain = scratch.Path("plain.tlb");
    std::ofstream(plain, std::ios::binary) << tlb;
    // A plain file holding only the binary form loads as well.
    EXPECT_EQ(LoadTypeLib(AnsiToWide(plain).c_str(), lib.Out()), S_OK);
    // The server program that this test gave no resource, and a path that does not exist, both
    // give TYPE_E_CANTLOADLIBRARY.
    EXPECT_EQ(LoadTypeLib(AnsiToWide(std::string(TEST_SERVER)).c_str(), lib.Out()), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(LoadTypeLib(u"/nonexistent.tlb", lib.Out()), TYPE_E_CANTLOADLIBRARY);
}
TEST(ProgramResource, ADamagedBlockIsRefusedByReadingAndWriting)
{
    // Raw fields in the host's byte order, for laying out directories by hand.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [](uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const std::string program = "program";
    // Directories of a block that starts right after the program.
    const struct {
        const char* What;
        std::string Directory;
    } cases[] = {
        {"an announced entry is missing", u32(1)},
        {"an entry ends inside its name", u32(1) + u32(7) + "TYPE"},
        {"a resource reaches into the directory", u32(1) + u32(7) + "TYPELIB" + u32(1) + u64(0) + u64(8)},
    };
    ScratchFolder scratch;
    std::string file = scratch.Path("damaged");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case rewrites the whole file: the 7 program bytes, the directory, then the block's
        // start offset (7) and the closing 8-byte marker.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << program + c.Directory + u64(program.size()) + "ZRVRSRC1";
        std::string data;
        // A damaged block reads as no resource instead of throwing, while writing into the same
        // file raises EInOutError.
        EXPECT_FALSE(ReadResource(file, "TYPELIB", 1, data));
        EXPECT_THROW(WriteResource(file, "TYPELIB", 1, "new"), EInOutError);
    }
}

// A local object whose calls the type information drives.
class TLocalCalc final : public TSimpleUnknown<ITestCalc> {
public:
    // The IDispatch members are stubs: the type information's Invoke calls the vtable slots of
    // Record and Fail directly.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Record(BSTR text, int32_t number, double value) override
    {
        // Each call is kept as text|number|value, the value with std::to_string's six decimals,
        // e.g. ("a", 1, 0.5) gives "a|1|0.500000".
        Calls.push_back(WideToAnsi(BSTRToWide(text)) + "|" + IntToStr(number) + "|" + std::to_string(value));
        return S_OK;
    }
    HRESULT Fail(BSTR message) override
    {
        TErrorInfoData d;
        d.Source = u"Local";
        d.Description = BSTRToWide(message);
        // The error info set here is what Invoke copies into EXCEPINFO when E_FAIL comes back, as
        // AFailedMethodBecomesAnExceptionWithItsTexts checks.
        SetErrorInfoData(d);
        return E_FAIL;
    }
    // The description declares neither of these, so no member id reaches them through the type
    // information.
    HRESULT WaitNested() override { return S_OK; }
    HRESULT Quit() override { return S_OK; }
    std::vector<std::string> Calls;

protected:
    bool Answers(REFIID iid) const override { return iid == IID_ITestCalc || iid == IID_IDispatch; }
};

class TypeInfoInvoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library is built in memory from the description; no file is involved.
        ComPtr<ITypeLib> lib(CreateTypeLib(ParseTypeLibDescription(Description)), false);
        ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ITestCalc, Info.Out()), S_OK);
    }
    // Arguments in declaration order; sent last first as automation does.
    HRESULT Call(MEMBERID id, std::vector<TVariant> args)
    {
        // DISPPARAMS holds arguments last first: {text, number, value} is passed as {value,
        // number, text}.
        std::reverse(args.begin(), args.end());
        DISPPARAMS p{args.data(), nullptr, UINT(args.size()), 0};
        // Cleared before each call so texts from an earlier call do not remain in Excep.
        ClearExcepInfo(&Excep);
        // 99 is no argument position here, so a test can tell whether Invoke set ArgErr.
        ArgErr = 99;
        // The object goes in as ITestCalc*, the interface whose slots the type information
        // describes.
        return Info->Invoke(static_cast<ITestCalc*>(Calc.Get()), id, DISPATCH_METHOD, &p, nullptr, &Excep, &ArgErr);
    }
    void TearDown() override { ClearExcepInfo(&Excep); }
    ComPtr<ITypeInfo> Info;
    ComPtr<TLocalCalc> Calc{new TLocalCalc, false};
    EXCEPINFO Excep{};
    UINT ArgErr = 0;
};

TEST_F(TypeInfoInvoke, ArgumentsAreConvertedToTheDeclaredTypes)
{
    // Arguments already of the declared types pass through unchanged.
    EXPECT_EQ(Call(5, {TVariant::Str(u"a"), TVariant::I4(1), TVariant::R8(0.5)}), S_OK);
    // Each argument is converted to its declared type: 42 becomes the text "42", 2.5 arrives as 2
    // and the text "1.25" as 1.25.
    EXPECT_EQ(Call(5, {TVariant::I4(42), TVariant::R8(2.5), TVariant::Str(u"1.25")}), S_OK);
    // Text with a leading space converts to 7, and the integer 3 arrives as 3.0.
    EXPECT_EQ(Call(5, {TVariant::Str(u"b"), TVariant::Str(u" 7"), TVariant::I4(3)}), S_OK);
    EXPECT_EQ(Calc->Calls, (std::vector<std::string>{"a|1|0.500000", "42|2|1.250000", "b|7|3.000000"}));
}

TEST_F(TypeInfoInvoke, CallsThatDoNotFitAreRefusedBeforeTheMethodRuns)
{
    // Two arguments for three parameters.
    EXPECT_EQ(Call(5, {TVariant::Str(u"a"), TVariant::I4(1)}), DISP_E_BADPARAMCOUNT);
    // No method has id 9.
    EXPECT_EQ(Call(9, {}), DISP_E_MEMBERNOTFOUND);
    // The text 'x' does not convert to I4.
    EXPECT_EQ(Call(5, {TVariant::Str(u"a"), TVariant::Str(u"x"), TVariant::R8(1)}), DISP_E_TYPEMISMATCH);
    // Reversed, the arguments sit as {1, "x", "a"}, so the bad one is at index 1.
    EXPECT_EQ(ArgErr, 1u);   // counted as the caller passed them, last first
    // 1e12 is outside the range of I4.
    EXPECT_EQ(Call(5, {TVariant::Str(u"a"), TVariant::R8(1e12), TVariant::R8(1)}), DISP_E_OVERFLOW);
    TVariant arg = TVariant::Str(u"m");
    DISPID named = 0;
    // One argument passed by name with DISPID 0; the null EXCEPINFO and ArgErr in this call are
    // accepted.
    DISPPARAMS p{&arg, &named, 1, 1};
    EXPECT_EQ(Info->Invoke(static_cast<ITestCalc*>(Calc.Get()), 6, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // Every refusal came before the method ran: Record never logged a call.
    EXPECT_TRUE(Calc->Calls.empty());
}

TEST_F(TypeInfoInvoke, AFailedMethodBecomesAnExceptionWithItsTexts)
{
    EXPECT_EQ(Call(6, {TVariant::Str(u"went wrong")}), DISP_E_EXCEPTION);
    // scode keeps the method's own HRESULT, and both texts come from the error info that Fail set.
    EXPECT_EQ(Excep.scode, E_FAIL);
    EXPECT_EQ(BSTRToWide(Excep.bstrSource), u"Local");
    EXPECT_EQ(BSTRToWide(Excep.bstrDescription), u"went wrong");
}

TEST_F(TypeInfoInvoke, NamesMapToIdsInAnyCase)
{
    OLECHAR method[] = u"RECORD", param[] = u"value", unknown[] = u"Nope";
    OLECHAR* names[] = {method, param};
    MEMBERID ids[2];
    // The first name is looked up as a method and the rest as its parameters; 'RECORD' and 'value'
    // match whatever their case.
    EXPECT_EQ(Info->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 5);
    // A parameter's id is its 0-based position: Value is Record's third parameter, so 2.
    EXPECT_EQ(ids[1], 2);
    names[1] = unknown;
    EXPECT_EQ(Info->GetIDsOfNames(names, 2, ids), DISP_E_UNKNOWNNAME);
    // The unknown parameter name gets DISPID_UNKNOWN while the call as a whole fails.
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    names[0] = unknown;
    // An unknown method name fails too.
    EXPECT_EQ(Info->GetIDsOfNames(names, 1, ids), DISP_E_UNKNOWNNAME);
}

} // namespace
