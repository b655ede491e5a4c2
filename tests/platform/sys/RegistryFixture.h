#pragma once
// Each test gets its own registry file in its own scratch folder.

#include "Registry.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The message of the registry error that f raises, or "<no error>".
template <typename F>
AnsiString ErrorOf(F&& f) {
    try {
        f();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return "<no error>";
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("ZORVANE_REGISTRY", RegistryFile().c_str(), 1); }
    void TearDown() override { unsetenv("ZORVANE_REGISTRY"); }
    std::string RegistryFile() const { return Scratch.Path("registry.db"); }

    // A machine key written in one go, for tests that start from stored data.
    static void WriteMachineString(const AnsiString& key, const AnsiString& name, const AnsiString& value) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(key, true)) << key;
        reg.WriteString(name, value);
    }
    static AnsiString ReadMachineString(const AnsiString& key, const AnsiString& name) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(key))
            return "<no key>";
        if (!reg.ValueExists(name))
            return "<no value>";
        return reg.ReadString(name);
    }

    ScratchFolder Scratch;
};
