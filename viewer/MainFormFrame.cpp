// The main window's form resource: every component with its stored properties and event
// bindings, in the stored order.

#include "MainFormUnit.h"

#include "ViewerImages.h"

namespace {

// The owner takes ownership of the component; callers do the placing.
template <class T>
T* Make(TComponent* owner, const char* name)
{
    auto* c = new T(owner);
    c->SetName(name);
    return c;
}

// Sets the alignment before the parent, and all aligned controls below are made through this one
// path.
template <class T>
T* Place(TComponent* owner, const char* name, TWinControl* parent, TAlign align)
{
    T* c = Make<T>(owner, name);
    c->SetAlign(align);
    c->SetParent(parent);
    return c;
}

// A panel without an outer bevel, used as a plain layout holder.
TPanel* PlainPanel(TComponent* owner, const char* name, TWinControl* parent, TAlign align)
{
    auto* p = Place<TPanel>(owner, name, parent, align);
    p->SetBevelOuter(bvNone);
    return p;
}

// Appends a new item to parent; a "-" caption makes a separator, and a null onClick leaves the
// item without a handler.
TMenuItem* Item(TComponent* owner, const char* name, TMenuItem* parent, const char* caption, bool checked = false,
                TNotifyEvent onClick = nullptr)
{
    auto* item = Make<TMenuItem>(owner, name);
    item->SetCaption(caption);
    item->SetChecked(checked);
    item->OnClick = std::move(onClick);
    parent->Add(item);
    return item;
}

// Adds a tab page with its caption to pages.
TTabSheet* Page(TComponent* owner, const char* name, TPageControl* pages, const char* caption)
{
    auto* page = Make<TTabSheet>(owner, name);
    page->SetCaption(caption);
    page->SetPageControl(pages);
    return page;
}

// A filter panel starts collapsed at 25 pixels and opens to expandHeightTo; the tab order is
// passed separately because it differs from the creation order.
TPanelExpander* FilterPanel(TComponent* owner, const char* name, TWinControl* parent, const char* caption,
                            int expandHeightTo, int tabOrder)
{
    auto* p = Place<TPanelExpander>(owner, name, parent, alTop);
    p->SetHeight(25);
    p->SetCaption(caption);
    p->SetCollapseAtRunTime(true);
    p->SetExpand(false);
    p->SetEnablePopupMenu(true);
    p->SetExpandHeightTo(expandHeightTo);
    p->SetTabOrder(tabOrder);
    return p;
}

// navy colours the labels that show values, as against those that name them.
TLabel* Label(TComponent* owner, const char* name, TWinControl* parent, int left, int top, const char* caption,
              bool navy)
{
    auto* l = Make<TLabel>(owner, name);
    l->SetParent(parent);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    if (navy) l->Font().SetColor(clNavy);
    return l;
}

// Appends a column with its caption and width.
void AddColumn(TCustomListView* list, const char* caption, int width)
{
    TListColumn* column = list->Columns()->Add();
    column->SetCaption(caption);
    column->SetWidth(width);
}

// The state index picks an image from the tree's state list: 2 for root nodes, 1 for "No Class"
// and "No Group", 3 to 6 for the four message types.
TTreeNode* Node(TTreeView* tree, TTreeNode* parent, const char* text, int stateIndex)
{
    TTreeNode* node = tree->Items()->AddChild(parent, text);
    node->SetStateIndex(stateIndex);
    return node;
}

} // namespace

void TForm_Main::CreateComponents()
{
    // Property setting is bracketed by BeginLoading and EndLoading.
    BeginLoading();
    SetName("Form_Main");
    SetCaption("Zorvane");
    SetBounds(157, 102, 845, 572);
    Font().SetName("MS Sans Serif");
    // A negative height gives the font's character height rather than its cell height.
    Font().SetHeight(-11);

    // Images and menus come first because list views, trees and panels below are handed these
    // image lists and popup menus, which would still be null otherwise.
    CreateImages();
    CreateMenus();

    // ---- Layout
    Panel_Main = PlainPanel(this, "Panel_Main", this, alClient);
    Panel_Main->SetBorderWidth(4);
    StatusBar_Main = Place<TStatusBar>(this, "StatusBar_Main", Panel_Main, alBottom);
    // The status bar's first panel starts as "Idle", which the tests read back.
    StatusBar_Main->AddPanel()->SetText("Idle");
    Panel_Main_Spacer_Top = PlainPanel(this, "Panel_Main_Spacer_Top", Panel_Main, alTop);
    Panel_Main_Spacer_Top->SetHeight(6);
    Panel_Main_Spacer_Bottom = PlainPanel(this, "Panel_Main_Spacer_Bottom", Panel_Main, alBottom);
    Panel_Main_Spacer_Bottom->SetHeight(5);
    // The page control sits on the left at 193 pixels, with the vertical splitter to its right.
    PageControl_Main = Place<TPageControl>(this, "PageControl_Main", Panel_Main, alLeft);
    PageControl_Main->SetWidth(193);
    PageControl_Main->SetMultiLine(true);
    PageControl_Main->OnChange = [this](TObject* s) { PageControl_MainChange(s); };
    Splitter_Main_Vert = Place<TSplitter>(this, "Splitter_Main_Vert", Panel_Main, alLeft);
    Splitter_Main_Vert->SetWidth(6);
    Splitter_Main_Vert->SetCursor(crHSplit);
    Splitter_Main_Vert->OnMoved = [this](TObject* s) { Splitter_Main_VertMoved(s); };
    Panel_Main_Client_1 = PlainPanel(this, "Panel_Main_Client_1", Panel_Main, alClient);
    Panel_Main_Client_2 = PlainPanel(this, "Panel_Main_Client_2", Panel_Main_Client_1, alClient);
    Panel_Main_Client_2->SetCaption("Click Right Mouse Button to Show a Window");
    Panel_Main_Client_2->SetAlignment(taCenter);
    // Right-clicking this panel opens PopupMenu_ShowWindow, whose three items repeat the pane
    // toggles of the View menu.
    Panel_Main_Client_2->SetPopupMenu(PopupMenu_ShowWindow);

    Panel_Main_Messages = PlainPanel(this, "Panel_Main_Messages", Panel_Main_Client_2, alTop);
    Panel_Main_Messages->SetHeight(205);
    Panel_Main_Messages->SetBorderWidth(1);
    // The message list's six columns match, in order, the six checked column items of
    // PopupMenu_Messages.
    ListViewEx_Messages = Place<TListViewEx>(this, "ListViewEx_Messages", Panel_Main_Messages, alClient);
    ListViewEx_Messages->SetReadOnly(true);
    ListViewEx_Messages->SetRowSelect(true);
    ListViewEx_Messages->SetMultiSelect(false);
    ListViewEx_Messages->SetStateImages(ImageList_ListViewMessage);
    ListViewEx_Messages->SetPopupMenu(PopupMenu_Messages);
    ListViewEx_Messages->OnChange = [this](TObject* s, TListItem* i, TItemChange c) {
        ListViewEx_MessagesChange(s, i, c);
    };
    ListViewEx_Messages->OnDblClick = [this](TObject* s) { ListViewEx_MessagesDblClick(s); };
    AddColumn(ListViewEx_Messages, "Class Name", 100);
    AddColumn(ListViewEx_Messages, "Message", 350);
    AddColumn(ListViewEx_Messages, "Group", 100);
    AddColumn(ListViewEx_Messages, "Date", 75);
    AddColumn(ListViewEx_Messages, "Time", 75);
    AddColumn(ListViewEx_Messages, "Computer Name", 100);
    Splitter_Main_Horiz = Place<TSplitter>(this, "Splitter_Main_Horiz", Panel_Main_Client_2, alTop);
    Splitter_Main_Horiz->SetHeight(6);
    Splitter_Main_Horiz->SetCursor(crVSplit);
    Panel_Main_Source = PlainPanel(this, "Panel_Main_Source", Panel_Main_Client_2, alClient);
    ListView_Source = Place<TListView>(this, "ListView_Source", Panel_Main_Source, alClient);
    ListView_Source->SetReadOnly(true);
    ListView_Source->SetRowSelect(true);
    ListView_Source->SetMultiSelect(false);
    ListView_Source->SetHideSelection(false);
    ListView_Source->SetColumnClick(false);
    ListView_Source->SetStateImages(ImageList_Source);
    ListView_Source->SetPopupMenu(PopupMenu_Source);
    ListView_Source->OnDblClick = [this](TObject* s) { ListView_SourceDblClick(s); };
    ListView_Source->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
        ListView_SourceMouseUp(s, b, k, x, y);
    };
    // The first column's caption carries the same "<No Unit Name>" placeholder as Label_UnitName.
    AddColumn(ListView_Source, "Unit Name : <No Unit Name>", 700);
    AddColumn(ListView_Source, "Line Number", 80);

    // ---- Messages page: the message tree
    TabSheet_Messages = Page(this, "TabSheet_Messages", PageControl_Main, "Messages");
    TreeView_Main = Place<TTreeView>(this, "TreeView_Main", TabSheet_Messages, alClient);
    TreeView_Main->SetRightClickSelect(true);
    TreeView_Main->SetHideSelection(false);
    TreeView_Main->SetIndent(19);
    TreeView_Main->SetStateImages(ImageList_TreeView);
    // Roots All, Class, Group and Message Type; "No Class" and "No Group" match the fixed filter
    // boxes, and the four type nodes carry the same names as the type filter boxes.
    Node(TreeView_Main, nullptr, "All", 2);
    Node(TreeView_Main, Node(TreeView_Main, nullptr, "Class", 2), "No Class", 1);
    Node(TreeView_Main, Node(TreeView_Main, nullptr, "Group", 2), "No Group", 1);
    TTreeNode* types = Node(TreeView_Main, nullptr, "Message Type", 2);
    Node(TreeView_Main, types, "General", 3);
    Node(TreeView_Main, types, "Information", 4);
    Node(TreeView_Main, types, "Warning", 5);
    Node(TreeView_Main, types, "Error", 6);
    TreeView_Main->OnChange = [this](TObject* s, TTreeNode* n) { TreeView_MainChange(s, n); };

    // ---- Filters page: the filter panels in their scrolling holder
    TabSheet_Filters = Page(this, "TabSheet_Filters", PageControl_Main, "Filters");
    GroupPanelExp1 = Place<TGroupPanelExp>(this, "GroupPanelExp1", TabSheet_Filters, alClient);
    GroupPanelExp1->SetBevelInner(bvLowered);
    GroupPanelExp1->SetBevelOuter(bvLowered);
    // Made in the order Class, Computer, Message Type, Group, but tab orders 0, 3, 2, 1 give the
    // keyboard order Class, Group, Message Type, Computer.
    PanelExpander_Class = FilterPanel(this, "PanelExpander_Class", GroupPanelExp1, "Class", 100, 0);
    PanelExpander_Computer = FilterPanel(this, "PanelExpander_Computer", GroupPanelExp1, "Computer", 50, 3);
    PanelExpander_MessType = FilterPanel(this, "PanelExpander_MessType", GroupPanelExp1, "Message Type", 100, 2);
    PanelExpander_Group = FilterPanel(this, "PanelExpander_Group", GroupPanelExp1, "Group", 100, 1);

    // ---- User Key Marks page: the key-mark list above the selected mark's labels
    TabSheet_UserKeyMarks = Page(this, "TabSheet_UserKeyMarks", PageControl_Main, "User Key Marks");
    // The bottom panel shows the selected key mark's unit name and line number under the key-mark
    // list.
    Panel1 = Place<TPanel>(this, "Panel1", TabSheet_UserKeyMarks, alBottom);
    Panel1->SetHeight(85);
    Label1 = Label(this, "Label1", Panel1, 8, 8, "Unit Name :", false);
    Label_UnitName = Label(this, "Label_UnitName", Panel1, 8, 24, "<No Unit Name>", true);
    Label2 = Label(this, "Label2", Panel1, 8, 52, "Line Number :", false);
    Label_LineNum = Label(this, "Label_LineNum", Panel1, 80, 52, "0", true);
    ListViewEx_KeyMarks = Place<TListViewEx>(this, "ListViewEx_KeyMarks", TabSheet_UserKeyMarks, alClient);
    ListViewEx_KeyMarks->SetRowSelect(true);
    ListViewEx_KeyMarks->SetHideSelection(false);
    ListViewEx_KeyMarks->SetPopupMenu(PopupMenu_KeyMarks);
    ListViewEx_KeyMarks->OnChange = [this](TObject* s, TListItem* i, TItemChange c) { ListViewEx_KeyMarksChange(s, i, c); };
    ListViewEx_KeyMarks->OnDblClick = [this](TObject* s) { ListViewEx_KeyMarksDblClick(s); };
    ListViewEx_KeyMarks->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState k, int x, int y) {
        ListViewEx_KeyMarksMouseUp(s, b, k, x, y);
    };
    AddColumn(ListViewEx_KeyMarks, "Key Marks", 600);

    // ---- Tracking page: the tracking tree
    TabSheet_Tracking = Page(this, "TabSheet_Tracking", PageControl_Main, "Tracking");
    TreeView_Tracking = Place<TTreeView>(this, "TreeView_Tracking", TabSheet_Tracking, alClient);
    TreeView_Tracking->SetHideSelection(false);
    TreeView_Tracking->SetIndent(19);
    TreeView_Tracking->SetStateImages(ImageList_TreeView);
    TreeView_Tracking->SetPopupMenu(PopupMenu_Tracking);
    // One root node for each kind of track.
    for (const char* root : {"Exact Track", "Starting With Track", "Containing Track"}) Node(TreeView_Tracking, nullptr, root, 2);
    TreeView_Tracking->OnChange = [this](TObject* s, TTreeNode* n) { TreeView_TrackingChange(s, n); };
    TreeView_Tracking->OnClick = [this](TObject* s) { TreeView_TrackingClick(s); };

    // The Messages page is the one shown at start.
    PageControl_Main->SetActivePage(TabSheet_Messages);

    OpenDialog1 = Make<TOpenDialog>(this, "OpenDialog1");
    OpenDialog1->Title = "Select a Delphi Project/Unit to Examine";
    OpenDialog1->InitialDir = "/";
    OpenDialog1->DefaultExt = "pas";
    // Description and pattern alternate, separated by "|"; FilterIndex counts from 1, so 1 picks
    // the first pair.
    OpenDialog1->Filter = "Delphi Files|*.Dpr;*.pas|Delphi Project File|*.Dpr|Delphi Pascal File|*.Pas|All Files|*.*";
    OpenDialog1->FilterIndex = 1;

    // The form's own events, bound once every component exists.
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnResize = [this](TObject* s) { FormResize(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnDestroy = [this](TObject* s) { FormDestroy(s); };
    EndLoading();
}

// Builds the File, View, Message Options and Help menus, attaches the bar with SetMenu, then the
// popup menus, each with its items bound to this form's handlers.
void TForm_Main::CreateMenus()
{
    MainMenu_Zorvane = Make<TMainMenu>(this, "MainMenu_Zorvane");
    TMenuItem* bar = MainMenu_Zorvane->Items();
    MainMenu_File = Item(this, "MainMenu_File", bar, "&File");
    CodeExaminer1 = Item(this, "CodeExaminer1", MainMenu_File, "&Code Examiner", false,
                         [this](TObject* s) { CodeExaminer1Click(s); });
    MainMenu_Options = Item(this, "MainMenu_Options", MainMenu_File, "&Options", false,
                            [this](TObject* s) { MainMenu_OptionsClick(s); });
    N1 = Item(this, "N1", MainMenu_File, "-");
    MainMenu_Close = Item(this, "MainMenu_Close", MainMenu_File, "&Close", false,
                          [this](TObject* s) { MainMenu_CloseClick(s); });
    View1 = Item(this, "View1", bar, "&View");
    // The pane toggles start checked, as do their popup twins below.
    MessageFilterTree1 = Item(this, "MessageFilterTree1", View1, "Message/Filter &Tree", true,
                              [this](TObject* s) { MessageFilterTree1Click(s); });
    MessagesWindow1 = Item(this, "MessagesWindow1", View1, "&Messages Window", true,
                           [this](TObject* s) { MessagesWindow1Click(s); });
    SourceWindow1 = Item(this, "SourceWindow1", View1, "&Source Window", true,
                         [this](TObject* s) { SourceWindow1Click(s); });
    N5 = Item(this, "N5", View1, "-");
    ExpertMode1 = Item(this, "ExpertMode1", View1, "&Expert Mode", true, [this](TObject* s) { ExpertMode1Click(s); });
    MessageOptions1 = Item(this, "MessageOptions1", bar, "&Message Options");
    MessageTracking1 = Item(this, "MessageTracking1", MessageOptions1, "&Add Message Track", false,
                            [this](TObject* s) { MessageTracking1Click(s); });
    N3 = Item(this, "N3", MessageOptions1, "-");
    ClearMessages1 = Item(this, "ClearMessages1", MessageOptions1, "Clear All &Messages", false,
                          [this](TObject* s) { ClearMessages1Click(s); });
    ClearAllMessageTracking1 = Item(this, "ClearAllMessageTracking1", MessageOptions1, "Clear All Message &Tracking",
                                    false, [this](TObject* s) { ClearAllMessageTracking1Click(s); });
    ClearAllUserKeyMarks1 = Item(this, "ClearAllUserKeyMarks1", MessageOptions1, "Clear All &User Key Marks", false,
                                 [this](TObject* s) { ClearAllUserKeyMarks1Click(s); });
    ClearSource = Item(this, "ClearSource", MessageOptions1, "Clear &Source Window", false,
                       [this](TObject* s) { ClearSourceClick(s); });
    Help1 = Item(this, "Help1", bar, "&Help");
    About1 = Item(this, "About1", Help1, "&About", false, [this](TObject* s) { About1Click(s); });
    SetMenu(MainMenu_Zorvane);

    // These twins have handlers of their own, separate from the View menu's items.
    PopupMenu_ShowWindow = Make<TPopupMenu>(this, "PopupMenu_ShowWindow");
    MessageFilterTree2 = Item(this, "MessageFilterTree2", PopupMenu_ShowWindow->Items(), "Message/Filter &Tree", true,
                              [this](TObject* s) { MessageFilterTree2Click(s); });
    MessagesWindow2 = Item(this, "MessagesWindow2", PopupMenu_ShowWindow->Items(), "&Messages Window", true,
                           [this](TObject* s) { MessagesWindow2Click(s); });
    SourceWindow2 = Item(this, "SourceWindow2", PopupMenu_ShowWindow->Items(), "&Source Window", true,
                         [this](TObject* s) { SourceWindow2Click(s); });

    PopupMenu_Messages = Make<TPopupMenu>(this, "PopupMenu_Messages");
    TMenuItem* messages = PopupMenu_Messages->Items();
    HoldList1 = Item(this, "HoldList1", messages, "Hold List", false, [this](TObject* s) { HoldList1Click(s); });
    N6 = Item(this, "N6", messages, "-");
    ClassName1 = Item(this, "ClassName1", messages, "Class Name", true, [this](TObject* s) { ClassName1Click(s); });
    Message1 = Item(this, "Message1", messages, "Message", true, [this](TObject* s) { Message1Click(s); });
    Group1 = Item(this, "Group1", messages, "Group", true, [this](TObject* s) { Group1Click(s); });
    Date1 = Item(this, "Date1", messages, "Date", true, [this](TObject* s) { Date1Click(s); });
    Time1 = Item(this, "Time1", messages, "Time", true, [this](TObject* s) { Time1Click(s); });
    ComputerName1 = Item(this, "ComputerName1", messages, "Computer Name", true,
                         [this](TObject* s) { ComputerName1Click(s); });

    PopupMenu_Source = Make<TPopupMenu>(this, "PopupMenu_Source");
    AddKeyMarkwithDescription1 = Item(this, "AddKeyMarkwithDescription1", PopupMenu_Source->Items(),
                                      "&Add Key Mark with Description", false,
                                      [this](TObject* s) { AddKeyMarkwithDescription1Click(s); });

    PopupMenu_KeyMarks = Make<TPopupMenu>(this, "PopupMenu_KeyMarks");
    ClearKeyMark1 = Item(this, "ClearKeyMark1", PopupMenu_KeyMarks->Items(), "Clear &Key Mark", false,
                         [this](TObject* s) { ClearKeyMark1Click(s); });
    N2 = Item(this, "N2", PopupMenu_KeyMarks->Items(), "-");
    ClearsAllKeyMarks1 = Item(this, "ClearsAllKeyMarks1", PopupMenu_KeyMarks->Items(), "Clears &All Key Marks", false,
                              [this](TObject* s) { ClearsAllKeyMarks1Click(s); });

    PopupMenu_Tracking = Make<TPopupMenu>(this, "PopupMenu_Tracking");
    AddNewMessageTrack1 = Item(this, "AddNewMessageTrack1", PopupMenu_Tracking->Items(), "&Add New Message Track",
                               false, [this](TObject* s) { AddNewMessageTrack1Click(s); });
    DeleteMessageTrack1 = Item(this, "DeleteMessageTrack1", PopupMenu_Tracking->Items(), "&Delete Message Track",
                               false, [this](TObject* s) { DeleteMessageTrack1Click(s); });
    N4 = Item(this, "N4", PopupMenu_Tracking->Items(), "-");
    ClearAllTracking1 = Item(this, "ClearAllTracking1", PopupMenu_Tracking->Items(), "&Clear All Message Tracking",
                             false, [this](TObject* s) { ClearAllTracking1Click(s); });
}

// Fills the three image lists; ImageList_TreeView serves both the message tree and the tracking
// tree.
void TForm_Main::CreateImages()
{
    ImageList_ListViewMessage = Make<TImageList>(this, "ImageList_ListViewMessage");
    AddMessageTypeImages(*ImageList_ListViewMessage);
    ImageList_TreeView = Make<TImageList>(this, "ImageList_TreeView");
    AddTreeImages(*ImageList_TreeView);
    ImageList_Source = Make<TImageList>(this, "ImageList_Source");
    AddKeyMarkImage(*ImageList_Source);
}
