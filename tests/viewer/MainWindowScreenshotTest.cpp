// Pictures of the main window holding a few hundred messages of every type, one per page, saved
// under the build folder so that the window can be looked at.

#include "MainWindowFixture.h"

#include <QDir>

namespace {

TEST_F(MainWindowTest, ScreenshotOfEveryPage)
{
    const char16_t* classes[] = {u"TForm1", u"TDataModule2", u"TOrderList", u""};
    const char16_t* groups[] = {u"Startup", u"Database", u"", u"Printing"};
    const char16_t* computers[] = {u"BUILD-PC", u"office-7"};
    const char16_t* texts[] = {u"Conversion OK", u"Failed To Convert", u"Opening the orders table",
                               u"Printer not ready", u"Cache hit ratio 93%"};
    for (int i = 0; i < 300; ++i)
        Send({classes[i % 4], texts[i % 5], i % 4, groups[(i / 3) % 4], computers[(i / 7) % 2]});
    Form->PanelExpander_Class->SetExpand(true);
    Form->PanelExpander_MessType->SetExpand(true);

    QDir().mkpath(QString::fromUtf8(ZORVANE_SCREENSHOTS));
    struct Shot {
        TTabSheet* Page;
        const char* File;
    };
    const Shot shots[] = {{Form->TabSheet_Messages, "main-messages.png"},
                          {Form->TabSheet_Filters, "main-filters.png"},
                          {Form->TabSheet_UserKeyMarks, "main-user-key-marks.png"}};
    for (const Shot& shot : shots) {
        UiTest::SelectTab(Form->PageControl_Main, shot.Page);
        UiTest::Settle();
        UiTest::Render(Form);   // the filter holder's first paint takes its panels in
        UiTest::Settle();
        QImage image = UiTest::Render(Form);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/" + shot.File, "PNG")) << shot.File;
    }
    // The Tracking page needs Expert Mode.
    Form->ExpertMode1Click(Form->ExpertMode1);
    UiTest::Settle();
    EXPECT_TRUE(UiTest::Render(Form).save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/main-tracking.png", "PNG"));
}

}  // namespace
