// Free Pascal programs built here with fpc against the unit ZorvLink, in both language modes,
// run against the stand-in viewer with and without the client library on the loader's path.

#include "ClientFixture.h"

#include "SysServices.h"
#include "ZorvLink.h"

class PascalTest : public ClientTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Compiles program in the mode under test; its path.
    std::string Compile(const std::string& program)
    {
        std::string out = Scratch.Path(std::string("fpc-") + GetParam());
        std::filesystem::create_directories(out);
        int rc = Run({FPC, std::string("-M") + GetParam(), "-Fu" PASCAL_UNIT_DIR, "-Fu" PASCAL_TEST_DIR, "-FE" + out,
                      "-FU" + out, "-v0", PASCAL_TEST_DIR "/" + program + ".pas"});
        EXPECT_EQ(rc, 0) << "fpc failed on " << program;
        return out + "/" + program;
    }
    static std::string WithLibrary() { return "LD_LIBRARY_PATH=" ZORVLINK_DIR; }
    static std::string WithoutLibrary() { return "LD_LIBRARY_PATH=/nonexistent"; }
};

TEST_P(PascalTest, SendsEveryTypeFromAnObjectAndFromNil)
{
    RegisterViewer();
    std::string program = Compile("TraceProgram");
    // Also exits non-zero when a call changed the program's floating-point traps.
    ASSERT_EQ(Run({program}, {WithLibrary()}), 0);
    auto traces = TracesOnceStored(5);
    struct Expected {
        const char* ClassName;
        const char* MessageStr;
        int MessageType;
    } expected[] = {
        {"TTraceSender", "general", mtGeneral},
        {"TTraceSender", "info", mtInfo},
        {"TTraceSender", "warning", mtWarning},
        {"TTraceSender", "error", mtError},
        {"", "from nil", 9},
    };
    ASSERT_EQ(traces.size(), std::size(expected));
    for (size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(expected[i].MessageStr);
        EXPECT_EQ(traces[i].ClassName, expected[i].ClassName);
        EXPECT_EQ(traces[i].MessageStr, expected[i].MessageStr);
        EXPECT_EQ(traces[i].MessageType, expected[i].MessageType);
        EXPECT_EQ(traces[i].MessageGroup, i < 4 ? "Pascal" : "");
        EXPECT_EQ(traces[i].MessageID, "UniqueStr_1" + std::to_string(i));
        EXPECT_EQ(traces[i].UnitFileName, "/src/TraceProgram.pas");
        EXPECT_EQ(traces[i].ComputerName, ComputerName());
    }
}

TEST_P(PascalTest, WithoutTheLibraryTheProgramRunsOnSilently)
{
    RegisterViewer();
    std::string program = Compile("TraceProgram");
    // The loader tells every search for the library: one for the program's five calls.
    std::string loaderLog = Scratch.Path("loader");
    ASSERT_EQ(Run({program}, {WithoutLibrary(), "LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + loaderLog}), 0);
    EXPECT_TRUE(Traces().empty());
    EXPECT_TRUE(ServerPids().empty());
    int searches = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Scratch.Path(""))) {
        if (entry.path().filename().string().rfind("loader", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            searches += line.find("find library=libzorvlink.so.1") != std::string::npos;
    }
    EXPECT_EQ(searches, 1);
}

// Units that use the message dialogs too, with the client unit named last (as the Code Examiner
// adds it) and first: the generated calls and the dialogs' own calls both compile and mean what
// they say.
TEST_P(PascalTest, InstrumentedUnitsUsingTheMessageDialogsCompileAndTrace)
{
    RegisterViewer();
    std::string program = Compile("ExaminedProgram");
    ASSERT_EQ(Run({program}, {WithLibrary()}), 0);
    auto traces = TracesOnceStored(6);
    ASSERT_EQ(traces.size(), 6u);
    for (int unit = 0; unit < 2; ++unit) {
        std::string name = unit == 0 ? "DialogsFirst" : "ZorvLinkFirst";
        SCOPED_TRACE(name);
        const TStoredTrace* t = &traces[size_t(unit) * 3];
        EXPECT_EQ(t[0].ClassName, "TForm" + name);
        EXPECT_EQ(t[0].MessageStr, "procedure TForm" + name + ".Button1Click(Sender: TObject);");
        EXPECT_EQ(t[0].MessageType, mtGeneral);
        EXPECT_EQ(t[0].MessageID, "UniqueStr_65735361");
        EXPECT_EQ(t[0].UnitFileName, "/src/Examined" + name + ".pas");
        EXPECT_EQ(t[1].MessageType, mtWarning);
        EXPECT_EQ(t[2].MessageStr, "30");
        EXPECT_EQ(t[2].MessageType, mtError);
        EXPECT_EQ(t[2].MessageID, "UniqueStr_65735375");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PascalTest, ::testing::Values("objfpc", "delphi"));
