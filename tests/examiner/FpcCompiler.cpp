#include "FpcCompiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// Runs argv with the environment given, standard output and error into the file log; the exit
// status as waitpid gives it, or -1 when it could not be started.
int Spawn(std::vector<std::string> args, const std::vector<std::string>& environment, const std::string& log)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    // A variable given replaces the test's own of that name.
    auto given = [&](const char* variable) {
        for (const std::string& v : variables)
            if (std::strncmp(variable, v.c_str(), v.find('=') + 1) == 0) return true;
        return false;
    };
    for (char** variable = environ; *variable; ++variable)
        if (!given(*variable)) envp.push_back(*variable);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

FpcResult CompileWithFpc(const std::string& unitFile, const std::string& outputFolder,
                         const std::vector<std::string>& includeFolders)
{
    std::vector<std::string> args = {"fpc", "-ve", "-FU" + outputFolder, "-FE" + outputFolder,
                                     "-Fu" ZORVANE_PASCAL_CLIENT_DIR};
    for (const std::string& folder : includeFolders) {
        args.push_back("-Fi" + folder);
        args.push_back("-Fu" + folder);
    }
    args.push_back(unitFile);
    std::string log = outputFolder + "/fpc.log";
    int status = Spawn(args, {}, log);
    FpcResult result;
    if (status < 0) {
        result.Output = "fpc could not be started";
        return result;
    }
    result.Output = FileText(log);
    result.Compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& environment)
{
    std::string log = program + ".out";
    int status = Spawn({program}, environment, log);
    ProgramRun run;
    run.Output = FileText(log);
    run.ExitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
