#pragma once
// PlayerLog: the player's console. Every console line of the engine (PrintToConsole, the reports
// of errors, warnings and logs, the scripts' Debug.Log) comes here once the player installs it as
// the console callback, and here alone it is decided where the line goes:
// - into the run's log file, always, exactly as printed (one file per run, overwritten);
// - to the user's console when a person running the app needs it: the life-cycle lines, what was
//   loaded, the summary, and the errors and warnings, each text once (a repeat goes to the file
//   alone) and without the source position the reporter adds ("(Filename: F Line: N)").
//   Log reports (ORVEL_LOG, a script's Debug.Log) and the lines of the detail topics
//   (Runtime/Core/ConsoleTopic.h) stay in the file unless a report asks for them: `startup`
//   the start-up's detail, `input` the input feed's lines, and `log` every line as the engine
//   prints it (repeats and source positions included).
// Any thread may print; the lines are written whole, one at a time.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/Mutex.h"

// Which of the lines kept out of the console by default are shown (the player's --report names).
struct PlayerLogShows
{
    bool everyLine = false; // log
    bool startup = false;   // startup
    bool input = false;     // input
};

// How a console line reaches the user's console.
enum class ConsoleLineShown
{
    kNo,        // the log file only
    kWhole,     // as printed
    kOnceShort, // the first time its text comes, without the reporter's source position
};
// The rule, for a line of the channel (ConsoleType) and topic.
ConsoleLineShown ShowOnConsole(int channel, ConsoleTopic topic, const PlayerLogShows& shows);

class PlayerLog
{
public:
    // Writes text of the given length to the user's console.
    using ConsoleWriter = void (*)(const char* text, size_t length);

    explicit PlayerLog(const PlayerLogShows& shows, ConsoleWriter writer = &WriteToStandardOutput);
    ~PlayerLog();
    PlayerLog(const PlayerLog&) = delete;
    PlayerLog& operator=(const PlayerLog&) = delete;

    // Opens the log file, emptying it (its folder is made when missing). False, with the reason,
    // when it cannot be written: the run goes on with its console alone.
    bool OpenFile(const std::string& path, std::string& error);
    void CloseFile();
    // The open log file's path; empty when none is open.
    const std::string& GetPath() const { return m_Path; }

    // One console line (or a text of several, printed at once).
    void Print(int channel, ConsoleTopic topic, std::string_view text);

    // Errors and warnings shown on the console, and the repeats of them kept to the file.
    int GetProblemsShown() const { return m_ProblemsShown; }
    int GetRepeatsHidden() const { return m_RepeatsHidden; }

    static void WriteToStandardOutput(const char* text, size_t length);

private:
    PlayerLogShows m_Shows;
    ConsoleWriter m_Writer;
    std::FILE* m_File = nullptr;
    std::string m_Path;
    // The hashes of the error and warning texts shown so far.
    struct SeenTexts;
    SeenTexts* m_Seen;
    int m_ProblemsShown = 0;
    int m_RepeatsHidden = 0;
    Mutex m_Mutex;
};

// The player's log for the process: made once, installed as the engine's console callback, and
// never destroyed (the engine prints up to its last exit handler). A second call changes nothing
// and answers the log already made.
PlayerLog& StartPlayerLog(const PlayerLogShows& shows, PlayerLog::ConsoleWriter writer);
// The log StartPlayerLog made; null before.
PlayerLog* GetPlayerLog();
