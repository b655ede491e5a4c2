#pragma once
// Compiles a Pascal unit or program with Free Pascal against the ZorvLink unit the instrumented
// code uses, and runs a compiled program.

#include <string>
#include <vector>

struct FpcResult {
    bool Compiled = false;
    std::string Output;   // the compiler's messages
};

// outputFolder receives the compiled units; folders are searched for include files and units.
FpcResult CompileWithFpc(const std::string& unitFile, const std::string& outputFolder,
                         const std::vector<std::string>& includeFolders = {});

struct ProgramRun {
    int ExitCode = -1;    // -1 when it did not end by itself
    std::string Output;   // standard output and error
};

// Runs program with the entries of environment ("NAME=value") added to the test's own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& environment);
