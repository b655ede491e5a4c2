#pragma once
// A fresh, empty folder per test below ZORVANE_TEST_TMP, removed when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchFolder {
public:
    ScratchFolder() {
        const char* top = std::getenv("ZORVANE_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';   // parameterised tests carry slashes in their names
        FPath = std::filesystem::path(top ? top : "/tmp/zorvane-test") / name;
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with a trailing "/", or a name inside it.
    std::string Path(const std::string& name = "") const { return FPath.string() + "/" + name; }

private:
    std::filesystem::path FPath;
};
