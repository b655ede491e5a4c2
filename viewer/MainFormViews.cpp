// Pages, the three view commands, Expert Mode, activation, resizing, Close, the About box and
// the Code Examiner command.
//
// The right-hand area follows one rule: the horizontal splitter shows only while the message
// panel and the source panel both show. A page switch the program makes itself (activation,
// Expert Mode) runs the same page-change handling as the user's, so the area always matches the
// page.

#include "MainFormUnit.h"

#include "About.h"

namespace {
const char* const ShowWindowHint = "Click Right Mouse Button to Show a Window";
const char* const ShowSourceHint = "Click Right Mouse Button to Show Source Window";
}  // namespace

// Steps of a page change that arrange the right-hand area for the active page.
void TForm_Main::ArrangeForPage()
{
    Panel_Main_Client_2->SetCaption(ShowWindowHint);
    if (PageControl_Main->ActivePage() == TabSheet_UserKeyMarks) {
        Panel_Main_Client_2->SetCaption(ShowSourceHint);
        ListViewEx_Messages->Hide();
        Panel_Main_Messages->Hide();
        Splitter_Main_Horiz->Hide();
        Invalidate();
    } else if (MessagesWindow1->Checked()) {
        ListViewEx_Messages->Show();
        Panel_Main_Messages->Show();
        if (SourceWindow1->Checked()) Splitter_Main_Horiz->Show();
    }
}

// Steps of a page change that fill the message list for the active page.
void TForm_Main::RefillForPage()
{
    ListViewEx_Messages->Items()->Clear();
    TTabSheet* page = PageControl_Main->ActivePage();
    if (page == TabSheet_Messages) {
        if (TTreeNode* node = TreeView_Main->Selected()) TreeView_MainChange(TreeView_Main, node);
    } else if (page == TabSheet_Filters) {
        RefreshFilteredList();
        GroupPanelExp1->Relayout();
    } else if (page == TabSheet_Tracking) {
        RefreshTrackingList(true);
    }
}

void TForm_Main::PageControl_MainChange(TObject*)
{
    ArrangeForPage();
    RefillForPage();
}

void TForm_Main::ShowPage(TTabSheet* Page)
{
    PageControl_Main->SetActivePage(Page);
    PageControl_MainChange(PageControl_Main);
}

void TForm_Main::MessageFilterTree1Click(TObject*)
{
    MessageFilterTree1->SetChecked(!MessageFilterTree1->Checked());
    MessageFilterTree2->SetChecked(MessageFilterTree1->Checked());
    bool on = MessageFilterTree1->Checked();
    PageControl_Main->SetVisible(on);
    Splitter_Main_Vert->SetVisible(on);
}

void TForm_Main::MessagesWindow1Click(TObject*)
{
    MessagesWindow1->SetChecked(!MessagesWindow1->Checked());
    MessagesWindow2->SetChecked(MessagesWindow1->Checked());
    if (MessagesWindow1->Checked()) {
        // On the User Key Marks page the list stays hidden until the next page change.
        if (PageControl_Main->ActivePage() == TabSheet_UserKeyMarks) return;
        if (SourceWindow1->Checked()) Splitter_Main_Horiz->Show();
        ListViewEx_Messages->Show();
        Panel_Main_Messages->Show();
    } else {
        ListViewEx_Messages->Hide();
        Splitter_Main_Horiz->Hide();
        Panel_Main_Messages->Hide();
    }
}

void TForm_Main::SourceWindow1Click(TObject*)
{
    SourceWindow1->SetChecked(!SourceWindow1->Checked());
    SourceWindow2->SetChecked(SourceWindow1->Checked());
    if (SourceWindow1->Checked()) {
        Panel_Main_Messages->SetAlign(alTop);
        Panel_Main_Messages->SetHeight(MessagesPanelHeight);
        if (Panel_Main_Messages->Visible()) Splitter_Main_Horiz->Show();
        Panel_Main_Source->Show();
        ListView_Source->Show();
    } else {
        ListView_Source->Hide();
        Panel_Main_Source->Hide();
        Splitter_Main_Horiz->Hide();
        MessagesPanelHeight = Panel_Main_Messages->Height();
        Panel_Main_Messages->SetAlign(alClient);
    }
}

void TForm_Main::MessageFilterTree2Click(TObject*) { MessageFilterTree1Click(this); }
void TForm_Main::MessagesWindow2Click(TObject*) { MessagesWindow1Click(this); }
void TForm_Main::SourceWindow2Click(TObject*) { SourceWindow1Click(this); }

void TForm_Main::ExpertMode1Click(TObject*)
{
    ExpertMode1->SetChecked(!ExpertMode1->Checked());
    bool on = ExpertMode1->Checked();
    TabSheet_Tracking->SetTabVisible(on);
    N3->SetVisible(on);
    MessageTracking1->SetVisible(on);
    ShowPage(on ? TabSheet_Tracking : TabSheet_Messages);
}

void TForm_Main::FormActivate(TObject*)
{
    bool switched = PageControl_Main->ActivePage() != TabSheet_Messages;
    PageControl_Main->SetActivePage(TabSheet_Messages);
    if (switched) ArrangeForPage();
    TTreeNode* all = TreeView_Main->Items()->GetFirstNode();
    if (TreeView_Main->Selected() != all) TreeView_Main->SetSelected(all);   // its change event refills
    else if (switched) RefillForPage();
    if (PageControl_Main->Visible() && TreeView_Main->CanFocus()) TreeView_Main->SetFocus();
}

void TForm_Main::FormResize(TObject*) { GroupPanelExp1->Relayout(); }

void TForm_Main::Splitter_Main_VertMoved(TObject*) { GroupPanelExp1->Relayout(); }

void TForm_Main::MainMenu_CloseClick(TObject*) { Close(); }

void TForm_Main::About1Click(TObject*)
{
    TOwnedPtr<TForm_About> about(new TForm_About(this));
    about->RxGIFAnimator1->SetAnimate(true);
    about->ShowModal();
}

void TForm_Main::CodeExaminer1Click(TObject*)
{
    if (OpenDialog1->Execute()) OpenCodeExaminer(OpenDialog1->FileName);
}
