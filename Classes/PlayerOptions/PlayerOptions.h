#pragma once
// The player's command line, read before anything of the engine starts.
//
// The player's own options begin with "--" (and "-h" asks for the help). Every one is checked the
// same way: an unknown "--" option, or an option whose value is missing or malformed, is an error
// that names it. Numbers are decimal (digits, and for --seconds a decimal point), never hex or
// exponents. Words that begin with a single "-" ("-batchmode", "-logFile FILE", ...) are the
// engine's: they are left to the engine's command line (Runtime/Core/CommandLine.h), which is
// given the whole vector, and so are the words that follow them. A word of neither kind is an
// error. A folder or file option given an empty word ("--data ''") is an error too, rather than
// the default taken silently. Options may repeat; the last one counts (--frames and --seconds
// replace each other).

#include <string>
#include <vector>

struct PlayerOptions
{
    std::string dataFolder;   // empty: the default data folder
    std::string cacheFolder;  // empty: the user's cache folder
    std::string inputFile;    // empty: no scripted input
    std::string audioOutFile; // --audio-out: the WAV file of the run's sound; empty: none
    std::string cameraFile;   // --camera: the video file the device's camera shows; empty: no camera
    std::string microphoneFile; // --microphone: the sound file a microphone records; empty: none headless
    std::string stageKey;     // --stage: the catalogue key of the stage the show brings in; empty: the first
    int threadCount = 4;      // engine threads of the start-up self-check
    long frames = 0;          // 0: run by game time
    double seconds = 3.0;     // game time, when frames is 0
    int glesVersion = 0;      // 2 or 3; 0: the device's default (3, falling back to 2)
    int width = 0;            // the headless surface's size (16-8192); 0: the default 640 x 480
    int height = 0;
    long screenshotFrame = 0; // 0: no screenshot by frame number
    std::string screenshotFile;
    // The frames of further --screenshot options, in the order given.
    struct FrameScreenshot
    {
        long frame = 0;
        std::string file;
    };
    std::vector<FrameScreenshot> moreScreenshots;
    bool selfChecks = false;  // --self-check
    // --orientation (clamped to -1000..1000); without it the player settings' default orientation.
    int orientation = 0;
    bool orientationGiven = false;
    int displayCount = 1;     // --displays: the main display and virtual ones
    // --ad-banner CODE[:TYPE]: a banner ad shown over the stage from the start, laid out by the
    // code (0-15) and of the type (0 the standard banner, 1 the medium rectangle); -1: none.
    int adBannerLayout = -1;
    int adBannerType = 0;
    int targetFrameRate = 0;  // --frame-rate: the scripts' target frame rate at start; 0: theirs
    int captureFramerate = 0; // --capture-framerate: game time per frame 1/N s; 0: the clock's
    bool window = false;
    // --no-gui-drawing: the immediate-mode GUI runs but draws nothing over the frames.
    bool guiDrawing = true;
    // --report frame: once a second of game time, frames per second, main-thread CPU per frame
    // and draw calls per frame.
    bool frameReport = false;
    // --report startup: the start-up's detail lines (the device, its extensions, the managed
    // runtime's folders and modules), the loaded managers, tags and layers, settings, script
    // classes and shaders.
    bool startupReport = false;
    // --report first-frame: what the first frame drew, per camera and per demo asset.
    bool firstFrameReport = false;
    // --report frames: the per-frame lines (the dancer's lights and animation, procedural uploads).
    bool framesReport = false;
    // --report input: the input feed's lines (its file, the axes of each frame, the peaks).
    bool inputReport = false;
    // --report particles: once a second of game time, the registered particle systems and their
    // live particles.
    bool particlesReport = false;
    // --report log: every console line as the engine prints it (the run's log file holds them all
    // in any case; Classes/PlayerLog decides what the console shows without it).
    bool logReport = false;
    // --report spectrum: once a second of game time, the strongest bins of the last spectrum the
    // scripts were handed.
    bool spectrumReport = false;
    // --report physics: each contact the bodies start or end in the first 3 s of game time.
    bool physicsReport = false;
    // --report gui: the GUI passes of each frame with what their controls laid out and drew.
    bool guiReport = false;
    // --report analyser: once a second of game time, the scripts' spectrum analyser's band levels,
    // spread and peak count.
    bool analyserReport = false;
    // --report dancers: the dance manager's set-ups and its dancers' speeds each second.
    bool dancersReport = false;
    // --report effects: once a second of game time, the stage effects' bar levels and the driven
    // light's colour and intensity.
    bool effectsReport = false;
    // --music FOLDER: the music library, a folder of song files; none or no songs: the built-in song.
    std::string musicFolder;
    // --movie S: the record button is pressed at S seconds of game time; below 0: never.
    double movieSecond = -1.0;
    // --launch-host URL: the launch page's static file host; empty: none.
    std::string launchHost;
    // --skip-title: no title sequence over the first frames.
    bool skipTitle = false;
};

enum class PlayerCommand
{
    kRun,   // run the player with the options
    kHelp,  // print the usage and exit with status 0
    kError, // print the error and the usage and exit with status 2
};

struct PlayerOptionsResult
{
    PlayerCommand command = PlayerCommand::kRun;
    PlayerOptions options;
    // For kError: one line naming the option or word, without the program's name
    // ("unknown option '--windw'").
    std::string error;
};

// Reads argv[1..argc-1] (argv[0] is the program). Stops at the first error or help request.
PlayerOptionsResult ParsePlayerOptions(int argc, const char* const* argv);

// The usage text with a description of every option, ending with a newline.
const char* GetPlayerUsage();
