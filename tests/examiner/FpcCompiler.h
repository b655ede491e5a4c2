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
// firstArguments go before all others, so a unit folder named there is searched first.
FpcResult CompileWithFpc(const std::string& unitFile, const std::string& outputFolder,
                         const std::vector<std::string>& includeFolders = {},
                         const std::vector<std::string>& firstArguments = {});

// The ZorvLink unit's interface with an implementation that writes each message text on a line
// of standard error; in folder, for a compile that names that folder first.
void WriteTracingZorvLink(const std::string& folder);

struct ProgramRun {
    int ExitCode = -1;   // -1 when the program did not end normally
    std::string Output;  // standard output
    std::string Errors;  // standard error
};

// Runs program with the entries of environment ("NAME=value") added to the test's own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& environment = {});
