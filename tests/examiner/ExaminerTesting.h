/*
 * Small test helpers: raw file reads and writes, turning lists of lines into a TWorkingText and
 * back, and a clock whose tick count the tests control.
 */
#pragma once
// Small helpers shared by the examiner's tests.

#include "SysServices.h"
#include "WorkingText.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every line, the last one included, gets the end string, so the bytes always end with one.
inline std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\n")
{
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

inline TWorkingText TextOf(const std::vector<std::string>& lines)
{
    TWorkingText text;
    text.LoadFromBytes(JoinLines(lines));
    return text;
}

inline std::vector<std::string> LinesOf(const TWorkingText& text)
{
    std::vector<std::string> lines;
    for (const TTextLine& line : text.Lines()) lines.push_back(line.Text);
    return lines;
}

// The tick count counts up by one from start at every read, so message identifiers are known.
class FakeClock {
public:
    explicit FakeClock(DWORD start = 1000)
    {
        // The lambda reads FNow through this at each call, so assigning FNow afterwards still
        // takes effect.
        SetTickCountFunction([this] { return FNow++; });
        FNow = start;
    }
    // Passing an empty function puts the default tick count back. Copying is deleted because the
    // installed lambda points at this object.
    ~FakeClock() { SetTickCountFunction({}); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

private:
    DWORD FNow = 0;
};
