/*
 * Takes the engine's console lines through one callback, formats them and hands the text to Print,
 * which writes the log file first and then lets ShowOnConsole decide about the user's console. One
 * mutex covers printing, opening and closing, so lines stay whole and the file is not closed
 * during a write.
 */
#include "Classes/PlayerLog/PlayerLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "Runtime/Core/ErrorReporting.h"

// Keeps hashes instead of the texts, so a long run with many different errors costs little memory.
struct PlayerLog::SeenTexts
{
    std::unordered_set<size_t> hashes;
};

namespace
{
PlayerLog* s_PlayerLog = nullptr;

int PlayerLogConsole(int channel, const char* format, va_list args)
{
    PlayerLog* log = s_PlayerLog;
    if (log == nullptr)
        return 1;
    // Most lines fit the stack buffer: the common line touches no heap.
    char buffer[2048];
    va_list copy;
    // Formatting uses up a va_list; the copy leaves args intact for a second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return 0;
    // The length excludes the terminator: 2047 characters still fit the buffer, 2048 take the heap
    // path.
    if (static_cast<size_t>(length) < sizeof(buffer))
    {
        log->Print(channel, GetConsoleTopic(), std::string_view(buffer, static_cast<size_t>(length)));
        return 0;
    }
    // One byte more for the terminator vsnprintf writes; pop_back drops it again so it never
    // reaches the log.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    log->Print(channel, GetConsoleTopic(), text);
    return 0;
}
} // namespace

// The topic is judged before the channel: an error under the detail topic stays in the file, while
// the same error under the general topic is shown once.
ConsoleLineShown ShowOnConsole(int channel, ConsoleTopic topic, const PlayerLogShows& shows)
{
    if (shows.everyLine)
        return ConsoleLineShown::kWhole;
    switch (topic)
    {
    case kConsoleTopicStartup:
        return shows.startup ? ConsoleLineShown::kWhole : ConsoleLineShown::kNo;
    case kConsoleTopicInput:
        return shows.input ? ConsoleLineShown::kWhole : ConsoleLineShown::kNo;
    case kConsoleTopicDetail:
        return ConsoleLineShown::kNo;
    case kConsoleTopicGeneral:
    case kConsoleTopicScript:
        break;
    }
    switch (channel)
    {
    case kConsoleTypeLog:
        return ConsoleLineShown::kNo;
    case kConsoleTypeError:
    case kConsoleTypeAssert:
    case kConsoleTypeWarning:
        return ConsoleLineShown::kOnceShort;
    default:
        return ConsoleLineShown::kWhole;
    }
}

// A null writer becomes standard output, so Print can call m_Writer unchecked.
PlayerLog::PlayerLog(const PlayerLogShows& shows, ConsoleWriter writer)
    : m_Shows(shows), m_Writer(writer != nullptr ? writer : &WriteToStandardOutput), m_Seen(new SeenTexts)
{
}

PlayerLog::~PlayerLog()
{
    CloseFile();
    delete m_Seen;
}

bool PlayerLog::OpenFile(const std::string& path, std::string& error)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_File != nullptr)
    {
        std::fclose(m_File);
        m_File = nullptr;
        m_Path.clear();
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Taking an error code keeps create_directories from throwing; if the folder is missing, fopen
    // fails and its errno gives the reason. A bare name such as "run.log" has no folder to make.
    std::error_code made;
    if (!folder.empty())
        std::filesystem::create_directories(folder, made);
    m_File = std::fopen(path.c_str(), "w");
    if (m_File == nullptr)
    {
        error = std::strerror(errno);
        return false;
    }
    m_Path = path;
    return true;
}

void PlayerLog::CloseFile()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_File != nullptr)
        std::fclose(m_File);
    m_File = nullptr;
    m_Path.clear();
}

void PlayerLog::Print(int channel, ConsoleTopic topic, std::string_view text)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_File != nullptr)
    {
        std::fwrite(text.data(), 1, text.size(), m_File);
        // Flushed at once: a run that crashes leaves its log up to the crash.
        std::fflush(m_File);
    }
    switch (ShowOnConsole(channel, topic, m_Shows))
    {
    case ConsoleLineShown::kNo:
        return;
    case ConsoleLineShown::kWhole:
        m_Writer(text.data(), text.size());
        return;
    case ConsoleLineShown::kOnceShort:
        break;
    }
    // Cut before hashing, so one message reported from two source lines counts as a repeat.
    const std::string_view message = text.substr(0, ReportTextLength(text));
    if (!m_Seen->hashes.insert(std::hash<std::string_view>()(message)).second)
    {
        ++m_RepeatsHidden;
        return;
    }
    ++m_ProblemsShown;
    if (message.size() == text.size())
    {
        m_Writer(text.data(), text.size());
        return;
    }
    m_Writer(message.data(), message.size());
    // The shortened message gets its own line end; an uncut text is written exactly as it came.
    m_Writer("\n", 1);
}

void PlayerLog::WriteToStandardOutput(const char* text, size_t length)
{
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

PlayerLog& StartPlayerLog(const PlayerLogShows& shows, PlayerLog::ConsoleWriter writer)
{
    if (s_PlayerLog == nullptr)
    {
        // Set before the callback is installed, so the first line through it finds a log.
        s_PlayerLog = new PlayerLog(shows, writer);
        SetConsolePrintCallback(&PlayerLogConsole);
    }
    return *s_PlayerLog;
}

PlayerLog* GetPlayerLog() { return s_PlayerLog; }
