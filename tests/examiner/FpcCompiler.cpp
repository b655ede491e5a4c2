/*
 * Runs the Free Pascal compiler and compiled test programs as child processes, sending each one's
 * standard output and error to files that are read back once the child has ended. Spawn is the
 * only place a process is started. CompileWithFpc builds the fpc command line and sends both
 * streams into fpc.log in its output folder. RunProgram sends the streams to files named after the
 * program. WriteTracingZorvLink copies the interface text of the real ZorvLink.pas from the client
 * folder and adds a body that prints each message, for compiles that search its folder first.
 */
#include "FpcCompiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// Returns the whole file as text. When the file cannot be opened, the stream copies nothing and
// the result is empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs argv with the entries of environment ("NAME=value") added to the test's own, standard
// output and error to the files; its wait status, or -1 when it did not start.
int Spawn(std::vector<std::string> args, const std::vector<std::string>& environment, const std::string& outFile,
          const std::string& errFile)
{
    // args is taken by value so that data() gives writable pointers that stay valid until the
    // child has started. The closing null entry is the terminator posix_spawnp needs.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // This is copied for the same reason as args, since envp points into these strings.
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    // A variable given replaces the test's own of that name.
    auto given = [&](const char* variable) {
        // The name is compared together with its '=', so a given "PATH=" does not hide "PATHEXT=".
        // For "LD_LIBRARY_PATH=/x" the '=' is at index 15, so 16 characters are compared.
        for (const std::string& v : variables)
            if (std::strncmp(variable, v.c_str(), v.find('=') + 1) == 0) return true;
        return false;
    };
    // The inherited entries come first, leaving out those that are overridden, and the given
    // entries follow them.
    for (char** variable = environ; *variable; ++variable)
        if (!given(*variable)) envp.push_back(*variable);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // When both streams go to one file, error is made a duplicate of output. They then share one
    // file offset and interleave, instead of each writing from offset 0 over the other.
    if (errFile == outFile) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH, so "fpc" needs no folder.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Waits again until the child has been reaped, so a wait that returns early does not lose the
    // status.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

}  // namespace

FpcResult CompileWithFpc(const std::string& unitFile, const std::string& outputFolder,
                         const std::vector<std::string>& includeFolders, const std::vector<std::string>& firstArguments)
{
    // -FU and -FE put the compiled units and the executable into outputFolder, and -ve makes fpc
    // report errors in the log.
    std::vector<std::string> args = {"fpc", "-ve", "-FU" + outputFolder, "-FE" + outputFolder};
    args.insert(args.end(), firstArguments.begin(), firstArguments.end());
    args.push_back("-Fu" ZORVANE_PASCAL_CLIENT_DIR);
    for (const std::string& folder : includeFolders) {
        args.push_back("-Fi" + folder);
        // Each folder is added both as an include path (-Fi) and as a unit path (-Fu).
        args.push_back("-Fu" + folder);
    }
    args.push_back(unitFile);
    std::string log = outputFolder + "/fpc.log";
    int status = Spawn(args, {}, log, log);
    FpcResult result;
    if (status == -1) {
        result.Output = "fpc could not be started";
        return result;
    }
    result.Output = ReadFile(log);
    // A compiler ended by a signal counts as failed, the same as one that exits with a nonzero
    // code.
    result.Compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void WriteTracingZorvLink(const std::string& folder)
{
    std::string real = ReadFile(ZORVANE_PASCAL_CLIENT_DIR "/ZorvLink.pas");
    // Keeps everything up to and including the line end before the "implementation" line. With no
    // such line, npos + 1 wraps to 0 and the kept part is empty.
    std::string interfacePart = real.substr(0, real.find("\nimplementation\n") + 1);
    const char* const parameters =
        "(Sender: TObject; const MessageStr: AnsiString; MessageType: %s;\n"
        "  const MessageGroup, MessageID, UnitFileName, RemoteComputer: AnsiString);\n"
        "begin\n  WriteLn(StdErr, MessageStr);\nend;\n\n";
    char general[512], dialogs[512];
    // One template gives two AddDebug overloads that differ only in the message-type parameter,
    // LongInt or TMsgDlgType. Each overload writes just MessageStr to standard error.
    std::snprintf(general, sizeof general, parameters, "LongInt");
    std::snprintf(dialogs, sizeof dialogs, parameters, "TMsgDlgType");
    std::ofstream(folder + "/ZorvLink.pas") << interfacePart << "implementation\n\nprocedure AddDebug" << general
                                            << "procedure AddDebug" << dialogs << "end.\n";
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& environment)
{
    ProgramRun run;
    // The output files sit beside the program, for example before/Prog.out and before/Prog.err.
    std::string out = program + ".out", err = program + ".err";
    int status = Spawn({program}, environment, out, err);
    // ExitCode stays -1 when the program could not be started or was ended by a signal.
    if (status != -1 && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
    run.Output = ReadFile(out);
    run.Errors = ReadFile(err);
    return run;
}
