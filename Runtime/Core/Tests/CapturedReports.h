/*
 * Lets a test read back what the code under test reported. The constructor empties one
 * process-wide record and installs two static callbacks, which append to it under a mutex; the
 * accessors hand out copies taken under the same mutex. Because the record is shared, captures
 * must not overlap: a second one would wipe the first one's entries and, when destroyed, switch
 * off its callbacks.
 */
#pragma once
// CapturedReports: while alive, every console print and managed log call of the reporter is
// recorded here instead of reaching standard output, from any thread. The destructor puts both
// callbacks back to null, so a failing test cannot leak its capture into the next one.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Thread.h"

class CapturedReports
{
public:
    struct ConsoleLine
    {
        int consoleType;
        std::string text;
    };
    struct ManagedLog
    {
        std::string message;
        std::string trace;
        int logType;
        bool onMainThread;
    };

    // consoleResult is what the console callback returns to the reporter for each print. The
    // record is reset before the callbacks go in, so entries from an earlier capture cannot mix
    // with new ones.
    explicit CapturedReports(bool allowManagedOffMainThread = false, int consoleResult = 0)
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().console.clear();
        State().managed.clear();
        State().consoleResult = consoleResult;
        SetConsolePrintCallback(&OnConsole);
        SetManagedLogCallback(&OnManaged, allowManagedOffMainThread);
    }
    ~CapturedReports()
    {
        SetConsolePrintCallback(nullptr);
        SetManagedLogCallback(nullptr, false);
    }
    CapturedReports(const CapturedReports&) = delete;
    CapturedReports& operator=(const CapturedReports&) = delete;

    // Returns a copy, so the caller can walk it while other threads go on reporting.
    std::vector<ConsoleLine> Console() const
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        return State().console;
    }
    std::vector<ManagedLog> Managed() const
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        return State().managed;
    }
    // All console text in order, joined.
    std::string Text() const
    {
        std::string all;
        for (const ConsoleLine& line : Console())
            all += line.text;
        return all;
    }
    // Searches the joined text, so a piece may match across the border of two prints.
    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
    bool Empty() const { return Console().empty() && Managed().empty(); }

private:
    struct Shared
    {
        std::mutex mutex;
        std::vector<ConsoleLine> console;
        std::vector<ManagedLog> managed;
        int consoleResult = 0;
    };
    // The callbacks are plain function pointers without a user argument, so they reach their data
    // through this static.
    static Shared& State()
    {
        static Shared s_Shared;
        return s_Shared;
    }

    static int OnConsole(int consoleType, const char* format, va_list args)
    {
        // Longer prints are cut to 4095 characters plus the terminating zero.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(State().mutex);
        State().console.push_back({consoleType, buffer});
        return State().consoleResult;
    }
    static void OnManaged(const char* message, const char* trace, int logType)
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // The thread check runs inside the callback, so it describes the thread that made the log
        // call.
        State().managed.push_back({message, trace, logType, Thread::CurrentThreadIsMainThread()});
    }
};
