#pragma once
// The Code Examiner's window: it shows the engine's unit list, lists and options and forwards the
// user's commands to it.

#include "CodeExaminer.h"
#include "ComCtrls.h"
#include "ImgList.h"
#include "ListView.h"
#include "Menus.h"
#include "Spin.h"
#include "StdCtrls.h"

#include <array>
#include <chrono>
#include <functional>

class TFrm_ZorvaneAddOn : public TForm {
public:
    // FileName: the project or unit chosen in the open dialog. Create with NewForm, which runs
    // FormCreate.
    TFrm_ZorvaneAddOn(TComponent* AOwner, const AnsiString& FileName);
    AnsiString ClassName() const override { return "TFrm_ZorvaneAddOn"; }

    TPanel* Panel5;
    TLabel* Label5;
    TComboBox* ComboBox_Units;
    TPageControl* PageControl1;
    TTabSheet* TabSheet_Procedures;
    TTabSheet* TabSheet_Function;
    TTabSheet* TabSheet_Exceptions;
    TTabSheet* TabSheet_Fors;
    TTabSheet* TabSheet_Whiles;
    TTabSheet* TabSheet_Repeats;
    TTabSheet* TabSheet_Custom;
    TTabSheet* TabSheet_CodeMarks;
    TListView* ListView_Procedures;
    TListView* ListView_Functions;
    TListView* ListView_Exceptions;
    TListView* ListView_Fors;
    TListView* ListView_Whiles;
    TListView* ListView_Repeats;
    TListView* ListView_Custom;
    TListView* ListView_CodeMarks;
    TPanel* Panel1;
    TLabel* Label1;
    TEdit* Edit_Search;
    TButton* Button_Search;
    TImageList* ImageList1;
    TProgressBar* ProgressBar1;
    TPanel* Panel2;
    TLabel* Label4;
    TLabel* Label3;
    TSpinEdit* SpinEdit_Spaces;
    TLabel* Label2;
    TEdit* Edit_RemoteComputer;
    TPanel* Panel4;
    TButton* Btn_AddDebugCode;
    TButton* Button1;
    TButton* Button_CodeMarks;
    TButton* Btn_Close;
    TMainMenu* MainMenu1;
    TMenuItem* About1;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void ComboBox_UnitsChange(TObject* Sender);
    void Button_SaveClick(TObject* Sender);
    void Btn_CloseClick(TObject* Sender);
    void PageControl1Change(TObject* Sender);
    void About1Click(TObject* Sender);
    void Button_SearchClick(TObject* Sender);
    void Btn_AddDebugCodeClick(TObject* Sender);
    void Button_CodeMarksClick(TObject* Sender);
    void Button1Click(TObject* Sender);
    void ListView_ProceduresDblClick(TObject* Sender);
    void ListView_FunctionsDblClick(TObject* Sender);
    void ListView_ExceptionsDblClick(TObject* Sender);
    void ListView_ForsDblClick(TObject* Sender);
    void ListView_WhilesDblClick(TObject* Sender);
    void ListView_RepeatsDblClick(TObject* Sender);
    void ListView_CustomDblClick(TObject* Sender);
    void ListView_CodeMarksDblClick(TObject* Sender);

    // The engine behind the window: its working text, unit list and lists.
    TCodeExaminer& Examiner() { return FExaminer; }
    TListView* ListViewOf(TExaminerList list) const { return FListViews[size_t(list)]; }
    // The chosen file could not be opened: the window closes as soon as it is shown.
    bool OpenFailed() const { return FOpenFailed; }

private:
    void CreateComponents();
    TListView* CreateList(TTabSheet* sheet, const AnsiString& name, TExaminerList list, bool nameColumn,
                          bool stateImages);
    TButton* CreateButton(TWinControl* parent, const AnsiString& name, const AnsiString& caption, int left,
                          int top, int width);
    TLabel* CreateLabel(TWinControl* parent, const AnsiString& name, const AnsiString& caption, int left, int top);
    void BindEngine();
    // The engine's state into the unit list and the lists.
    void ShowUnits();
    void ShowList(TExaminerList list);
    void ShowScanLists();
    // Runs an engine command on the lists' selections, then shows the units and lists, also when
    // it failed.
    void ShowingScanLists(const std::function<void()>& command);
    void TakeSelection(TExaminerList list);
    void TakeOptions();
    void ResetProgress(int maximum);
    // One step of the progress bar; the bar is painted at once about once a frame, as the work
    // between lets no paint through.
    void StepProgress();
    void OpenLineFinder(TExaminerList list);
    // A "Question" box with Yes and No over the window.
    bool AskYes(const AnsiString& question);

    TCodeExaminer FExaminer;
    std::array<TListView*, ExaminerListCount> FListViews{};
    bool FOpenFailed = false;
    bool FCloseAsked = false;
    std::chrono::steady_clock::time_point FProgressPainted;
};
