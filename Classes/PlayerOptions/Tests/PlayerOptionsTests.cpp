#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Classes/PlayerOptions/PlayerOptions.h"
#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TestShaderCache.h"

namespace
{
PlayerOptionsResult Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "orvel-player");
    return ParsePlayerOptions(static_cast<int>(args.size()), args.data());
}

std::string Describe(const std::vector<const char*>& args)
{
    std::string text;
    for (const char* arg : args)
        text += std::string(text.empty() ? "" : " ") + "[" + arg + "]";
    return text;
}

void ExpectSameOptions(const PlayerOptions& actual, const PlayerOptions& expected)
{
    EXPECT_EQ(actual.dataFolder, expected.dataFolder);
    EXPECT_EQ(actual.cacheFolder, expected.cacheFolder);
    EXPECT_EQ(actual.inputFile, expected.inputFile);
    EXPECT_EQ(actual.audioOutFile, expected.audioOutFile);
    EXPECT_EQ(actual.threadCount, expected.threadCount);
    EXPECT_EQ(actual.frames, expected.frames);
    EXPECT_DOUBLE_EQ(actual.seconds, expected.seconds);
    EXPECT_EQ(actual.glesVersion, expected.glesVersion);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.screenshotFrame, expected.screenshotFrame);
    EXPECT_EQ(actual.screenshotFile, expected.screenshotFile);
    ASSERT_EQ(actual.moreScreenshots.size(), expected.moreScreenshots.size());
    for (size_t i = 0; i < actual.moreScreenshots.size(); ++i)
    {
        EXPECT_EQ(actual.moreScreenshots[i].frame, expected.moreScreenshots[i].frame);
        EXPECT_EQ(actual.moreScreenshots[i].file, expected.moreScreenshots[i].file);
    }
    EXPECT_EQ(actual.selfChecks, expected.selfChecks);
    EXPECT_EQ(actual.window, expected.window);
    EXPECT_EQ(actual.frameReport, expected.frameReport);
    EXPECT_EQ(actual.startupReport, expected.startupReport);
    EXPECT_EQ(actual.firstFrameReport, expected.firstFrameReport);
    EXPECT_EQ(actual.framesReport, expected.framesReport);
    EXPECT_EQ(actual.inputReport, expected.inputReport);
    EXPECT_EQ(actual.logReport, expected.logReport);
    EXPECT_EQ(actual.particlesReport, expected.particlesReport);
    EXPECT_EQ(actual.guiReport, expected.guiReport);
    EXPECT_EQ(actual.guiDrawing, expected.guiDrawing);
    EXPECT_EQ(actual.analyserReport, expected.analyserReport);
    EXPECT_EQ(actual.effectsReport, expected.effectsReport);
    EXPECT_EQ(actual.dancersReport, expected.dancersReport);
    EXPECT_EQ(actual.orientation, expected.orientation);
    EXPECT_EQ(actual.orientationGiven, expected.orientationGiven);
    EXPECT_EQ(actual.displayCount, expected.displayCount);
    EXPECT_EQ(actual.targetFrameRate, expected.targetFrameRate);
}

// The defaults with one change.
template <typename Edit>
PlayerOptions Options(Edit edit)
{
    PlayerOptions options;
    edit(options);
    return options;
}
} // namespace

TEST(PlayerOptions, EveryOptionIsRead)
{
    struct Case
    {
        std::vector<const char*> args;
        PlayerOptions expected;
    };
    const Case cases[] = {
        {{}, PlayerOptions()},
        {{"--data", "some/Data"}, Options([](PlayerOptions& o) { o.dataFolder = "some/Data"; })},
        // A value is the next word, whatever it begins with.
        {{"--data", "-batchmode"}, Options([](PlayerOptions& o) { o.dataFolder = "-batchmode"; })},
        {{"--cache-folder", "/tmp/c"}, Options([](PlayerOptions& o) { o.cacheFolder = "/tmp/c"; })},
        {{"--input", "demo.input"}, Options([](PlayerOptions& o) { o.inputFile = "demo.input"; })},
        {{"--audio-out", "mix.wav"}, Options([](PlayerOptions& o) { o.audioOutFile = "mix.wav"; })},
        {{"--music", "songs", "--report", "spectrum"}, Options([](PlayerOptions& o) {
             o.musicFolder = "songs";
             o.spectrumReport = true;
         })},
        {{"--report", "physics"}, Options([](PlayerOptions& o) { o.physicsReport = true; })},
        {{"--camera", "cam.mp4"}, Options([](PlayerOptions& o) { o.cameraFile = "cam.mp4"; })},
        {{"--stage", "MirrorHall0000"}, Options([](PlayerOptions& o) { o.stageKey = "MirrorHall0000"; })},
        {{"--threads", "1"}, Options([](PlayerOptions& o) { o.threadCount = 1; })},
        {{"--threads", "64"}, Options([](PlayerOptions& o) { o.threadCount = 64; })},
        {{"--threads", "007"}, Options([](PlayerOptions& o) { o.threadCount = 7; })},
        {{"--frames", "1"}, Options([](PlayerOptions& o) { o.frames = 1; })},
        {{"--frames", "10000000"}, Options([](PlayerOptions& o) { o.frames = 10000000; })},
        {{"--frames", "10.0"}, Options([](PlayerOptions& o) { o.frames = 10; })},
        {{"--seconds", "0.01"}, Options([](PlayerOptions& o) { o.seconds = 0.01; })},
        {{"--seconds", "86400"}, Options([](PlayerOptions& o) { o.seconds = 86400.0; })},
        {{"--seconds", ".5"}, Options([](PlayerOptions& o) { o.seconds = 0.5; })},
        // --frames and --seconds replace each other; the last one counts.
        {{"--frames", "5", "--seconds", "2"}, Options([](PlayerOptions& o) { o.seconds = 2.0; })},
        {{"--seconds", "2", "--frames", "5"}, Options([](PlayerOptions& o) { o.seconds = 2.0; o.frames = 5; })},
        {{"--threads", "2", "--threads", "8"}, Options([](PlayerOptions& o) { o.threadCount = 8; })},
        {{"--gles", "2"}, Options([](PlayerOptions& o) { o.glesVersion = 2; })},
        {{"--gles", "3"}, Options([](PlayerOptions& o) { o.glesVersion = 3; })},
        {{"--width", "320", "--height", "16"}, Options([](PlayerOptions& o) { o.width = 320; o.height = 16; })},
        {{"--height", "8192"}, Options([](PlayerOptions& o) { o.height = 8192; })},
        {{"--self-check"}, Options([](PlayerOptions& o) { o.selfChecks = true; })},
        {{"--self-check", "--threads", "2"}, Options([](PlayerOptions& o) { o.selfChecks = true; o.threadCount = 2; })},
        {{"--orientation", "3"}, Options([](PlayerOptions& o) { o.orientation = 3; o.orientationGiven = true; })},
        // An orientation outside 1-5 is taken: the shell answers it with portrait only.
        {{"--orientation", "7"}, Options([](PlayerOptions& o) { o.orientation = 7; o.orientationGiven = true; })},
        {{"--orientation", "-2"}, Options([](PlayerOptions& o) { o.orientation = -2; o.orientationGiven = true; })},
        {{"--displays", "3"}, Options([](PlayerOptions& o) { o.displayCount = 3; })},
        {{"--frame-rate", "45"}, Options([](PlayerOptions& o) { o.targetFrameRate = 45; })},
        {{"--capture-framerate", "60"}, Options([](PlayerOptions& o) { o.captureFramerate = 60; })},
        {{"--report", "startup", "--report", "frames"}, Options([](PlayerOptions& o) { o.startupReport = o.framesReport = true; })},
        {{"--report", "all"}, Options([](PlayerOptions& o) {
             o.frameReport = o.startupReport = o.firstFrameReport = o.framesReport = o.inputReport = o.particlesReport = o.logReport = o.spectrumReport = o.physicsReport = o.guiReport = o.analyserReport = o.dancersReport = o.effectsReport = true;
         })},
        {{"--report", "gui"}, Options([](PlayerOptions& o) { o.guiReport = true; })},
        {{"--no-gui-drawing"}, Options([](PlayerOptions& o) { o.guiDrawing = false; })},
        {{"--report", "analyser"}, Options([](PlayerOptions& o) { o.analyserReport = true; })},
        {{"--report", "effects"}, Options([](PlayerOptions& o) { o.effectsReport = true; })},
        {{"--report", "dancers"}, Options([](PlayerOptions& o) { o.dancersReport = true; })},
        {{"--report", "input", "--report", "log"}, Options([](PlayerOptions& o) { o.inputReport = o.logReport = true; })},
        {{"--report", "particles"}, Options([](PlayerOptions& o) { o.particlesReport = true; })},
        {{"--window"}, Options([](PlayerOptions& o) { o.window = true; })},
        {{"--report", "frame"}, Options([](PlayerOptions& o) { o.frameReport = true; })},
        {{"--screenshot", "3:shot.png"}, Options([](PlayerOptions& o) { o.screenshotFrame = 3; o.screenshotFile = "shot.png"; })},
        // Each --screenshot asks for one more frame.
        {{"--screenshot", "10:a.png", "--screenshot", "120:b.png", "--screenshot", "5:c.png"}, Options([](PlayerOptions& o) {
             o.screenshotFrame = 10;
             o.screenshotFile = "a.png";
             o.moreScreenshots = {{120, "b.png"}, {5, "c.png"}};
         })},
        // The engine's flags and the words after them are the engine's.
        {{"-batchmode", "-automated", "-logFile", "/tmp/log.txt", "more", "--window"},
         Options([](PlayerOptions& o) { o.window = true; })},
        {{"-"}, PlayerOptions()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const PlayerOptionsResult result = Parse(c.args);
        ASSERT_EQ(result.command, PlayerCommand::kRun) << result.error;
        EXPECT_EQ(result.error, "");
        ExpectSameOptions(result.options, c.expected);
    }
}

TEST(PlayerOptions, BadOptionsAndValuesAreNamed)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--windw"}, "unknown option '--windw'"},
        {{"--self-check", "--frames", "2", "--windw"}, "unknown option '--windw'"},
        {{"--skip-self-checks"}, "unknown option '--skip-self-checks'"},
        {{"--orientation", "x"}, "--orientation takes a whole number (1-5), not 'x'"},
        {{"--orientation", "3.5"}, "--orientation takes a whole number (1-5), not '3.5'"},
        {{"--displays", "9"}, "--displays takes a number from 1 to 8, not '9'"},
        {{"--WINDOW"}, "unknown option '--WINDOW'"},
        {{"--gles=3"}, "unknown option '--gles=3'"},
        {{"--"}, "unknown option '--'"},
        {{"stray"}, "unknown argument 'stray'"},
        {{"--window", "stray"}, "unknown argument 'stray'"},
        // The first bad word is the one named.
        {{"--windw", "--threads", "x"}, "unknown option '--windw'"},
        {{"--threads", "x", "--windw"}, "--threads takes a number from 1 to 64, not 'x'"},

        {{"--data"}, "--data takes a folder"},
        {{"--cache-folder"}, "--cache-folder takes a folder"},
        {{"--input"}, "--input takes a file"},
        {{"--audio-out"}, "--audio-out takes a file"},
        {{"--camera"}, "--camera takes a file"},
        {{"--stage"}, "--stage takes a stage key"},
        {{"--screenshot"}, "--screenshot takes N:FILE (frame N from 1)"},
        {{"--gles"}, "--gles takes 2 or 3"},
        {{"--report"}, "--report takes frame, startup, first-frame, frames, input, particles, spectrum, physics, gui, analyser, dancers, effects, log or all"},
        {{"--report", "fps"}, "--report takes frame, startup, first-frame, frames, input, particles, spectrum, physics, gui, analyser, dancers, effects, log or all, not 'fps'"},
        {{"--report", ""}, "--report takes frame, startup, first-frame, frames, input, particles, spectrum, physics, gui, analyser, dancers, effects, log or all, not ''"},
        {{"--threads"}, "--threads takes a number from 1 to 64"},
        {{"--frames"}, "--frames takes a number from 1 to 1e+07"},
        {{"--seconds"}, "--seconds takes a number from 0.01 to 86400"},

        {{"--threads", "0"}, "--threads takes a number from 1 to 64, not '0'"},
        {{"--threads", "65"}, "--threads takes a number from 1 to 64, not '65'"},
        {{"--threads", "4.0"}, "--threads takes a number from 1 to 64, not '4.0'"},
        {{"--threads", "+4"}, "--threads takes a number from 1 to 64, not '+4'"},
        {{"--threads", " 4"}, "--threads takes a number from 1 to 64, not ' 4'"},
        {{"--threads", ""}, "--threads takes a number from 1 to 64, not ''"},
        {{"--frames", "0x10"}, "--frames takes a number from 1 to 1e+07, not '0x10'"},
        {{"--frames", "1e3"}, "--frames takes a number from 1 to 1e+07, not '1e3'"},
        {{"--frames", "inf"}, "--frames takes a number from 1 to 1e+07, not 'inf'"},
        {{"--frames", "-5"}, "--frames takes a number from 1 to 1e+07, not '-5'"},
        {{"--frames", "0"}, "--frames takes a number from 1 to 1e+07, not '0'"},
        {{"--frames", "10000001"}, "--frames takes a number from 1 to 1e+07, not '10000001'"},
        {{"--frames", "1.5"}, "--frames takes a whole number of frames, not '1.5'"},
        {{"--frames", "--help"}, "--frames takes a number from 1 to 1e+07, not '--help'"},
        {{"--seconds", "0x1p1"}, "--seconds takes a number from 0.01 to 86400, not '0x1p1'"},
        {{"--seconds", "nan"}, "--seconds takes a number from 0.01 to 86400, not 'nan'"},
        {{"--seconds", "1.2.3"}, "--seconds takes a number from 0.01 to 86400, not '1.2.3'"},
        {{"--seconds", "."}, "--seconds takes a number from 0.01 to 86400, not '.'"},
        {{"--seconds", "0.001"}, "--seconds takes a number from 0.01 to 86400, not '0.001'"},
        {{"--seconds", "86401"}, "--seconds takes a number from 0.01 to 86400, not '86401'"},
        {{"--gles", "1"}, "--gles takes 2 or 3"},
        {{"--width"}, "--width takes a number from 16 to 8192"},
        {{"--width", "0"}, "--width takes a number from 16 to 8192, not '0'"},
        {{"--width", "-640"}, "--width takes a number from 16 to 8192, not '-640'"},
        {{"--height", "8193"}, "--height takes a number from 16 to 8192, not '8193'"},
        {{"--height", "480.5"}, "--height takes a number from 16 to 8192, not '480.5'"},
        {{"--gles", "3.0"}, "--gles takes 2 or 3"},
        {{"--screenshot", "0:shot.png"}, "--screenshot takes N:FILE (frame N from 1)"},
        {{"--screenshot", "0x3:shot.png"}, "--screenshot takes N:FILE (frame N from 1)"},
        {{"--screenshot", "3:"}, "--screenshot takes N:FILE (frame N from 1)"},
        {{"--screenshot", "shot.png"}, "--screenshot takes N:FILE (frame N from 1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Describe(c.args));
        const PlayerOptionsResult result = Parse(c.args);
        EXPECT_EQ(result.command, PlayerCommand::kError);
        EXPECT_EQ(result.error, c.error);
    }
}

// The banner ad's layout code and type: both fields, the type defaulting to the standard banner,
// and every value outside them refused.
TEST(PlayerOptions, TheAdBannerTakesALayoutCodeAndAType)
{
    const PlayerOptionsResult none = Parse({});
    EXPECT_EQ(none.options.adBannerLayout, -1);
    const struct
    {
        const char* value;
        int layout, type; // layout -1: refused
    } cases[] = {{"5:1", 5, 1}, {"1", 1, 0}, {"15:0", 15, 0}, {"16", -1, 0}, {"-1", -1, 0}, {"3:2", -1, 0}, {"2:1x", -1, 0}, {"top", -1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const PlayerOptionsResult result = Parse({"--ad-banner", c.value});
        if (c.layout < 0)
        {
            EXPECT_EQ(result.command, PlayerCommand::kError);
            EXPECT_EQ(result.error, std::string("--ad-banner takes CODE[:TYPE] (code 0-15, type 0 or 1), not '") + c.value + "'");
            continue;
        }
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.options.adBannerLayout, c.layout);
        EXPECT_EQ(result.options.adBannerType, c.type);
    }
}

// A folder or file option given an empty word names nothing: refused, where the default (the
// build's data folder, the user's cache folder, no input) would be taken silently.
TEST(PlayerOptions, AnEmptyFolderOrFileIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--data", "--data takes a folder, not ''"},
        {"--cache-folder", "--cache-folder takes a folder, not ''"},
        {"--input", "--input takes a file, not ''"},
        {"--audio-out", "--audio-out takes a file, not ''"},
        {"--camera", "--camera takes a file, not ''"},
        {"--stage", "--stage takes a stage key, not ''"},
    };
    for (const auto& [option, error] : cases)
    {
        SCOPED_TRACE(option);
        const PlayerOptionsResult result = Parse({"--frames", "2", option, "", "--window"});
        EXPECT_EQ(result.command, PlayerCommand::kError);
        EXPECT_EQ(result.error, error);
    }
}

TEST(PlayerOptions, HelpIsAskedForBeforeLaterWords)
{
    EXPECT_EQ(Parse({"--help"}).command, PlayerCommand::kHelp);
    EXPECT_EQ(Parse({"-h"}).command, PlayerCommand::kHelp);
    EXPECT_EQ(Parse({"--window", "--help", "--windw"}).command, PlayerCommand::kHelp);
    EXPECT_EQ(Parse({"--windw", "--help"}).command, PlayerCommand::kError);
}

TEST(PlayerOptions, UsageDescribesEveryOption)
{
    const std::string usage = GetPlayerUsage();
    ASSERT_EQ(usage.rfind("usage: orvel-player ", 0), 0u) << usage;
    EXPECT_EQ(usage.back(), '\n');
    // Each option is read (none is unknown) and has a line of its own in the description.
    for (const char* option : {"--data", "--cache-folder", "--threads", "--frames", "--seconds", "--gles", "--width", "--height",
                               "--self-check", "--orientation", "--displays", "--frame-rate", "--capture-framerate", "--input", "--screenshot", "--window", "--help",
                               "--ad-banner"})
    {
        SCOPED_TRACE(option);
        const std::string start = std::string("\n  ") + option;
        const size_t at = usage.find(start);
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(usage[at + start.size()] == ' ' || usage[at + start.size()] == ',') << usage.substr(at, 40);
        EXPECT_EQ(Parse({option}).error.find("unknown"), std::string::npos);
    }
    EXPECT_NE(usage.find("\n  -batchmode"), std::string::npos);
}

namespace
{
using PlayerRun = CommandRun;

// Runs the built player with the arguments (single-quoted for the shell), keeping what it writes to
// one stream: stderr when errorStream, else stdout.
PlayerRun RunPlayer(const std::string& arguments, bool errorStream)
{
    const std::string command = std::string("'") + ORVEL_PLAYER_EXECUTABLE + "' " + arguments +
                                (errorStream ? " 2>&1 >/dev/null" : " 2>/dev/null");
    return RunShellCommand(command);
}
} // namespace

TEST(PlayerOptions, ThePlayerReturnsMinusOneOnABadCommandLine)
{
    struct Case
    {
        const char* arguments;
        bool errorStream;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"--self-check --frames 2 --windw", true, 255,
         std::string("orvel-player: unknown option '--windw'\n") + GetPlayerUsage()},
        {"--threads", true, 255, std::string("orvel-player: --threads takes a number from 1 to 64\n") + GetPlayerUsage()},
        {"--frames 0x10", false, 255, ""},
        {"--help", false, 0, GetPlayerUsage()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const PlayerRun run = RunPlayer(c.arguments, c.errorStream);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
    }
}

// An empty --data stops the built player before anything starts, as any bad value does.
TEST(PlayerOptions, ThePlayerRefusesAnEmptyDataFolder)
{
    const PlayerRun run = RunPlayer("--data '' --frames 1", true);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, std::string("orvel-player: --data takes a folder, not ''\n") + GetPlayerUsage());
}

namespace
{
namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The built player run in a folder of the test's own: its home and XDG folders point there (so
// its preferences, caches and documents never reach the user's), and the data it runs on is
// written there by the data builder, once for the tests that run the engine (UseDemoData), with
// the built managed modules; a test of what stops the player before it starts needs none.
class PlayerRunTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "orvel-player-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Root = pattern;
        s_DataMade = false;
    }
    // The player does not start without its scripts: the modules the build made go beside the
    // data.
    static void UseDemoData()
    {
        if (s_DataMade)
            return;
        const std::string made = MakeDemoDataFolder((s_Root / "Data").string());
        ASSERT_EQ(made, "");
        s_DataMade = true;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(s_Root, ignored);
    }

    struct Outcome
    {
        int status = -1;
        std::string out;
        std::string err;
    };

    // The shell command that runs the player with the arguments (given to the shell as they stand)
    // in the folder, its home the folder's "home" unless named, its streams into the files
    // "<name>.out" and "<name>.err" there; a player that blocks is ended after a minute (status 124).
    static std::string Command(const std::string& arguments, const std::string& name = "run", const std::string& homeName = "home")
    {
        const fs::path home = s_Root / homeName;
        return "cd '" + s_Root.string() + "' && env HOME='" + home.string() + "' XDG_CACHE_HOME='" + (home / ".cache").string() +
               "' XDG_CONFIG_HOME='" + (home / ".config").string() + "' XDG_DATA_HOME='" + (home / ".local/share").string() +
               "' timeout 60 '" + ORVEL_PLAYER_EXECUTABLE + "' " + arguments + " >'" + name + ".out' 2>'" + name + ".err'";
    }
    static Outcome Read(const CommandRun& run, const std::string& name)
    {
        Outcome outcome;
        outcome.status = run.status;
        outcome.out = ReadWholeFile(s_Root / (name + ".out"));
        outcome.err = ReadWholeFile(s_Root / (name + ".err"));
        return outcome;
    }
    static Outcome Run(const std::string& arguments) { return Read(RunShellCommand(Command(arguments)), "run"); }

    static inline fs::path s_Root;
    static inline bool s_DataMade = false;
};

// An input file that cannot be read stops the player before anything starts (main returns -1); a
// FIFO at the name is refused at once instead of waiting for a writer. The data folder named is
// never made: the input is refused before the player looks at its data.
TEST_F(PlayerRunTest, AnInputFileThatCannotBeReadIsAnErrorBeforeTheEngineStarts)
{
    fs::create_directory(s_Root / "folder.input");
    ASSERT_EQ(mkfifo((s_Root / "fifo.input").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.input", "does not exist"},
        {"folder.input", "is a folder, not a regular file"},
        {"fifo.input", "is a FIFO, not a regular file"},
    };
    for (const auto& [name, why] : cases)
    {
        SCOPED_TRACE(name);
        const Outcome run = Run(std::string("--data Data --frames 1 --input ") + name);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, std::string("orvel-player: --input: '") + name + "' " + why + "; the player does not start\n");
        EXPECT_EQ(run.out, "") << "nothing started";
    }
}

// A screenshot asked for on the command line that was not written fails the run (status 1) with a
// message saying so; one that was written leaves the status at 0.
TEST_F(PlayerRunTest, AScreenshotThatWasNotWrittenEndsTheRunWithStatusOne)
{
    ASSERT_NO_FATAL_FAILURE(UseDemoData());
    struct Case
    {
        std::string screenshot;
        int status;
        std::vector<std::string> says;
    };
    const std::string unwritable = (s_Root / "no-such-folder/shot.png").string();
    const Case cases[] = {
        {"1:shot.png", 0, {"Screenshot stored: " + (s_Root / "home/.local/share/orvel/shot.png").string()}},
        {"5:late.png", 1,
         {"The screenshot of frame 5 (late.png) was not written: the run ended after 2 frames, so frame 5 was never "
          "reached"}},
        {"1:" + unwritable, 1,
         {"Failed to store screen shot (cannot write " + unwritable,
          "The screenshot of frame 1 was not written to " + unwritable}},
    };
    // The cases side by side, each with its own streams and, but for the first whose picture is
    // looked for in "home", its own user folders.
    std::vector<std::string> commands;
    for (size_t n = 0; n < std::size(cases); ++n)
        commands.push_back(Command("--data Data --frames 2 --width 64 --height 48 --screenshot '" + cases[n].screenshot + "'",
                                   "shot" + std::to_string(n), n == 0 ? "home" : "home-shot" + std::to_string(n)));
    const std::vector<CommandRun> runs = RunShellCommandsAtOnce(commands);
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        const Case& c = cases[n];
        SCOPED_TRACE(c.screenshot);
        const Outcome run = Read(runs[n], "shot" + std::to_string(n));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        for (const std::string& piece : c.says)
            EXPECT_NE((run.out + run.err).find(piece), std::string::npos) << run.out << run.err;
    }
    EXPECT_TRUE(fs::is_regular_file(s_Root / "home/.local/share/orvel/shot.png"));
}

// A screenshot that the main job takes itself (the PhotoBooth script's "dancefloor.png" in its
// frame 3, the second presented frame: the shell's first pass is not presented) and that is not written (a folder holds its name) fails the run as a requested one does; two
// --screenshot options for one frame write both files.
TEST_F(PlayerRunTest, EveryScreenshotOfTheRunCountsTowardsItsExitStatus)
{
    ASSERT_NO_FATAL_FAILURE(UseDemoData());
    const fs::path documents = s_Root / "home/.local/share/orvel";
    // An earlier run of the suite may have written the script's picture (a two-frame run reaches
    // the script's third frame).
    fs::remove(documents / "dancefloor.png");
    fs::create_directories(documents / "dancefloor.png");
    // The player compiles the engine's shaders through the build tree's test shader cache, as under
    // CTest, also when this program is started by hand.
    const bool driverCacheChosen = std::getenv("MESA_SHADER_CACHE_DIR") != nullptr;
    std::string error;
    ASSERT_TRUE(UseTestShaderCache(&error)) << error;
    const Outcome run = Run("--data Data --frames 3 --width 64 --height 48 --screenshot 1:one.png --screenshot 1:two.png");
    if (!driverCacheChosen)
        unsetenv("MESA_SHADER_CACHE_DIR");
    fs::remove(documents / "dancefloor.png");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string all = run.out + run.err;
    for (const std::string& piece :
         {"Screenshot stored: " + (documents / "one.png").string(), "Screenshot stored: " + (documents / "two.png").string(),
          "Failed to store screen shot (cannot write " + (documents / "dancefloor.png").string(),
          "The screenshot that a script asked for in frame 2 was not written to " + (documents / "dancefloor.png").string()})
        EXPECT_NE(all.find(piece), std::string::npos) << piece << "\n" << all;
    EXPECT_EQ(all.find("never reached"), std::string::npos) << all;
}
} // namespace
