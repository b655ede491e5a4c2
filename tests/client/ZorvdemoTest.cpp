// The example's window, clicked as a person would, tracing into the stand-in viewer.

#include "ClientFixture.h"

#include "UiTestSupport.h"
#include "Unit1.h"
#include "ZorvLink.h"

TEST_F(ClientTest, TheExampleReportsBothOutcomesOfTheConversion)
{
    RegisterViewer();
    Application->EnsureQt();
    TOwnedPtr<TForm1> form(NewForm<TForm1>(nullptr));
    form->Show();
    EXPECT_EQ(form->Edit1->Text(), "A");
    UiTest::Click(form->Button1);
    form->Edit1->SetText("42");
    UiTest::Click(form->Button1);

    auto traces = TracesOnceStored(2);
    ASSERT_EQ(traces.size(), 2u);
    struct Expected {
        const char* MessageStr;
        int MessageType;
        const char* MessageID;
    } expected[] = {
        {"Failed To Convert", mtError, "UniqueStr_65735375"},
        {"Conversion OK", mtInfo, "UniqueStr_65735361"},
    };
    for (size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(expected[i].MessageStr);
        EXPECT_EQ(traces[i].ClassName, "TForm1");
        EXPECT_EQ(traces[i].MessageStr, expected[i].MessageStr);
        EXPECT_EQ(traces[i].MessageType, expected[i].MessageType);
        EXPECT_EQ(traces[i].MessageGroup, "");
        EXPECT_EQ(traces[i].MessageID, expected[i].MessageID);
        EXPECT_EQ(traces[i].UnitFileName, UnitFileName);
    }
}

// Which Unit1.cpp the example names, for the program where it lies.
TEST(Zorvdemo, TheExampleNamesTheSourceThatLiesBesideTheRunningProgram)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    auto place = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    // Installed below a prefix of its own, the copy installed beside it.
    const fs::path installedProgram = fs::path(scratch.Path("home/.local/bin/zorvdemo"));
    const fs::path installedUnit = (installedProgram.parent_path() / ZORVDEMO_INSTALLED_UNIT).lexically_normal();
    place(installedProgram);
    place(installedUnit);
    EXPECT_EQ(ExampleUnitFile(installedProgram.string()), installedUnit.string());
    EXPECT_EQ(installedUnit.filename(), "Unit1.cpp");
    // Installed without its sources: still where the copy belongs, which the viewer then names.
    fs::remove(installedUnit);
    EXPECT_EQ(ExampleUnitFile(installedProgram.string()), installedUnit.string());
    // The program in the build folder: the clone's file, which holds both identifiers.
    const AnsiString built = ExampleUnitFile(ZORVDEMO_PROGRAM);
    EXPECT_TRUE(fs::path(built).is_absolute()) << built;
    EXPECT_TRUE(fs::equivalent(built, ZORVDEMO_SOURCE)) << built;
    std::ifstream in(built);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("UniqueStr_65735361"), std::string::npos);
    EXPECT_NE(text.find("UniqueStr_65735375"), std::string::npos);
}
