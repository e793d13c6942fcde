#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Classes/PlayerLog/PlayerLog.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

// The player's console: which lines reach the user's console, the repeats and source positions
// it leaves to the log file, and the file that keeps every line. The lines come through the
// engine's real reporter (the console callback below hands them to a log of the test's own).

namespace
{
namespace fs = std::filesystem;

std::string s_Console;
PlayerLog* s_Log = nullptr;

void WriteToTestConsole(const char* text, size_t length) { s_Console.append(text, length); }

int ToTestLog(int channel, const char* format, va_list args)
{
    char buffer[4096];
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Log->Print(channel, GetConsoleTopic(), std::string_view(buffer, static_cast<size_t>(length)));
    return 0;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class PlayerLogTest : public ::testing::Test
{
protected:
    void Start(const PlayerLogShows& shows)
    {
        s_Console.clear();
        m_Log = std::make_unique<PlayerLog>(shows, &WriteToTestConsole);
        s_Log = m_Log.get();
        std::string error;
        ASSERT_TRUE(m_Log->OpenFile(m_Folder / "logs/Player.log", error)) << error;
        SetConsolePrintCallback(&ToTestLog);
    }
    void TearDown() override
    {
        SetConsolePrintCallback(nullptr);
        s_Log = nullptr;
    }
    // What a short run prints: the life cycle, a script's log lines, a warning that repeats
    // every frame, a script's error, the input feed and the device's detail.
    static void PrintARun()
    {
        PrintToConsole("-> applicationDidFinishLaunching()\n");
        PrintToConsoleAbout(kConsoleTopicStartup, "Renderer: llvmpipe\n");
        {
            const ConsoleTopicScope detail(kConsoleTopicDetail);
            ORVEL_WARNING("The backend client is not configured");
        }
        for (int frame = 1; frame <= 3; ++frame)
        {
            PrintToConsoleAbout(kConsoleTopicInput, "Input frame %d (line 3): Horizontal 1.000\n", frame);
            const ConsoleTopicScope script(kConsoleTopicScript);
            ORVEL_LOG("MessageLogger: Update %d", frame);
            ORVEL_WARNING("The animator has no controller");
        }
        {
            const ConsoleTopicScope script(kConsoleTopicScript);
            ORVEL_ERROR("PhotoBooth: no camera\nat PhotoBooth.Start ()");
        }
        PrintToConsole("Orvel player: 3 frames, 0.050 s of game time\n");
    }

    TemporaryFolder m_Folder;
    std::unique_ptr<PlayerLog> m_Log;
};
} // namespace

TEST(PlayerLogRule, EachChannelAndTopicHasItsPlaceOnTheConsole)
{
    struct Case
    {
        int channel;
        ConsoleTopic topic;
        PlayerLogShows shows;
        ConsoleLineShown shown;
    };
    const PlayerLogShows none;
    const PlayerLogShows startup {false, true, false};
    const PlayerLogShows input {false, false, true};
    const PlayerLogShows every {true, false, false};
    const Case cases[] = {
        {kConsoleTypePlain, kConsoleTopicGeneral, none, ConsoleLineShown::kWhole},
        {kConsoleTypeLog, kConsoleTopicGeneral, none, ConsoleLineShown::kNo},
        {kConsoleTypeLog, kConsoleTopicScript, none, ConsoleLineShown::kNo},
        {kConsoleTypeWarning, kConsoleTopicScript, none, ConsoleLineShown::kOnceShort},
        {kConsoleTypeError, kConsoleTopicGeneral, none, ConsoleLineShown::kOnceShort},
        {kConsoleTypeAssert, kConsoleTopicGeneral, none, ConsoleLineShown::kOnceShort},
        {kConsoleTypePlain, kConsoleTopicStartup, none, ConsoleLineShown::kNo},
        {kConsoleTypePlain, kConsoleTopicStartup, startup, ConsoleLineShown::kWhole},
        {kConsoleTypePlain, kConsoleTopicInput, startup, ConsoleLineShown::kNo},
        {kConsoleTypePlain, kConsoleTopicInput, input, ConsoleLineShown::kWhole},
        {kConsoleTypeWarning, kConsoleTopicInput, none, ConsoleLineShown::kNo},
        {kConsoleTypeError, kConsoleTopicDetail, startup, ConsoleLineShown::kNo},
        {kConsoleTypeError, kConsoleTopicDetail, every, ConsoleLineShown::kWhole},
        {kConsoleTypeLog, kConsoleTopicScript, every, ConsoleLineShown::kWhole},
        {kConsoleTypeWarning, kConsoleTopicGeneral, every, ConsoleLineShown::kWhole},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", topic " << c.topic << ", every " << c.shows.everyLine
                                        << ", startup " << c.shows.startup << ", input " << c.shows.input);
        EXPECT_EQ(ShowOnConsole(c.channel, c.topic, c.shows), c.shown);
    }
}

// The reporter's source position comes off in each of its forms, and only where it is one.
TEST(PlayerLogRule, TheReportTextEndsBeforeTheSourcePosition)
{
    const std::pair<std::string, std::string> cases[] = {
        {"A warning (Filename: Classes/A.cpp Line: 12)\n", "A warning"},
        {"A warning (Error: 7 Filename: Classes/A.cpp Line: 12)\n", "A warning"},
        {"First line\nsecond line \n(Filename: A.cpp Line: 3)\n\n", "First line\nsecond line"},
        {"First line\nsecond \n(Error: -2 Filename: A.cpp Line: 3)\n\n", "First line\nsecond"},
        {"A plain line\n", "A plain line\n"},
        {"Ends like one (Filename: but no line)\n", "Ends like one (Filename: but no line)\n"},
        {"(Filename: A.cpp Line: 3)\n", "(Filename: A.cpp Line: 3)\n"},
        {"Line number not a number (Filename: A.cpp Line: x)\n", "Line number not a number (Filename: A.cpp Line: x)\n"},
        {"", ""},
    };
    for (const auto& [line, text] : cases)
        EXPECT_EQ(line.substr(0, ReportTextLength(line)), text) << line;
}

// By default: the life cycle, the problems once each without their source position, the summary.
// The file holds every line as the reporter printed it.
TEST_F(PlayerLogTest, TheConsoleShowsTheRunAndItsProblemsOnceAndTheFileKeepsEverything)
{
    Start(PlayerLogShows());
    PrintARun();
    EXPECT_EQ(s_Console, "-> applicationDidFinishLaunching()\n"
                         "The animator has no controller\n"
                         "PhotoBooth: no camera\nat PhotoBooth.Start ()\n"
                         "Orvel player: 3 frames, 0.050 s of game time\n");
    EXPECT_EQ(m_Log->GetProblemsShown(), 2);
    EXPECT_EQ(m_Log->GetRepeatsHidden(), 2);
    const std::string file = ReadWhole(m_Log->GetPath());
    for (const char* line : {"-> applicationDidFinishLaunching()\n", "Renderer: llvmpipe\n", "The backend client is not configured (Filename: ",
                             "Input frame 3 (line 3): Horizontal 1.000\n", "MessageLogger: Update 2 (Filename: ",
                             "PhotoBooth: no camera\nat PhotoBooth.Start () \n(Filename: "})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    size_t repeats = 0;
    for (size_t at = file.find("The animator has no controller (Filename: "); at != std::string::npos;
         at = file.find("The animator has no controller (Filename: ", at + 1))
        ++repeats;
    EXPECT_EQ(repeats, 3u) << file;
}

// --report startup and --report input add their topics; --report log prints every line as the
// reporter did, repeats and source positions included.
TEST_F(PlayerLogTest, TheReportsAddTheirLines)
{
    Start(PlayerLogShows {false, true, true});
    PrintARun();
    EXPECT_NE(s_Console.find("Renderer: llvmpipe\n"), std::string::npos) << s_Console;
    EXPECT_NE(s_Console.find("Input frame 2 (line 3): Horizontal 1.000\n"), std::string::npos) << s_Console;
    EXPECT_EQ(s_Console.find("MessageLogger"), std::string::npos) << s_Console;

    Start(PlayerLogShows {true, false, false});
    PrintARun();
    EXPECT_EQ(s_Console, ReadWhole(m_Log->GetPath()));
    EXPECT_NE(s_Console.find("MessageLogger: Update 3 (Filename: "), std::string::npos) << s_Console;
    EXPECT_NE(s_Console.find("The backend client is not configured"), std::string::npos) << s_Console;
    EXPECT_EQ(m_Log->GetRepeatsHidden(), 0);
}

// Each run empties the file; a file that cannot be written is refused with its reason and the
// console goes on alone.
TEST_F(PlayerLogTest, EachRunStartsTheFileAfreshAndAnUnwritableOneIsRefused)
{
    Start(PlayerLogShows());
    PrintToConsole("first run\n");
    Start(PlayerLogShows());
    PrintToConsole("second run\n");
    EXPECT_EQ(ReadWhole(m_Log->GetPath()), "second run\n");

    fs::create_directories(m_Folder / "folder.log");
    std::string error;
    EXPECT_FALSE(m_Log->OpenFile(m_Folder / "folder.log", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(m_Log->GetPath(), "");
    s_Console.clear();
    PrintToConsole("still shown\n");
    EXPECT_EQ(s_Console, "still shown\n");
}
