/*
 * Keeps a per-thread topic for console lines and measures how much of a printed report is its own
 * text. A ConsoleTopicScope saves the thread's topic and puts it back when it ends, so scopes nest
 * and must end in reverse order. PrintToConsoleAbout wraps one print in such a scope, so code
 * called during the print can ask GetConsoleTopic. ReportTextLength does not use the topic: it
 * parses a finished line backwards from its end.
 */
#include "Runtime/Core/ConsoleTopic.h"

#include <cstdarg>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Plain data: lines are printed from the first static initialiser to the last destructor.
thread_local ConsoleTopic t_Topic = kConsoleTopicGeneral;

// A lone "-" is refused: the minus is stripped first and the empty rest fails.
bool IsDigits(std::string_view text, bool allowMinus)
{
    if (allowMinus && !text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
} // namespace

ConsoleTopic GetConsoleTopic() { return t_Topic; }

ConsoleTopicScope::ConsoleTopicScope(ConsoleTopic topic) : m_Previous(t_Topic) { t_Topic = topic; }

ConsoleTopicScope::~ConsoleTopicScope() { t_Topic = m_Previous; }

void PrintToConsoleAbout(ConsoleTopic topic, const char* format, ...)
{
    const ConsoleTopicScope scope(topic);
    va_list args;
    va_start(args, format);
    VPrintToConsole(kConsoleTypePlain, format, args);
    va_end(args);
}

// Each mismatch returns the whole length, so a line without a position loses nothing. "Hi
// (Filename: a.cpp Line: 12)\n" gives 2.
size_t ReportTextLength(std::string_view line)
{
    // The forms ReportLogMessageImpl prints: "TEXT (Filename: F Line: N)\n" and, for a text of
    // several lines, "TEXT \n(Filename: F Line: N)\n\n"; either may carry "Error: E " first.
    const bool multiLine = line.size() >= 2 && line.substr(line.size() - 2) == "\n\n";
    std::string_view rest = line;
    rest.remove_suffix(multiLine ? 2 : (!rest.empty() && rest.back() == '\n' ? 1 : 0));
    if (rest.size() == line.size() || rest.empty() || rest.back() != ')')
        return line.size();
    rest.remove_suffix(1);
    // Searched from the right, because the text itself may contain " Line: ".
    const size_t lineWord = rest.rfind(" Line: ");
    if (lineWord == std::string_view::npos || !IsDigits(rest.substr(lineWord + 7), true))
        return line.size();
    rest = rest.substr(0, lineWord);
    const size_t filename = rest.rfind("Filename: ");
    if (filename == std::string_view::npos || filename == 0)
        return line.size();
    size_t open = filename - 1;
    if (rest[open] != '(')
    {
        const size_t error = rest.rfind("(Error: ", filename);
        if (error == std::string_view::npos || rest[filename - 1] != ' ' ||
            !IsDigits(rest.substr(error + 8, filename - 1 - (error + 8)), true))
            return line.size();
        open = error;
    }
    const std::string_view before = multiLine ? std::string_view(" \n") : std::string_view(" ");
    if (open < before.size() || rest.substr(open - before.size(), before.size()) != before)
        return line.size();
    return open - before.size();
}
