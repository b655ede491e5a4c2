#include "FpcCompiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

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
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::string log = outputFolder + "/fpc.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "fpc", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    FpcResult result;
    if (spawned != 0) {
        result.Output = "fpc could not be started";
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    result.Output = text.str();
    result.Compiled = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}
