/*
 * Finds where this source file lies next to the running program, then builds the example window.
 * The window's button runs StrToInt on the edit box's text and sends the outcome to the viewer
 * through AddDebug.
 */
#include "Unit1.h"

#include "Resource.h"
#include "ZorvLink.h"

#include <filesystem>

AnsiString ExampleUnitFile(const AnsiString& ProgramFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ProgramFile).parent_path();
    const fs::path installed = (folder / ZORVDEMO_INSTALLED_UNIT).lexically_normal();
    const fs::path inClone = (folder / ZORVDEMO_BUILT_UNIT).lexically_normal();
    std::error_code error;
    // The error_code overloads keep a failed check from throwing. The clone's file is used only
    // when the installed copy cannot be found and the clone's can; in every other case the
    // installed path is returned, even if that file is missing.
    if (!fs::exists(installed, error) && fs::exists(inClone, error)) return inClone.string();
    return installed.string();
}

// Where this file lies for the running program, so that the viewer can open it at the line of a
// message's identifier.
const AnsiString UnitFileName = ExampleUnitFile(ProgramFileName());

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form1");
    SetBounds(695, 282, 171, 112);
    SetCaption("Form1");
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    Font().SetColor(clWindowText);

    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetBounds(12, 44, 125, 25);
    Button1->SetCaption("Convert To Integer");
    Button1->SetTabOrder(0);
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

    Edit1 = new TEdit(this);
    Edit1->SetName("Edit1");
    Edit1->SetParent(this);
    Edit1->SetBounds(12, 12, 121, 21);
    Edit1->SetText("A");
    Edit1->SetTabOrder(1);
    EndLoading();
}

void TForm1::Button1Click(TObject*)
{
    try {
        StrToInt(Edit1->Text());
        // Each call passes its own identifier string. The viewer searches for that string in the
        // file named by UnitFileName to open it at this call's line.
        AddDebug(this, "Conversion OK", mtInfo, "", "UniqueStr_65735361", UnitFileName, "");
    } catch (...) {
        AddDebug(this, "Failed To Convert", mtError, "", "UniqueStr_65735375", UnitFileName, "");
    }
}
