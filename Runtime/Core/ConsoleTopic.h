#pragma once
// What a console line is about, beside its channel (ConsoleType): the engine's detail that a
// person running the app does not need to read, tagged where it is printed, so that the shell's
// console (the player's log, Classes/PlayerLog) can keep it out of the user's console and in its
// log file. Without such a console every line reaches standard output as before.
//
// The topic belongs to the thread that prints: ConsoleTopicScope sets it for a stretch of code
// (every line printed and every report made inside it), PrintToConsoleAbout for one line. Lines
// printed outside any scope are kConsoleTopicGeneral, decided by their channel alone.

#include <cstddef>
#include <string_view>

enum ConsoleTopic : int
{
    kConsoleTopicGeneral = 0,
    // The start-up's detail: the graphics device, its driver and extensions, the managed runtime's
    // folders and modules, the engine's version and the managers it leaves out.
    kConsoleTopicStartup = 1,
    // The scripted input feed's lines: its file, the axes of each frame, its peaks.
    kConsoleTopicInput = 2,
    // Engine detail for the log alone: the services' notes, the shut-down and its statistics.
    kConsoleTopicDetail = 3,
    // What the scripts report through Debug.Log and its kin.
    kConsoleTopicScript = 4,
};

// The topic of the lines this thread prints now.
ConsoleTopic GetConsoleTopic();

class ConsoleTopicScope
{
public:
    explicit ConsoleTopicScope(ConsoleTopic topic);
    ~ConsoleTopicScope();
    ConsoleTopicScope(const ConsoleTopicScope&) = delete;
    ConsoleTopicScope& operator=(const ConsoleTopicScope&) = delete;

private:
    ConsoleTopic m_Previous;
};

// PrintToConsole with the topic for this one line.
void PrintToConsoleAbout(ConsoleTopic topic, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The length of a report's text without the source position the reporter adds after it
// (" (Filename: F Line: N)\n", " (Error: E Filename: F Line: N)\n", or for a text of several lines
// " \n(Filename: F Line: N)\n\n"); the whole length when the text does not end with one.
size_t ReportTextLength(std::string_view line);
