/*
 * Builds the Code Examiner window in code and connects its controls to the engine FExaminer. The
 * engine's progress callbacks drive the progress bar. Every command that rescans goes through
 * ShowingScanLists. It first copies the rows the user selected into the engine's lists, then runs
 * the command, then shows the unit list and every list again, even when the command throws.
 * Double-clicking a row opens a line finder filled with the working text. Closing asks whether to
 * save, and only a save that fails keeps the window open.
 */
#include "AddOn_MainForm.h"

#include "FLineFinder.h"
#include "FileUtils.h"
#include "ReviewForm.h"
#include "UnitFile.h"
#include "WinApi.h"

#include <QPainter>

namespace {

// About1Click shows this text in an information box.
const char* const AboutWarning =
    "Warning.  Code Examiner is an imprecise tool and should only be used by experts.\r"
    "It is possible that the Delphi units changed by this program may not compile properly afterwards.  "
    "Hopefully this should be a simple change to the unit in order to make it recompile again";

// The state image of a routine that already calls AddDebug below its BEGIN line: a green tick.
void PaintTick(TCanvas& canvas)
{
    // Without a painter nothing is drawn, and the image stays blank.
    QPainter* painter = canvas.Painter();
    if (!painter) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {{3, 8.5}, {6.5, 12}, {13, 4}};
    painter->drawPolyline(tick, 3);
}

}  // namespace

// FExaminer is built from FileName before any control exists. BindEngine comes after
// CreateComponents because its callbacks reach ProgressBar1.
TFrm_ZorvaneAddOn::TFrm_ZorvaneAddOn(TComponent* AOwner, const AnsiString& FileName)
    : TForm(AOwner), FExaminer(FileName)
{
    CreateComponents();
    BindEngine();
}

TLabel* TFrm_ZorvaneAddOn::CreateLabel(TWinControl* parent, const AnsiString& name, const AnsiString& caption,
                                       int left, int top)
{
    // The form owns the label and frees it, while parent only decides where the label is shown;
    // CreateButton and CreateList follow the same split.
    auto* label = new TLabel(this);
    label->SetName(name);
    label->SetParent(parent);
    label->SetCaption(caption);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

TButton* TFrm_ZorvaneAddOn::CreateButton(TWinControl* parent, const AnsiString& name, const AnsiString& caption,
                                         int left, int top, int width)
{
    auto* button = new TButton(this);
    button->SetName(name);
    button->SetParent(parent);
    button->SetCaption(caption);
    button->SetBounds(left, top, width, 25);
    return button;
}

// The caption fills the Unit Name column, so a row's sub-items are Name then Line, or Line alone
// when nameColumn is false. Registering the view in FListViews at list's index is what lets
// ListViewOf, ShowList and TakeSelection find it.
TListView* TFrm_ZorvaneAddOn::CreateList(TTabSheet* sheet, const AnsiString& name, TExaminerList list,
                                         bool nameColumn, bool stateImages)
{
    auto* view = new TListView(this);
    view->SetName(name);
    view->SetParent(sheet);
    view->SetAlign(alClient);
    view->SetReadOnly(true);
    view->SetMultiSelect(true);
    view->SetRowSelect(true);
    view->SetHideSelection(false);
    auto column = [view](const AnsiString& caption, int width) {
        TListColumn* c = view->Columns()->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    };
    column("Unit Name", 140);
    if (nameColumn) column("Name", 530);
    column("Line", 50);
    // The state images hold the tick, and each row picks its image through the entry's StateIndex.
    if (stateImages) view->SetStateImages(ImageList1);
    FListViews[size_t(list)] = view;
    return view;
}

void TFrm_ZorvaneAddOn::CreateComponents()
{
    // Every control and event handler is created between BeginLoading and EndLoading.
    BeginLoading();
    SetName("Frm_ZorvaneAddOn");
    SetCaption("Code Examiner");
    Font().SetName("MS Sans Serif");
    Font().SetSize(8);
    // OnCreate runs FormCreate when the form is made through NewForm, as the header requires.
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    About1 = new TMenuItem(this);
    About1->SetName("About1");
    About1->SetCaption("&About");
    About1->OnClick = [this](TObject* sender) { About1Click(sender); };
    MainMenu1->Items()->Add(About1);
    SetMenu(MainMenu1);
    SetBounds(209, 39, 773, 610);   // the menu bar's height included

    ImageList1 = new TImageList(this);
    ImageList1->SetName("ImageList1");
    // PaintTick is the only image added here.
    ImageList1->AddDrawn(PaintTick);

    Panel5 = new TPanel(this);
    Panel5->SetName("Panel5");
    Panel5->SetParent(this);
    Panel5->SetTabOrder(0);
    Panel5->SetHeight(36);
    Panel5->SetAlign(alTop);
    Label5 = CreateLabel(Panel5, "Label5", "Unit Name :", 8, 12);
    ComboBox_Units = new TComboBox(this);
    ComboBox_Units->SetName("ComboBox_Units");
    ComboBox_Units->SetParent(Panel5);
    // A drop-down list accepts only existing items, so ItemIndex lines up with the order of
    // FExaminer.Units that ShowUnits fills in.
    ComboBox_Units->SetStyle(csDropDownList);
    ComboBox_Units->SetBounds(80, 8, 641, 21);
    ComboBox_Units->OnChange = [this](TObject* sender) { ComboBox_UnitsChange(sender); };

    ProgressBar1 = new TProgressBar(this);
    ProgressBar1->SetName("ProgressBar1");
    ProgressBar1->SetParent(this);
    ProgressBar1->SetTabOrder(2);
    ProgressBar1->SetHeight(16);
    ProgressBar1->SetAlign(alBottom);
    ProgressBar1->SetMin(0);
    // This maximum holds only until the first ResetProgress with a maximum of zero or more.
    ProgressBar1->SetMax(100);

    Panel2 = new TPanel(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetTabOrder(3);
    Panel2->SetHeight(99);
    Panel2->SetAlign(alBottom);
    Label4 = CreateLabel(Panel2, "Label4", "Zorvane Options", 8, 6);
    Label4->Font().SetStyle(fsBold);
    Label3 = CreateLabel(Panel2, "Label3", "Indentation Spaces", 8, 32);
    SpinEdit_Spaces = new TSpinEdit(this);
    SpinEdit_Spaces->SetName("SpinEdit_Spaces");
    SpinEdit_Spaces->SetParent(Panel2);
    SpinEdit_Spaces->SetBounds(124, 28, 49, 22);
    // TakeOptions reads the value, from 0 to 10, when each command starts, so a change applies to
    // the next command.
    SpinEdit_Spaces->SetMinValue(0);
    SpinEdit_Spaces->SetMaxValue(10);
    SpinEdit_Spaces->SetValue(2);
    Label2 = CreateLabel(Panel2, "Label2", "Remote Computer", 8, 64);
    Edit_RemoteComputer = new TEdit(this);
    Edit_RemoteComputer->SetName("Edit_RemoteComputer");
    Edit_RemoteComputer->SetParent(Panel2);
    Edit_RemoteComputer->SetBounds(124, 60, 153, 21);

    Panel4 = new TPanel(this);
    Panel4->SetName("Panel4");
    Panel4->SetParent(Panel2);
    Panel4->SetBevelInner(bvLowered);
    Panel4->SetBounds(288, 6, 473, 87);
    Btn_AddDebugCode = CreateButton(Panel4, "Btn_AddDebugCode", "&Add Debug Code To Selected Methods", 10, 10, 250);
    Btn_AddDebugCode->OnClick = [this](TObject* sender) { Btn_AddDebugCodeClick(sender); };
    Button1 = CreateButton(Panel4, "Button1", "&Review Changed File", 270, 10, 190);
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
    Button_CodeMarks = CreateButton(Panel4, "Button_CodeMarks", "&Replace Code Marks", 10, 50, 250);
    // It starts disabled because the Procedures page opens first. PageControl1Change enables it on
    // the Code Marks page only.
    Button_CodeMarks->SetEnabled(false);
    Button_CodeMarks->OnClick = [this](TObject* sender) { Button_CodeMarksClick(sender); };
    Btn_Close = CreateButton(Panel4, "Btn_Close", "&Close", 270, 50, 190);
    Btn_Close->OnClick = [this](TObject* sender) { Btn_CloseClick(sender); };

    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetTabOrder(1);
    PageControl1->SetAlign(alClient);
    PageControl1->OnChange = [this](TObject* sender) { PageControl1Change(sender); };
    // Tabs appear in the order the sheets are created here.
    auto sheet = [this](const AnsiString& name, const AnsiString& caption) {
        auto* s = new TTabSheet(this);
        s->SetName(name);
        s->SetCaption(caption);
        s->SetPageControl(PageControl1);
        return s;
    };
    TabSheet_Procedures = sheet("TabSheet_Procedures", "Procedures");
    TabSheet_Function = sheet("TabSheet_Function", "Functions");
    TabSheet_Exceptions = sheet("TabSheet_Exceptions", "Exceptions");
    TabSheet_Fors = sheet("TabSheet_Fors", "For Statements");
    TabSheet_Whiles = sheet("TabSheet_Whiles", "While Statements");
    TabSheet_Repeats = sheet("TabSheet_Repeats", "Repeat Statements");
    TabSheet_Custom = sheet("TabSheet_Custom", "Custom");
    TabSheet_CodeMarks = sheet("TabSheet_CodeMarks", "Code Marks");

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(TabSheet_Custom);
    Panel1->SetHeight(41);
    Panel1->SetAlign(alTop);
    Label1 = CreateLabel(Panel1, "Label1", "Enter Search :", 8, 14);
    Edit_Search = new TEdit(this);
    Edit_Search->SetName("Edit_Search");
    Edit_Search->SetParent(Panel1);
    Edit_Search->SetBounds(80, 10, 400, 21);
    Button_Search = CreateButton(Panel1, "Button_Search", "&Search", 490, 8, 75);
    Button_Search->OnClick = [this](TObject* sender) { Button_SearchClick(sender); };

    using L = TExaminerList;
    // The two flags choose a Name column and the tick images for each list.
    ListView_Procedures = CreateList(TabSheet_Procedures, "ListView_Procedures", L::Procedures, true, true);
    ListView_Functions = CreateList(TabSheet_Function, "ListView_Functions", L::Functions, true, true);
    ListView_Exceptions = CreateList(TabSheet_Exceptions, "ListView_Exceptions", L::Exceptions, false, true);
    ListView_Fors = CreateList(TabSheet_Fors, "ListView_Fors", L::Fors, true, false);
    ListView_Whiles = CreateList(TabSheet_Whiles, "ListView_Whiles", L::Whiles, true, false);
    ListView_Repeats = CreateList(TabSheet_Repeats, "ListView_Repeats", L::Repeats, false, false);
    ListView_Custom = CreateList(TabSheet_Custom, "ListView_Custom", L::Custom, true, false);
    ListView_CodeMarks = CreateList(TabSheet_CodeMarks, "ListView_CodeMarks", L::CodeMarks, true, true);
    ListView_Procedures->OnDblClick = [this](TObject* sender) { ListView_ProceduresDblClick(sender); };
    ListView_Functions->OnDblClick = [this](TObject* sender) { ListView_FunctionsDblClick(sender); };
    ListView_Exceptions->OnDblClick = [this](TObject* sender) { ListView_ExceptionsDblClick(sender); };
    ListView_Fors->OnDblClick = [this](TObject* sender) { ListView_ForsDblClick(sender); };
    ListView_Whiles->OnDblClick = [this](TObject* sender) { ListView_WhilesDblClick(sender); };
    ListView_Repeats->OnDblClick = [this](TObject* sender) { ListView_RepeatsDblClick(sender); };
    ListView_Custom->OnDblClick = [this](TObject* sender) { ListView_CustomDblClick(sender); };
    ListView_CodeMarks->OnDblClick = [this](TObject* sender) { ListView_CodeMarksDblClick(sender); };
    EndLoading();
}

// The engine reports its number of entries; for example, Reset(50) sets the bar's maximum to 49.
// Reset(0) passes -1, which ResetProgress treats as "keep the current maximum".
void TFrm_ZorvaneAddOn::BindEngine()
{
    FExaminer.Progress.Reset = [this](int entries) { ResetProgress(entries - 1); };
    FExaminer.Progress.Step = [this] { StepProgress(); };
}

// ---- start-up, units, saving, closing

void TFrm_ZorvaneAddOn::FormCreate(TObject*)
{
    // The form always opens on the Procedures page, which is where PageControl1's button states
    // start.
    PageControl1->SetActivePage(TabSheet_Procedures);
    if (!FileExists(FExaminer.UnitFileName())) {
        // Only this window closes (once shown); the load below says why.
        FOpenFailed = true;
        TWorkingText none;
        // Loading the missing file into an empty text lets the load report why opening failed.
        LoadUnitFile(FExaminer.UnitFileName(), none);
    }
    // The open runs even after a failed load, and inside ShowingScanLists, so the lists show
    // whatever it produced.
    ShowingScanLists([this] { FExaminer.OpenChosenFile(); });
}

void TFrm_ZorvaneAddOn::FormShow(TObject*)
{
    // Posting WM_CLOSE defers the close until the show has finished, instead of closing the window
    // while it is still being shown.
    if (FOpenFailed) PostMessage(Handle(), WM_CLOSE, 0, 0);
}

void TFrm_ZorvaneAddOn::ComboBox_UnitsChange(TObject*)
{
    // Selections are copied to the engine before SelectUnit, so a list the unit change does not
    // rescan keeps the user's rows.
    ShowingScanLists([this] { FExaminer.SelectUnit(ComboBox_Units->ItemIndex()); });
}

void TFrm_ZorvaneAddOn::Button_SaveClick(TObject*) { FExaminer.SaveUnit(); }

void TFrm_ZorvaneAddOn::Btn_CloseClick(TObject*)
{
    // With nothing loaded there is nothing to save, so nothing to ask.
    if (FExaminer.UnitLoaded() && AskYes("Save changes?")) Button_SaveClick(this);
    // FCloseAsked stops FormCloseQuery from asking the same question again during this Close.
    // Clearing it afterwards makes a close from the title bar ask again.
    FCloseAsked = true;
    Close();
    FCloseAsked = false;
}

void TFrm_ZorvaneAddOn::FormCloseQuery(TObject*, bool& CanClose)
{
    // Leaving without changing CanClose lets the window close: when the question was already
    // asked, when the text is unchanged, or when the user answers No.
    if (FCloseAsked || !FExaminer.TextChanged()) return;
    if (!AskYes("Save changes?")) return;
    try {
        Button_SaveClick(this);
    } catch (const std::exception& error) {
        // Nothing is lost: the window stays open with its text.
        CanClose = false;
        Application->HandleException(error);
    }
}

void TFrm_ZorvaneAddOn::PageControl1Change(TObject*)
{
    TTabSheet* page = PageControl1->ActivePage();
    // These are the three pages that Btn_AddDebugCodeClick maps to a list.
    Btn_AddDebugCode->SetEnabled(page == TabSheet_Procedures || page == TabSheet_Function ||
                                 page == TabSheet_Exceptions);
    Button_CodeMarks->SetEnabled(page == TabSheet_CodeMarks);
}

bool TFrm_ZorvaneAddOn::AskYes(const AnsiString& question)
{
    // Any answer other than Yes, including closing the box, counts as No.
    return MessageBoxA(Handle(), question, "Question", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TFrm_ZorvaneAddOn::About1Click(TObject*)
{
    MessageBoxA(Handle(), AboutWarning, "Information", MB_OK | MB_ICONINFORMATION);
}

// ---- the engine's state in the window

void TFrm_ZorvaneAddOn::ShowUnits()
{
    // The combo box is rebuilt from the engine each time, and its selection follows the engine's
    // SelectedUnit.
    TStrings& items = ComboBox_Units->Items();
    items.Clear();
    for (const AnsiString& unit : FExaminer.Units()) items.Add(unit);
    ComboBox_Units->SetItemIndex(FExaminer.SelectedUnit());
}

void TFrm_ZorvaneAddOn::ShowList(TExaminerList list)
{
    // The rows are brought in line with the entries where they differ, so that a rescan that
    // moved a few numbers costs no new rows.
    TListItems* items = ListViewOf(list)->Items();
    const TListEntries& entries = FExaminer.List(list);
    while (items->Count() > int(entries.size())) items->Delete(items->Count() - 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TListEntry& entry = entries[i];
        TListItem* item = int(i) < items->Count() ? items->Item(int(i)) : items->Add();
        item->SetCaption(entry.Caption);
        TListSubItems subItems = item->SubItems();
        for (size_t k = 0; k < entry.SubItems.size(); ++k) {
            if (int(k) < subItems.Count()) subItems.SetString(int(k), entry.SubItems[k]);
            else subItems.Add(entry.SubItems[k]);
        }
        while (subItems.Count() > int(entry.SubItems.size())) subItems.Delete(subItems.Count() - 1);
        item->SetStateIndex(entry.StateIndex);
        // Selection comes from the engine, so it reflects what TakeSelection stored before the
        // command.
        item->SetSelected(entry.Selected);
    }
}

void TFrm_ZorvaneAddOn::ShowScanLists()
{
    // Custom too: its entries stay across scans, but a command may move their numbers.
    for (int i = 0; i < ExaminerListCount; ++i) ShowList(TExaminerList(i));
}

void TFrm_ZorvaneAddOn::ShowingScanLists(const std::function<void()>& command)
{
    // A list that the command does not scan again keeps the rows the user selected.
    for (int i = 0; i < ExaminerListCount; ++i) TakeSelection(TExaminerList(i));
    // What a failing command did to the text and the lists shows all the same.
    struct Show {
        // The destructor runs both on a normal return and while an exception unwinds. Either way
        // the display is brought up to date, and the exception then continues to the caller.
        TFrm_ZorvaneAddOn* Form;
        ~Show()
        {
            Form->ShowUnits();
            Form->ShowScanLists();
        }
    } show{this};
    command();
}

void TFrm_ZorvaneAddOn::TakeSelection(TExaminerList list)
{
    TListItems* items = ListViewOf(list)->Items();
    TListEntries& entries = FExaminer.List(list);
    // Only the first min(entries, rows) entries are updated. For example, with 4 entries and 3
    // rows, entry 3 keeps its stored Selected.
    for (size_t i = 0; i < entries.size() && int(i) < items->Count(); ++i)
        entries[i].Selected = items->Item(int(i))->Selected();
}

void TFrm_ZorvaneAddOn::TakeOptions()
{
    // Options are read when a command starts, not as they change.
    FExaminer.IndentationSpaces = SpinEdit_Spaces->Value();
    FExaminer.RemoteComputer = Edit_RemoteComputer->Text();
}

void TFrm_ZorvaneAddOn::ResetProgress(int maximum)
{
    ProgressBar1->SetPosition(0);
    // A negative maximum leaves the bar's maximum unchanged.
    if (maximum >= 0) ProgressBar1->SetMax(maximum);
    // A zeroed time stamp makes the next StepProgress paint at once.
    FProgressPainted = {};
}

void TFrm_ZorvaneAddOn::StepProgress()
{
    ProgressBar1->StepBy(1);
    auto now = std::chrono::steady_clock::now();
    // The 16 ms gap limits painting to about sixty times a second. If steps come every
    // millisecond, about one step in sixteen repaints the bar.
    if (now - FProgressPainted < std::chrono::milliseconds(16)) return;
    FProgressPainted = now;
    ProgressBar1->Update();
}

// ---- commands

void TFrm_ZorvaneAddOn::Button_SearchClick(TObject*)
{
    // Only the Custom list is rescanned and shown. No selections are taken and the unit list is
    // not refreshed.
    FExaminer.ScanCustom(Edit_Search->Text());
    ShowList(TExaminerList::Custom);
}

void TFrm_ZorvaneAddOn::Btn_AddDebugCodeClick(TObject*)
{
    TTabSheet* page = PageControl1->ActivePage();
    // Any other page falls to Procedures, but the button is enabled on only these three pages.
    TExaminerList list = page == TabSheet_Function     ? TExaminerList::Functions
                         : page == TabSheet_Exceptions ? TExaminerList::Exceptions
                                                       : TExaminerList::Procedures;
    TakeOptions();
    ShowingScanLists([this, list] { FExaminer.AddDebugCode(list); });
}

void TFrm_ZorvaneAddOn::Button_CodeMarksClick(TObject*)
{
    TakeOptions();
    auto askAllMarks = [this](const AnsiString& question) { return AskYes(question); };
    // The command runs before ShowingScanLists returns, so capturing askAllMarks by reference
    // stays valid.
    ShowingScanLists([this, &askAllMarks] { FExaminer.ReplaceCodeMarks(askAllMarks); });
}

void TFrm_ZorvaneAddOn::Button1Click(TObject*)
{
    // TOwnedPtr frees the review form when this method returns, after ShowModal.
    TOwnedPtr<TForm_Review> review(NewForm<TForm_Review>(this));
    const TWorkingText& text = FExaminer.Text();
    // The maximum here is the line count, so one step per line fills the bar. For example, 100
    // lines give a maximum of 100 and 100 steps.
    ResetProgress(text.Count());
    TStrings& lines = review->RichEdit_FileName->Lines();
    lines.Clear();
    for (const TTextLine& line : text.Lines()) {
        StepProgress();
        lines.Add(line.Text);
    }
    review->ShowModal();
}

void TFrm_ZorvaneAddOn::OpenLineFinder(TExaminerList list)
{
    TListItem* entry = ListViewOf(list)->Selected();
    if (!entry) return;
    // The Line column holds a 1-based line number, read through the sub-item index that LineColumn
    // gives for this list.
    int n = StrToInt(entry->SubItems().Strings(LineColumn(list)));
    TOwnedPtr<TForm_LineFinder> finder(NewForm<TForm_LineFinder>(this));
    const TWorkingText& text = FExaminer.Text();
    ResetProgress(text.Count());
    TStrings& items = finder->ListBox_UnitFile->Items();
    items.Clear();
    for (const TTextLine& line : text.Lines()) {
        StepProgress();
        items.Add(line.Text);
    }
    // The first selection brings the eleven lines below the examined one into view.
    finder->ListBox_UnitFile->SetItemIndex(CheckedAdd(n, 10));
    finder->ListBox_UnitFile->SetItemIndex(CheckedSub(n, 1));
    // Both labels start at the examined line's number.
    finder->Label_LineNum->SetCaption(IntToStr(n));
    finder->Label_CurrentLine->SetCaption(IntToStr(n));
    finder->ShowModal();
}

// Each list's double-click opens the line finder on that list's selected row; a double-click with
// no selected row does nothing.
void TFrm_ZorvaneAddOn::ListView_ProceduresDblClick(TObject*) { OpenLineFinder(TExaminerList::Procedures); }
void TFrm_ZorvaneAddOn::ListView_FunctionsDblClick(TObject*) { OpenLineFinder(TExaminerList::Functions); }
void TFrm_ZorvaneAddOn::ListView_ExceptionsDblClick(TObject*) { OpenLineFinder(TExaminerList::Exceptions); }
void TFrm_ZorvaneAddOn::ListView_ForsDblClick(TObject*) { OpenLineFinder(TExaminerList::Fors); }
void TFrm_ZorvaneAddOn::ListView_WhilesDblClick(TObject*) { OpenLineFinder(TExaminerList::Whiles); }
void TFrm_ZorvaneAddOn::ListView_RepeatsDblClick(TObject*) { OpenLineFinder(TExaminerList::Repeats); }
void TFrm_ZorvaneAddOn::ListView_CustomDblClick(TObject*) { OpenLineFinder(TExaminerList::Custom); }
void TFrm_ZorvaneAddOn::ListView_CodeMarksDblClick(TObject*) { OpenLineFinder(TExaminerList::CodeMarks); }
