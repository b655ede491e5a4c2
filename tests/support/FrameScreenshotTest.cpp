// Builds a frame like the viewer's main window, renders it offscreen and saves it as a PNG, so
// that the layout can be looked at.

#include "ComCtrls.h"
#include "GroupPanelExp.h"
#include "Menus.h"
#include "PanelExpander.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Creates a panel owned by owner inside parent. The size goes to the width for left- or
// right-aligned panels and to the height for every other alignment; alClient panels are given 0
// and take their size from the layout.
TPanel* MakePanel(TComponent* owner, TWinControl* parent, TAlign align, int size, const AnsiString& caption)
{
    auto* p = new TPanel(owner);
    if (align == alLeft || align == alRight) p->SetWidth(size);
    else p->SetHeight(size);
    p->SetAlign(align);
    p->SetCaption(caption);
    p->SetParent(parent);
    return p;
}

// Appends to parent a menu item with the given caption and check mark, owned by owner.
TMenuItem* AddItem(TComponent* owner, TMenuItem* parent, const AnsiString& caption, bool checked = false)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->SetChecked(checked);
    parent->Add(item);
    return item;
}
}  // namespace

TEST(FrameScreenshot, PageControlPanelsSplitterStatusBarMenuAndFilters)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetCaption("Zorvane");
    form->SetBounds(0, 0, 845, 572);
    // The form is assembled between BeginLoading and EndLoading. The check boxes, the expansion,
    // the active page and the showing all come after EndLoading.
    form->BeginLoading();

    auto* menu = new TMainMenu(form.get());
    TMenuItem* file = AddItem(form.get(), menu->Items(), "&File");
    AddItem(form.get(), file, "&Code Examiner");
    AddItem(form.get(), file, "-");
    AddItem(form.get(), file, "&Close");
    TMenuItem* view = AddItem(form.get(), menu->Items(), "&View");
    AddItem(form.get(), view, "Message/Filter &Tree", true);
    AddItem(form.get(), menu->Items(), "&Message Options");
    AddItem(form.get(), menu->Items(), "&Help");
    form->SetMenu(menu);

    // The main panel fills the form, and its border of 4 keeps every child off the form's edges.
    TPanel* main = MakePanel(form.get(), form.get(), alClient, 0, "");
    main->SetBevelOuter(bvNone);
    main->SetBorderWidth(4);
    auto* status = new TStatusBar(form.get());
    status->SetParent(main);
    status->AddPanel()->SetText("Idle");
    // Spacers of 6 pixels above and 5 below sit inside the main panel, around the page control and
    // the client panel.
    MakePanel(form.get(), main, alTop, 6, "")->SetBevelOuter(bvNone);
    MakePanel(form.get(), main, alBottom, 5, "")->SetBevelOuter(bvNone);
    // The page control takes the left 193 pixels of the main panel. The splitter, the 60-pixel
    // right panel and the client panel are placed after it in the same parent.
    auto* pages = new TPageControl(form.get());
    pages->SetWidth(193);
    pages->SetAlign(alLeft);
    pages->SetMultiLine(true);
    pages->SetParent(main);
    auto* splitter = new TSplitter(form.get());
    splitter->SetWidth(6);
    splitter->SetParent(main);
    MakePanel(form.get(), main, alRight, 60, "Right");
    TPanel* client = MakePanel(form.get(), main, alClient, 0, "Click Right Mouse Button to Show a Window");
    client->SetBevelOuter(bvNone);
    // Messages starts 205 high. Dragging the horizontal splitter 30 pixels down makes it the 235
    // checked at the end.
    TPanel* messages = MakePanel(form.get(), client, alTop, 205, "Messages");
    auto* horizontal = new TSplitter(form.get());
    horizontal->SetAlign(alTop);
    horizontal->SetHeight(6);
    horizontal->SetParent(client);
    MakePanel(form.get(), client, alClient, 0, "Source");

    TTabSheet* sheets[4];
    const char* captions[] = {"Messages", "Filters", "User Key Marks", "Tracking"};
    for (int i = 0; i < 4; ++i) {
        sheets[i] = new TTabSheet(form.get());
        sheets[i]->SetCaption(captions[i]);
        sheets[i]->SetPageControl(pages);
    }
    // The holder fills the Filters sheet, sheets[1], which is the page made active further down.
    auto* holder = new TGroupPanelExp(form.get());
    holder->SetAlign(alClient);
    holder->SetBevelInner(bvLowered);
    holder->SetBevelOuter(bvLowered);
    holder->SetParent(sheets[1]);
    TPanelExpander* filters[4];
    const char* filterCaptions[] = {"Class", "Computer", "Group", "Message Type"};
    for (int i = 0; i < 4; ++i) {
        filters[i] = new TPanelExpander(form.get());
        filters[i]->SetParent(holder);
        filters[i]->SetAlign(alTop);
        filters[i]->SetCaption(filterCaptions[i]);
    }
    form->EndLoading();
    // Four check boxes go to Message Type (filters[3]) and two to Class (filters[0]). Both of
    // these are expanded; Computer and Group stay collapsed.
    for (const char* type : {"General", "Information", "Warning", "Error"}) filters[3]->AddCheckBox(10, type, type, true, false);
    for (const char* cls : {"TForm1", "TDataModule2"}) filters[0]->AddCheckBox(10, cls, cls, true, false);
    filters[0]->SetExpand(true);
    filters[3]->SetExpand(true);
    pages->SetActivePage(sheets[1]);
    form->Show();
    // A Relayout before the first render leaves the layout as it is. The render adopts the filter
    // panels into the holder's container, and the second Relayout then sizes them.
    holder->Relayout();
    UiTest::DragSplitter(horizontal, 0, 30);
    UiTest::Render(form.get());   // the holder's first paint adopts the filter panels
    holder->Relayout();
    QImage image = UiTest::Render(form.get());
    EXPECT_FALSE(holder->VertScrollBarVisible());

    EXPECT_EQ(messages->Height(), 235);
    EXPECT_EQ(filters[0]->Parent(), holder->Container());
    // Computer and Group stay collapsed at 25 pixels each. Message Type therefore starts 50 below
    // the end of the expanded Class panel.
    EXPECT_EQ(filters[3]->Top(), filters[0]->Height() + 50);
    EXPECT_FALSE(image.isNull());
    // ZORVANE_SCREENSHOT names the target file. Its folder is created first if it is missing.
    QFileInfo target(QString::fromUtf8(ZORVANE_SCREENSHOT));
    QDir().mkpath(target.absolutePath());
    ASSERT_TRUE(image.save(target.absoluteFilePath(), "PNG"));
}
