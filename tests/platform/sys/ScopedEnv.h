/*
 * Sets one environment variable, or removes it when value is null, for the object's lifetime; the
 * destructor puts back the earlier value, or removes the variable if there was none.
 */
#pragma once

#include <cstdlib>
#include <string>

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : FName(name) {
        const char* old = getenv(name);
        FHad = old != nullptr;
        // Copied now, because setenv may invalidate the pointer getenv returned.
        if (FHad)
            FOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (FHad)
            setenv(FName.c_str(), FOld.c_str(), 1);
        else
            unsetenv(FName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string FName, FOld;
    bool FHad;
};
