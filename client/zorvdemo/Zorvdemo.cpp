// The example client: one window whose button traces the outcome of a conversion.

#include "Unit1.h"

int main()
{
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    TApplication::DoneApplication();
    return 0;
}
