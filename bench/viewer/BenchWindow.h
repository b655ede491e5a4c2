// A shown main window of its own, with its own registry file, for the viewer's benchmarks.
#pragma once

#include "ControlPeer.h"
#include "MainFormUnit.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Brings the peers up to date and paints them now, as the next frame would, so that the paint is
// part of the figure.
inline void PaintNow()
{
    TFramePacer::PostAllNow();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

inline long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}
