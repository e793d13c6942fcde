#pragma once
// Runs a shell command for a test (a built program with its arguments and redirections) and keeps
// what it writes to standard output and its exit status: -1 when it could not be started or did
// not exit normally (a signal).

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandRun
{
    int status = -1;
    std::string output;
};

inline CommandRun RunShellCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
