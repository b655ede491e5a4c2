// A shown main window of its own, with its own registry file, for the viewer's benchmarks.
#pragma once

#include "MainFormUnit.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

struct TBenchWindow {
    explicit TBenchWindow(const char* name)
    {
        std::string pattern = std::string("/tmp/zorvane-") + name + "-XXXXXX";
        Dir = ::mkdtemp(pattern.data());
        setenv("ZORVANE_REGISTRY", (Dir + "/registry.db").c_str(), 1);
        Application->EnsureQt();
        Form = NewForm<TForm_Main>(nullptr);
        Form->Show();
        Settle();
    }
    ~TBenchWindow()
    {
        TComponent::Free(Form);
        std::remove((Dir + "/registry.db").c_str());
        ::rmdir(Dir.c_str());
    }
    TBenchWindow(const TBenchWindow&) = delete;
    TBenchWindow& operator=(const TBenchWindow&) = delete;
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::string Dir;
    TForm_Main* Form = nullptr;
};
