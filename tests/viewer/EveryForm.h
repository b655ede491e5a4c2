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

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
    // beforeMain runs on the test's registry before the main window is made (stored settings).
    explicit TEveryForm(const std::function<void()>& beforeMain = {})
    {
        setenv("ZORVANE_REGISTRY", Scratch.Path("registry.db").c_str(), 1);
        Application->EnsureQt();
        if (beforeMain) beforeMain();
        std::ofstream(Scratch.Path("Unit1.pas")) << UnitText;
        Main = NewForm<TForm_Main>(nullptr);
        Form_Main = Main;
    }
    ~TEveryForm()
    {
        TComponent::Free(Main);
        unsetenv("ZORVANE_REGISTRY");
    }
    // Messages of every type from a few classes, groups and computers, so that pictures show
    // the window at work.
    void SendMessages(int count)
    {
        const char16_t* classes[] = {u"TForm1", u"TDataModule2", u"TOrderList"};
        const char16_t* groups[] = {u"Startup", u"Database", u""};
        const char16_t* texts[] = {u"Conversion OK", u"Failed To Convert", u"Opening the orders table",
                                   u"Printer not ready"};
        for (int i = 0; i < count; ++i) {
            BSTR b[] = {SysAllocWide(classes[i % 3]), SysAllocWide(texts[i % 4]), SysAllocWide(groups[(i / 2) % 3]),
                        SysAllocWide(i % 5 ? u"BUILD-PC" : u"office-7"), SysAllocWide(u"UniqueStr_1"),
                        SysAllocWide(u"/src/Unit1.pas")};
            Main->AddTrace(b[0], b[1], i % 4, b[2], b[3], b[4], b[5], 45000.5 + i / 1440.0);
            for (BSTR text : b) SysFreeString(text);
        }
    }
    TFrm_ZorvaneAddOn* Examiner()
    {
        if (!FExaminer) FExaminer = NewForm<TFrm_ZorvaneAddOn>(Main, ExampleUnit());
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
            {"review", [this] { return Review(); }, {"Button1", "RichEdit_FileName", "Button1"}},
            {"line-finder", [this] { return LineFinder(); },
             {"ListBox_UnitFile", "Button1", "ListBox_UnitFile"}},
            {"zorvdemo", [] { return NewForm<TForm1>(nullptr); }, {"Button1", "Edit1", "Button1"}},
        };
    }

    ScratchFolder Scratch;
    TForm_Main* Main = nullptr;

private:
    static constexpr const char* UnitText = "unit Unit1;\ninterface\nimplementation\nprocedure Go;\nbegin\nend;\nend.\n";
    // The examiner shows its unit's path: for its picture the unit lies in a folder that names
    // nothing of this machine or its build. Written whole under another name first, since tests
    // running at once write it too; the test's own folder serves where that folder cannot be had.
    AnsiString ExampleUnit()
    {
        const std::string folder = "/tmp/Example1", path = folder + "/Unit1.pas";
        const std::string part = path + "." + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        std::ofstream(part) << UnitText;
        if (rename(part.c_str(), path.c_str()) == 0) return path;
        std::remove(part.c_str());
        return Scratch.Path("Unit1.pas");
    }
    // The review window on the unit's lines, as "&Review Changed File" opens it.
    TForm_Review* Review()
    {
        auto* review = new TForm_Review(Examiner());
        std::ifstream unit(Scratch.Path("Unit1.pas"));
        for (std::string line; std::getline(unit, line);) review->RichEdit_FileName->Lines().Add(line);
        return review;
    }
    // The line finder on the unit's lines with its procedure's line examined, as a double-click
    // on the examiner's list opens it.
    TForm_LineFinder* LineFinder()
    {
        auto* finder = new TForm_LineFinder(Examiner());
        std::ifstream unit(Scratch.Path("Unit1.pas"));
        for (std::string line; std::getline(unit, line);) finder->ListBox_UnitFile->Items().Add(line);
        finder->ListBox_UnitFile->SetItemIndex(3);
        finder->Label_LineNum->SetCaption("4");
        finder->Label_CurrentLine->SetCaption("4");
        return finder;
    }

public:

private:
    TFrm_ZorvaneAddOn* FExaminer = nullptr;
};
