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
        EXPECT_EQ(traces[i].UnitFileName, ZORVDEMO_UNIT_FILE);
    }
}

TEST(Zorvdemo, TheInstalledSourceHoldsBothIdentifiers)
{
    EXPECT_EQ(std::filesystem::path(ZORVDEMO_UNIT_FILE).filename(), "Unit1.cpp");
    std::ifstream in(ZORVDEMO_SOURCE);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("UniqueStr_65735361"), std::string::npos);
    EXPECT_NE(text.find("UniqueStr_65735375"), std::string::npos);
}
