#pragma once
// The texts of one typical trace message, as a client passes them to AddTrace.

#include "OleAuto.h"

#include <vector>

struct TTraceArgs {
    TTraceArgs()
    {
        for (const char16_t* t : {u"TForm1", u"Button clicked", u"Group A", u"HOST", u"UniqueStr_65735361",
                                  u"/home/dev/project/Unit1.pas"})
            Texts.push_back(SysAllocWide(t));
    }
    ~TTraceArgs()
    {
        for (BSTR s : Texts) SysFreeString(s);
    }
    TTraceArgs(const TTraceArgs&) = delete;
    TTraceArgs& operator=(const TTraceArgs&) = delete;
    std::vector<BSTR> Texts;
};
