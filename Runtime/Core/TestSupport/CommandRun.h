#pragma once
// Runs a shell command for a test (a built program with its arguments and redirections) and keeps
// what it writes to standard output and its exit status: -1 when it could not be started, did not
// exit normally (a signal) or ran past its time limit.
//
// The command runs in a process group of its own. A command that has not closed its output by the
// time limit is a hang: before the whole group is killed, what each of its processes is doing
// (its threads' states, kernel wait points and kernel stacks, and a debugger's backtrace of every
// thread when gdb is installed) is written to standard error and to the run's output, so that the
// test's log shows where it stood instead of a bare timeout of the test runner.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct CommandRun
{
    int status = -1;
    std::string output;
};

// A command started by StartShellCommand: its shell's process (the group's leader) and the read end
// of its output.
struct RunningCommand
{
    pid_t pid = -1;
    int output = -1;
};

// The time a test command may run: below the test runner's own limit, so that a hang is reported
// here with its stacks. Longer under the sanitizers, whose runs are several times slower.
// ORVEL_TEST_COMMAND_SECONDS overrides it.
inline int TestCommandTimeLimitSeconds()
{
    if (const char* set = std::getenv("ORVEL_TEST_COMMAND_SECONDS"))
        if (const int seconds = std::atoi(set); seconds > 0)
            return seconds;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 280;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return 280;
#else
    return 100;
#endif
#else
    return 100;
#endif
}

inline RunningCommand StartShellCommand(const std::string& command)
{
    RunningCommand running;
    // Both ends close on exec: a command started meanwhile by another thread must not inherit this
    // one's write end, which would hold its reader's end of file back until that other command
    // exits (the dup2 below gives this command its standard output without the flag).
    int pipeEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return running;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* const argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    const int spawned = posix_spawn(&running.pid, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        running.pid = -1;
        return running;
    }
    running.output = pipeEnds[0];
    return running;
}

inline std::string ReadSmallFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What every process of the group is doing: its command line, and per thread its name, state,
// kernel wait point and kernel stack; then a debugger's backtrace of all its threads.
inline std::string DescribeProcessGroup(pid_t group)
{
    std::string report;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return report;
    std::vector<pid_t> members;
    while (dirent* entry = readdir(processes))
    {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && getpgid(pid) == group)
            members.push_back(pid);
    }
    closedir(processes);
    for (const pid_t pid : members)
    {
        const std::string folder = "/proc/" + std::to_string(pid);
        std::string commandLine = ReadSmallFile(folder + "/cmdline");
        for (char& c : commandLine)
            c = c == '\0' ? ' ' : c;
        report += "process " + std::to_string(pid) + ": " + commandLine + "\n";
        if (DIR* threads = opendir((folder + "/task").c_str()))
        {
            while (dirent* entry = readdir(threads))
            {
                if (entry->d_name[0] == '.')
                    continue;
                const std::string task = folder + "/task/" + entry->d_name;
                std::string name = ReadSmallFile(task + "/comm");
                if (!name.empty() && name.back() == '\n')
                    name.pop_back();
                const std::string stat = ReadSmallFile(task + "/stat");
                const size_t close = stat.rfind(')');
                const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
                report += "  thread " + std::string(entry->d_name) + " \"" + name + "\" " + state + " in " +
                          ReadSmallFile(task + "/wchan") + "\n";
                std::istringstream stack(ReadSmallFile(task + "/stack"));
                for (std::string line; std::getline(stack, line);)
                    report += "    " + line + "\n";
            }
            closedir(threads);
        }
        if (access("/usr/bin/gdb", X_OK) == 0)
        {
            const std::string debugger = "timeout 30 /usr/bin/gdb -nx -batch -p " + std::to_string(pid) +
                                         " -ex 'thread apply all bt' 2>&1 </dev/null";
            if (FILE* pipe = popen(debugger.c_str(), "r"))
            {
                char buffer[4096];
                size_t read = 0;
                while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                    report.append(buffer, read);
                pclose(pipe);
            }
        }
    }
    return report;
}

// Reads the command's output until it closes it or the deadline passes, then waits for it. Past
// the deadline the group is described and killed, and the status is -1.
inline CommandRun FinishShellCommand(RunningCommand& running, std::chrono::steady_clock::time_point deadline)
{
    CommandRun run;
    if (running.pid < 0)
        return run;
    bool timedOut = false;
    char buffer[4096];
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd watched{running.output, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count() < 1000 ? left.count() : 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t read = ::read(running.output, buffer, sizeof(buffer));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(read));
    }
    if (timedOut)
    {
        const std::string report = "\n[the command ran past its time limit; its processes:]\n" + DescribeProcessGroup(running.pid);
        std::fprintf(stderr, "%s\n", report.c_str());
        run.output += report;
        kill(-running.pid, SIGKILL);
    }
    close(running.output);
    running.output = -1;
    int status = 0;
    while (waitpid(running.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    running.pid = -1;
    return run;
}

// seconds: the time limit, TestCommandTimeLimitSeconds() when 0.
inline CommandRun RunShellCommand(const std::string& command, int seconds = 0)
{
    RunningCommand running = StartShellCommand(command);
    const int limit = seconds > 0 ? seconds : TestCommandTimeLimitSeconds();
    return FinishShellCommand(running, std::chrono::steady_clock::now() + std::chrono::seconds(limit));
}

// Runs the shell commands side by side and keeps what each wrote and its status, as
// RunShellCommand does for one (with its time limit for all of them together): the wait is that of
// the slowest, not their sum.
inline std::vector<CommandRun> RunShellCommandsAtOnce(const std::vector<std::string>& commands, int seconds = 0)
{
    std::vector<RunningCommand> running;
    running.reserve(commands.size());
    for (const std::string& command : commands)
        running.push_back(StartShellCommand(command));
    const int limit = seconds > 0 ? seconds : TestCommandTimeLimitSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    // The others go on meanwhile; each waits only once its pipe is full.
    std::vector<CommandRun> runs;
    runs.reserve(running.size());
    for (RunningCommand& command : running)
        runs.push_back(FinishShellCommand(command, deadline));
    return runs;
}

// Runs the shell commands, at most atOnce of them at a time, each with its own time limit from its
// start (RunShellCommand's), and keeps what each wrote and its status, in the commands' order.
inline std::vector<CommandRun> RunShellCommandsAtMost(const std::vector<std::string>& commands, size_t atOnce, int seconds = 0)
{
    std::vector<CommandRun> runs(commands.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t n = next++; n < commands.size(); n = next++)
            runs[n] = RunShellCommand(commands[n], seconds);
    };
    std::vector<std::thread> workers;
    for (size_t n = 0; n < std::min(std::max<size_t>(atOnce, 1), commands.size()); ++n)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    return runs;
}
