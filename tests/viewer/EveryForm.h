#pragma once
// Every form of the program, each made as the program makes it (the main window and the
// examiner as owners of their dialogs), for tests that look at all of them.

#include "About.h"
#include "AddOn_MainForm.h"
#include "FLineFinder.h"
#include "MainFormUnit.h"
#include "NewMessageTrack.h"
#include "OptionsForm.h"
#include "ReviewForm.h"
#include "ScratchFolder.h"
#include "Unit1.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

struct TEveryFormCase {
    const char* Name;   // also the screenshot's file name
    std::function<TCustomForm*()> Make;
    // The focus when the form is shown, then after each Tab.
    std::vector<AnsiString> TabWalk;
};

// Owns the main window and the examiner that the dialogs are made with, on a registry file and a
// unit of the test's own folder.
class TEveryForm {
public:
    TEveryForm()
    {
        setenv("ZORVANE_REGISTRY", Scratch.Path("registry.db").c_str(), 1);
        Application->EnsureQt();
        std::ofstream(Scratch.Path("Unit1.pas"))
            << "unit Unit1;\ninterface\nimplementation\nprocedure Go;\nbegin\nend;\nend.\n";
        Main = NewForm<TForm_Main>(nullptr);
        Form_Main = Main;
    }
    ~TEveryForm()
    {
        TComponent::Free(Main);
        unsetenv("ZORVANE_REGISTRY");
    }
    TFrm_ZorvaneAddOn* Examiner()
    {
        if (!FExaminer) FExaminer = NewForm<TFrm_ZorvaneAddOn>(Main, AnsiString(Scratch.Path("Unit1.pas")));
        return FExaminer;
    }
    std::vector<TEveryFormCase> Cases()
    {
        return {
            {"main-window", [this] { return Main; },
             {"TreeView_Main", "ListViewEx_Messages", "ListView_Source", "TreeView_Main"}},
            {"options", [this] { return new TForm_Options(Main); },
             {"CheckBox_ShowLineNumbers", "CheckBox_ExpandMessages", "CheckBox_ExpandFilters", "CheckBox_SaveKeys",
              "CheckBox_SaveTracking", "Button1", "Button2", "CheckBox_ShowLineNumbers"}},
            {"about", [this] { return new TForm_About(Main); }, {"(none)"}},
            {"add-new-message-track", [this] { return NewForm<TForm_NewMessageTrack>(Main); },
             {"Edit_Message", "CheckBox_Exact", "CheckBox_StartWith", "CheckBox_Containing", "Button2", "Edit_Message"}},
            {"code-examiner", [this] { return Examiner(); },
             {"ComboBox_Units", "ListView_Procedures", "SpinEdit_Spaces", "Edit_RemoteComputer", "Btn_AddDebugCode",
              "Button1", "Btn_Close", "ComboBox_Units"}},
            {"review", [this] { return new TForm_Review(Examiner()); }, {"Button1", "RichEdit_FileName", "Button1"}},
            {"line-finder", [this] { return new TForm_LineFinder(Examiner()); },
             {"ListBox_UnitFile", "Button1", "ListBox_UnitFile"}},
            {"zorvdemo", [] { return NewForm<TForm1>(nullptr); }, {"Button1", "Edit1", "Button1"}},
        };
    }

    ScratchFolder Scratch;
    TForm_Main* Main = nullptr;

private:
    TFrm_ZorvaneAddOn* FExaminer = nullptr;
};
