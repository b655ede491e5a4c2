#pragma once
// The main window shown offscreen with its own registry file; messages go straight to AddTrace.

#include "MainFormUnit.h"
#include "ScratchFolder.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

// One message as a client sends it.
struct TMessageSpec {
    const char16_t* Class = u"TForm1";
    const char16_t* Text = u"Hello";
    int32_t Type = 0;
    const char16_t* Group = u"";
    const char16_t* Computer = u"PC1";
    AnsiString ID = "UniqueStr_1";
    AnsiString Unit = "/src/Unit1.pas";
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZORVANE_REGISTRY", Scratch.Path("registry.db").c_str(), 1);
        Application->EnsureQt();
        OpenWindow();
    }
    void TearDown() override
    {
        CloseWindow();
        unsetenv("ZORVANE_REGISTRY");
    }
    // The window's start and end as the program has them, on the test's registry file: creation
    // reads the settings, destruction writes them.
    void OpenWindow()
    {
        Form = NewForm<TForm_Main>(nullptr);
        Form->Show();
        UiTest::Settle();
    }
    void CloseWindow()
    {
        if (Form) TComponent::Free(Form);
        Form = nullptr;
    }
    void Send(const TMessageSpec& m)
    {
        BSTR texts[] = {SysAllocWide(m.Class), SysAllocWide(m.Text), SysAllocWide(m.Group),
                        SysAllocWide(m.Computer), SysAllocWide(AnsiToWide(m.ID)),
                        SysAllocWide(AnsiToWide(m.Unit))};
        Form->AddTrace(texts[0], texts[1], m.Type, texts[2], texts[3], texts[4], texts[5], 45000.5);
        for (BSTR s : texts) SysFreeString(s);
    }
    TListItems* Rows() { return Form->ListViewEx_Messages->Items(); }
    // The message texts of the listed rows, in list order.
    std::vector<AnsiString> Listed()
    {
        std::vector<AnsiString> texts;
        for (int i = 0; i < Rows()->Count(); ++i) texts.push_back(Rows()->Item(i)->SubItems().Strings(0));
        return texts;
    }
    TTreeNode* NodeOf(const AnsiString& text, const AnsiString& parent = "")
    {
        for (int i = 0; i < Form->TreeView_Main->Items()->Count(); ++i) {
            TTreeNode* n = Form->TreeView_Main->Items()->Item(i);
            if (n->Text() == text && (n->Parent() ? n->Parent()->Text() : AnsiString()) == parent) return n;
        }
        return nullptr;
    }
    // A file of the test's folder holding exactly these bytes; its path.
    AnsiString WriteFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Scratch.Path(name), std::ios::binary) << bytes;
        return Scratch.Path(name);
    }
    // Sends a message from the unit and opens the unit from the message's row, as a double
    // click on the row does.
    void OpenFromMessage(const AnsiString& unit, const AnsiString& id = "UniqueStr_1")
    {
        TMessageSpec m;
        m.ID = id;
        m.Unit = unit;
        Send(m);
        Rows()->Item(Rows()->Count() - 1)->SetSelected(true);
        Form->ListViewEx_MessagesDblClick(Form->ListViewEx_Messages);
    }
    TListItems* SourceRows() { return Form->ListView_Source->Items(); }
    // The selected source row's index, or -1.
    int SelectedSourceRow()
    {
        TListItem* row = Form->ListView_Source->Selected();
        return row ? row->Index() : -1;
    }
    AnsiString SourceHeader() { return Form->ListView_Source->Columns()->Items(0)->Caption(); }
    AnsiString Status() { return Form->StatusBar_Main->Panels(0)->Text(); }
    // A point inside the row as the list shows it now (the row must be in view).
    TPoint RowPoint(TCustomListView* list, int row)
    {
        for (int y = 0; y < list->Height(); ++y)
            if (TListItem* item = list->GetItemAt(20, y); item && item->Index() == row) return {20, y + 2};
        ADD_FAILURE() << "row " << row << " is not in view";
        return {0, 0};
    }
    ScratchFolder Scratch;
    TForm_Main* Form = nullptr;
};
