#pragma once
// Compiles a Pascal unit with Free Pascal against the ZorvLink unit the instrumented code uses.

#include <string>
#include <vector>

struct FpcResult {
    bool Compiled = false;
    std::string Output;   // the compiler's messages
};

// outputFolder receives the compiled units; folders are searched for include files and units.
FpcResult CompileWithFpc(const std::string& unitFile, const std::string& outputFolder,
                         const std::vector<std::string>& includeFolders = {});
