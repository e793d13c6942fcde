#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Core/File.h"
#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CaseRunsAtStart.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

// The built player through the application delegate: the life-cycle lines of a normal run, the
// start-up failure lines with their exit status, the orientation outside 1-5 and the virtual
// displays.

namespace
{
namespace fs = std::filesystem;

// The player on the data folder with the home folder given; the environment comes last, so that it
// may name other user folders. A small surface unless the arguments name one: nothing else here
// is about the pixels.
std::string ShellLaunchCommand(const std::string& user, const std::string& data, const std::string& arguments,
                               const std::string& environment = "")
{
    const std::string surface = arguments.find("--width") == std::string::npos ? " --width 64 --height 48" : "";
    return "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user + "/config' XDG_DATA_HOME='" + user +
           "/share' " + environment + " '" + ORVEL_PLAYER_EXECUTABLE + "'" + surface + " --data '" + data + "' " + arguments + " 2>&1";
}

// A case's plan of one player run on the built data of its folder ("Data"), its home folder
// "user" there; prepare (given the case's folder) writes what the run reads besides.
CasePlan OneShellLaunchRun(const std::string& folder, const std::string& arguments, const std::string& environment = "",
                           const std::function<void(const std::string& folder)>& prepare = nullptr)
{
    CasePlan plan;
    plan.error = MakeDemoDataFolder(folder + "/Data");
    if (!plan.error.empty())
        return plan;
    if (prepare)
        prepare(folder);
    plan.commands.push_back(ShellLaunchCommand(folder + "/user", folder + "/Data", arguments, environment));
    return plan;
}

// The start-up failures: each damage, made to a copy of the data, with the environment it runs in
// and the line it prints.
struct StartUpFailure
{
    const char* name;
    void (*damage)(const std::string& data);
    const char* environment;
    const char* line;
};
const StartUpFailure kStartUpFailures[] = {
    {"NoManaged", [](const std::string& data) { fs::remove_all(data + "/Managed"); }, "", "   mono intialization failed\n"},
    {"NoMainData", [](const std::string& data) { fs::remove(data + "/mainData"); }, "", "   engine intialization failed\n"},
    {"CutMainData", [](const std::string& data) { fs::resize_file(data + "/mainData", 64); }, "", "   engine intialization failed\n"},
    // No driver to make an OpenGL ES context with.
    {"NoContext", [](const std::string&) {}, "LIBGL_DRIVERS_PATH=/nonexistent", "   gfx device intialization failed\n"},
};

// The device input of the tap-and-tilt case, and the run count a previous run saved (the "@" of
// the scripts' key is stored as "_").
void WriteDeviceInputAndSavedRuns(const std::string& folder)
{
    std::ofstream(folder + "/device.input") << "touch 1 began 100 50 | touch 1 ended 100 50\n"
                                               "sensor accel 0.3 -0.9 -0.3\n"
                                               "sensor barometer 1013\n"
                                               "sensor accel 0.6 -0.8 0\n";
    fs::create_directories(folder + "/runs/orvel");
    std::ofstream(folder + "/runs/orvel/preferences.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                                                               "\t<key>OrvelDemo_runs</key>\n\t<integer>4</integer>\n</dict>\n</plist>\n";
}

// The notes case's user folders, outside its home folder.
std::string NotesEnvironment(const std::string& folder)
{
    return "XDG_CONFIG_HOME='" + folder + "/notes-user/config' XDG_DATA_HOME='" + folder + "/notes-user/share'";
}

// Two taps relayed to the dance manager while the introduction holds the camera still.
void WriteTapInput(const std::string& folder)
{
    std::ofstream(folder + "/tap.input") << "hold 5\n"
                                            "message \"Dance Manager\" OnTap 0.385,0.49\n"
                                            "hold 2\n"
                                            "message \"Dance Manager\" OnTap 0.385,0.455\n"
                                            "hold 4\n";
}

const bool kShellLaunchRunsPlanned = [] {
    RegisterCaseRuns("ShellLaunch.ARunOfThreeFramesGoesThroughTheLifeCycle",
                     [](const std::string& folder) { return OneShellLaunchRun(folder, "--frames 3"); });
    RegisterCaseRuns("ShellLaunch.TheConsoleIsAShortAccountAndTheLogKeepsEveryLine",
                     [](const std::string& folder) { return OneShellLaunchRun(folder, "--frames 2 --input '" + folder + "/Data/demo.input'"); });
    RegisterCaseRuns("ShellLaunch.StartUpFailuresPrintTheirLineAndExitWithStatusOne", [](const std::string& folder) {
        CasePlan plan;
        for (const StartUpFailure& c : kStartUpFailures)
        {
            const std::string data = folder + "/" + c.name;
            plan.error = MakeDemoDataFolder(data);
            if (!plan.error.empty())
                return plan;
            c.damage(data);
            plan.commands.push_back(ShellLaunchCommand(folder + "/user-" + c.name, data, "--frames 2", c.environment));
        }
        return plan;
    });
    RegisterCaseRuns("ShellLaunch.OrientationOutOfRangeAndVirtualDisplays",
                     [](const std::string& folder) { return OneShellLaunchRun(folder, "--frames 3 --orientation 9 --displays 2"); });
    // The full-size surface: the tap's y is read from the 480-pixel screen's bottom.
    RegisterCaseRuns("ShellLaunch.TapAndTiltReachTheScriptsAndTheRunCountCarriesOver", [](const std::string& folder) {
        return OneShellLaunchRun(folder, "--width 640 --height 480 --frames 4 --report log --input '" + folder + "/device.input'",
                                 "XDG_CONFIG_HOME='" + folder + "/runs'", WriteDeviceInputAndSavedRuns);
    });
    // The file:// request is done within a frame or two: four frames leave it room.
    RegisterCaseRuns("ShellLaunch.TheShowsNotesAreReadAndTheStatisticsReportLandsOnce",
                     [](const std::string& folder) { return OneShellLaunchRun(folder, "--frames 4", NotesEnvironment(folder)); });
    RegisterCaseRuns("ShellLaunch.TheStartSceneReportsTheStartAndBringsInTheChosenStage", [](const std::string& folder) {
        return OneShellLaunchRun(folder, "--frames 4 --stage MirrorHall0000",
                                 "XDG_CONFIG_HOME='" + folder + "/start-user/config' XDG_DATA_HOME='" + folder + "/start-user/share'");
    });
    // The game time fixed per frame: the extras crossing the stage are where they always are then.
    RegisterCaseRuns("ShellLaunch.ATapTouchesTheStagesPropAndShowsTheMarkerForTwoFrames", [](const std::string& folder) {
        return OneShellLaunchRun(folder, "--frames 13 --capture-framerate 60 --input '" + folder + "/tap.input'",
                                 "XDG_CONFIG_HOME='" + folder + "/touch-user/config' XDG_DATA_HOME='" + folder + "/touch-user/share'",
                                 WriteTapInput);
    });
    return true;
}();

// The case's one run, or a failed run that says why there is none.
CommandRun FirstShellLaunchRun(const CaseRuns& made)
{
    if (!made.error.empty() || made.runs.empty())
        return CommandRun{-1, "the case's plan failed: " + made.error};
    return made.runs[0];
}
} // namespace

// "--data FOLDER --frames 3": the launch and activation lines, three frames, status 0, and none of
// the self-checks or the frames' reports.
TEST(ShellLaunch, ARunOfThreeFramesGoesThroughTheLifeCycle)
{
    const CommandRun run = FirstShellLaunchRun(TakeCaseRuns());
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t launched = run.output.find("-> applicationDidFinishLaunching()\n");
    const size_t active = run.output.find("-> applicationDidBecomeActive()\n");
    const size_t resigned = run.output.find("-> applicationWillResignActive()\n");
    const size_t terminated = run.output.find("-> applicationWillTerminate()\n");
    ASSERT_NE(launched, std::string::npos) << run.output;
    ASSERT_NE(active, std::string::npos) << run.output;
    EXPECT_LT(launched, active);
    EXPECT_LT(active, resigned);
    EXPECT_LT(resigned, terminated);
    EXPECT_NE(run.output.find("Orvel player: 3 frames, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Orvel player: the device presented 3 frames"), std::string::npos) << run.output;
    for (const char* absent : {"self-check", "Global managers loaded from", "camera \"", "Orvel player: frame 60", "Orvel player: mesh \"",
                               "built-in shaders built for the device",
                               // The launch services ran first: the app's storyboard is there for the game UI.
                               "The storyboard \"Main\" is not registered"})
        EXPECT_EQ(run.output.find(absent), std::string::npos) << absent << "\n" << run.output;
}

// The main job's console is a short account: the life cycle, what was loaded, the problems (each
// once, without the reporter's source position) and the summary, which names the run's log. The
// log ("Player.log" in the documents folder, emptied at each run) holds every line; --report
// startup and --report input bring the start-up's detail and the input feed's lines back.
TEST(ShellLaunch, TheConsoleIsAShortAccountAndTheLogKeepsEveryLine)
{
    const CaseRuns& made = TakeCaseRuns();
    const std::string data = made / "Data";
    const std::string input = " --input '" + data + "/demo.input'";
    const std::string logPath = made / "user/share/orvel/Player.log";
    const CommandRun run = FirstShellLaunchRun(made);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& shown :
         {std::string("-> applicationDidFinishLaunching()\n"), "Orvel player: first level loaded from " + data + ": ",
          // The demo input's bad line, as a person reads it.
          std::string("line 19: unknown key name 'lefty'; the line is skipped\n"), std::string("Orvel player: 2 frames, "),
          std::string(" frames per second); "), std::string("Orvel player: the device presented 2 frames: "),
          "Orvel player: the run's log: " + logPath + "\n"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    // The detail: the managed runtime's folders and modules, the device and its extensions, the
    // scripts' log, the input feed, the services' notes and the shut-down.
    const char* detail[] = {"Mono path[0] = ", "into Orvel Child Domain", "Renderer: ", "GL_OES_", "Creating OpenGL ES",
                            "Begin MonoManager ReloadAssembly", "MessageLogger: Awake", "Input frame 1 (line 3): ",
                            "Input feed: ", "The backend keys", "Orvel player: shutting down", "(Filename: "};
    for (const char* line : detail)
        EXPECT_EQ(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    std::string log;
    ASSERT_TRUE(ReadTextFile(logPath, log)) << logPath;
    for (const char* line : detail)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("-> applicationWillTerminate()\n"), std::string::npos) << log;

    // The second run, after the first's log was read: on the same home folder.
    const CommandRun reports = RunShellCommand(ShellLaunchCommand(made / "user", data, "--frames 2 --report startup --report input" + input));
    EXPECT_EQ(reports.status, 0) << reports.output;
    for (const char* line : {"Mono path[0] = ", "Renderer: ", "Creating OpenGL ES", "Input frame 1 (line 3): ", "Input feed: "})
        EXPECT_NE(reports.output.find(line), std::string::npos) << line << "\n" << reports.output;
    for (const char* line : {"MessageLogger: Awake", "Orvel player: shutting down"})
        EXPECT_EQ(reports.output.find(line), std::string::npos) << line << "\n" << reports.output;
    // The second run emptied the log first: one launch in it.
    ASSERT_TRUE(ReadTextFile(logPath, log)) << logPath;
    EXPECT_EQ(log.find("-> applicationDidFinishLaunching()"), log.rfind("-> applicationDidFinishLaunching()")) << log;
}

// Each start-up failure prints its line and ends the run with status 1, before any frame.
TEST(ShellLaunch, StartUpFailuresPrintTheirLineAndExitWithStatusOne)
{
    const CaseRuns& made = TakeCaseRuns();
    ASSERT_EQ(made.error, "");
    ASSERT_EQ(made.runs.size(), std::size(kStartUpFailures));
    for (size_t n = 0; n < std::size(kStartUpFailures); ++n)
    {
        const StartUpFailure& c = kStartUpFailures[n];
        SCOPED_TRACE(c.name);
        const CommandRun& run = made.runs[n];
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Orvel player: running"), std::string::npos) << run.output;
    }
}

// An orientation outside 1-5 leaves the screen portrait only (mask 2); --displays 2 presents a
// virtual display beside the main one every display-link frame (the first frame, the game UI's
// repaint, presents the main display alone).
TEST(ShellLaunch, OrientationOutOfRangeAndVirtualDisplays)
{
    const CommandRun run = FirstShellLaunchRun(TakeCaseRuns());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Orvel player: orientation 9 is not one of 1-5: the supported interface orientations are 2 (portrait "
                              "only)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Orvel player: 2 displays; the virtual ones presented 2 frames each (all but the first)\n"), std::string::npos) << run.output;
}

// The device's input through the input file: a tap and a tilt reach the scripts (the PhotoBooth
// logs them), a sensor the device lacks is reported with its line, the summary counts them, and
// the scripts' run count is the one a previous run saved, read back and raised in the file.
TEST(ShellLaunch, TapAndTiltReachTheScriptsAndTheRunCountCarriesOver)
{
    const CaseRuns& made = TakeCaseRuns();
    const fs::path config = made / "runs";
    const CommandRun result = FirstShellLaunchRun(made);
    EXPECT_EQ(result.status, 0) << result.output;
    for (const char* line : {"line 3: unknown sensor 'barometer'", "PhotoBooth: tap 1 at 100, 430",
                             "PhotoBooth: the device tilts the camera by ",
                             "Orvel player: input: 1 touch began (at most 1 at once), 2 accelerometer samples (peak 1.00 g)",
                             "PhotoBooth: run 5 of the demo (the previous runs saved 4)",
                             "run count (preference \"OrvelDemo@runs\") is 5"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    std::ifstream saved(config / "orvel/preferences.plist");
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<key>OrvelDemo_runs</key>\n\t<integer>5</integer>"), std::string::npos) << text;
}

// The ShowNotes script fetches the show's notes through a web request from a file:// address (a
// coroutine waiting for the request goes on once it is done) and the summary names what it read;
// the hardware-statistics report lands in the outbox once, and not again on the next run.
TEST(ShellLaunch, TheShowsNotesAreReadAndTheStatisticsReportLandsOnce)
{
    const CaseRuns& made = TakeCaseRuns();
    const fs::path user = made / "notes-user";
    const fs::path outbox = user / "share/orvel/outbox";
    auto reports = [&] {
        int count = 0;
        if (fs::exists(outbox))
            for (const auto& entry : fs::directory_iterator(outbox))
                count += entry.path().filename().string().find("-hwstats-report") != std::string::npos ? 1 : 0;
        return count;
    };
    for (int run = 0; run < 2; ++run)
    {
        // The first run started with the program's, the second, which reads back what it left, now.
        const CommandRun result =
            run == 0 ? FirstShellLaunchRun(made)
                     : RunShellCommand(ShellLaunchCommand(made / "user", made / "Data", "--frames 4", NotesEnvironment(made.folder)));
        EXPECT_EQ(result.status, 0) << result.output;
        // The script's coroutine went on after the request and read the notes of the data folder
        // the run loads (Application.dataPath names that folder, not the bundle's).
        const size_t notes = result.output.find("the show's notes through WWW from file://: ");
        ASSERT_NE(notes, std::string::npos) << result.output;
        const std::string named = result.output.substr(notes, result.output.find('\n', notes) - notes);
        EXPECT_NE(named.find("'Midnight on the Dance Floor', 3 notes, "), std::string::npos) << named;
        EXPECT_EQ(result.output.find("hardware-statistics report went into the outbox") != std::string::npos, run == 0)
            << result.output;
        EXPECT_EQ(reports(), 1) << "run " << run;
    }
}

// The start scene's Initializer reports the start (the conversion with its start page and the
// lifetime-value event 595 in the outbox) and brings in the chosen stage's scene, here the one
// --stage asks for, whose camera rig the summary's scene line finds, whose own dance manager
// (which takes the stage) carries the introduction, and whose rails find their paths and have the
// main camera to themselves (no drift of it).
TEST(ShellLaunch, TheStartSceneReportsTheStartAndBringsInTheChosenStage)
{
    const CaseRuns& made = TakeCaseRuns();
    const fs::path user = made / "start-user";
    const CommandRun result = FirstShellLaunchRun(made);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Orvel player: scene: start → \"Hall\" in "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("; introduction not done; camera: rail 1 of 3, fov 60 → 60; dancers changed 0 times; heads turned 0 frames"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("mirror hall: 1 reflecting floor (256², 1 reflection camera), camera on the rig's 3 rails, "), std::string::npos)
        << result.output;
    std::string conversion, ltv;
    const fs::path outbox = user / "share/orvel/outbox";
    if (fs::exists(outbox))
        for (const auto& entry : fs::directory_iterator(outbox))
        {
            const std::string name = entry.path().filename().string();
            std::ifstream file(entry.path());
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (name.find("-conversions-conversion") != std::string::npos)
                conversion = text;
            else if (name.find("-conversions-ltv") != std::string::npos)
                ltv = text;
        }
    EXPECT_NE(conversion.find("\"startPage\": \"Start\""), std::string::npos) << conversion;
    EXPECT_NE(ltv.find("\"event\": 595"), std::string::npos) << ltv;
}

// Taps relayed to the dance manager, while the first launch's introduction holds the camera
// still: one just above the stage's speaker box touches nothing, one on the box touches it
// through a ray into the physics scene; each shows the marker for its two pulse frames.
TEST(ShellLaunch, ATapTouchesTheStagesPropAndShowsTheMarkerForTwoFrames)
{
    const CommandRun result = FirstShellLaunchRun(TakeCaseRuns());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("; prop touched 1 time, marker shown 2 times (4 frames)\n"), std::string::npos) << result.output;
}
