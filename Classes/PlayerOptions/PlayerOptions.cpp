#include "Classes/PlayerOptions/PlayerOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/Screenshot/Screenshot.h"

namespace
{
constexpr double kMinSurfaceSide = 16.0;
constexpr double kMaxSurfaceSide = 8192.0;

const char kUsage[] =
    "usage: orvel-player [--data FOLDER] [--cache-folder FOLDER]\n"
    "                    [--frames N | --seconds S] [--gles 2|3] [--width W] [--height H]\n"
    "                    [--self-check [--threads N]] [--orientation 1-5] [--displays N]\n"
    "                    [--frame-rate N] [--capture-framerate N] [--ad-banner CODE[:TYPE]]\n"
    "                    [--input FILE] [--screenshot N:FILE] [--window] [--report NAME]\n"
    "                    [--no-gui-drawing]\n"
    "                    [--audio-out FILE] [--music FOLDER] [--camera FILE] [--microphone FILE] [--stage KEY]\n"
    "                    [--movie S] [--launch-host URL] [--skip-title]\n"
    "                    [-batchmode] [-automated]\n"
    "                    [--help]\n"
    "  --data FOLDER  the data folder holding \"mainData\" and the level files\n"
    "                 (default: the player's Data folder when it holds mainData, else the\n"
    "                 demo data that scripts/run.sh builds into the build tree)\n"
    "  --cache-folder FOLDER  the bundle cache's root (default: the user's cache folder,\n"
    "                 $XDG_CACHE_HOME/orvel/OrvelCache or ~/.cache/orvel/OrvelCache)\n"
    "  --frames N     quit after N frames of the player loop (1-10000000)\n"
    "  --seconds S    quit after S seconds of game time (0.01-86400, default 3) and the\n"
    "                 --input file's last frame\n"
    "  --gles 2|3     the OpenGL ES device (default: 3, falling back to 2)\n"
    "  --width W      the width of the headless drawing surface in pixels (16-8192, default 640)\n"
    "  --height H     its height in pixels (16-8192, default 480)\n"
    "  --self-check   run the start-up self-checks (memory, engine threads, the object model\n"
    "                 on the loaded managers, a bundle download) before the first level\n"
    "  --threads N    engine threads used by the self-check (1-64, default 4)\n"
    "  --orientation O  the screen orientation asked for at launch (1 portrait, 2 upside down,\n"
    "                 3 landscape left, 4 landscape right, 5 auto-rotation; default: the player\n"
    "                 settings'); a value outside 1-5 allows portrait only\n"
    "  --frame-rate N the target frame rate at start (1-1000), as a script would set it: the\n"
    "                 frames run at 60 / (60 / N) a second (default: 30, the display link's rule\n"
    "                 for no target)\n"
    "  --capture-framerate N  each frame advances the game time by 1/N s (1-1000) whatever\n"
    "                 the clock says, so that a slow machine shows at each frame what a fast\n"
    "                 one does (recordings, tests); default: the game time follows the clock\n"
    "  --displays N   the number of displays (1-8, default 1); the others are virtual screens\n"
    "                 that get a surface of their own and are presented each frame\n"
    "  --ad-banner CODE[:TYPE]  show a banner ad over the stage, laid out by the code (0-15:\n"
    "                 bits 0-1 top, bottom, centre; bits 2-3 left, right, centre) and of the\n"
    "                 type (0 the 320 x 50 banner, the default; 1 the 300 x 250 rectangle)\n"
    "  --input FILE   feed keys, mouse and joysticks from a scripted input file, one line\n"
    "                 per frame (Classes/InputFeed/InputFeed.h describes it), printing the axes seen;\n"
    "                 a file that cannot be read (missing, a folder, a FIFO) is an error (status 255)\n"
    "  --screenshot N:FILE  capture frame N (from 1) into a PNG file (a relative name goes into the\n"
    "                 documents folder, $XDG_DATA_HOME/orvel or ~/.local/share/orvel); a file that\n"
    "                 was not written, or a run that ends before frame N, ends it with exit status 1;\n"
    "                 may be given several times, one frame each\n"
    "  --no-gui-drawing  the scripts' GUI runs (events, controls, windows) but draws nothing\n"
    "                 over the frames (for checks of the stage's own pixels)\n"
    "  --window       show the frames in a window and take keys and mouse from it, where a\n"
    "                 display exists (else the player runs headless)\n"
    "  --audio-out FILE  render the run's sound headless, exactly each frame's samples, into a\n"
    "                 WAV file (44100 Hz, 16-bit stereo; without it the sound goes nowhere, or\n"
    "                 with --window to the default output device); a file that cannot be written\n"
    "                 is reported once and the run goes on without it\n"
    "  --music FOLDER the music library: the song files of the folder play in turn (default, or\n"
    "                 a folder without songs: the built-in song)\n"
    "  --camera FILE  the device's camera: a video file that WebCamTexture shows (without it the\n"
    "                 device has no camera)\n"
    "  --microphone FILE  a microphone (\"Microphone\"): a sound file whose sound, looped, the\n"
    "                 scripts record (without it a headless run has no microphone)\n"
    "  --stage KEY    the stage the show brings in, by its catalogue key (\"EqualizerW0000\", the\n"
    "                 default; \"MirrorHall0000\", the mirror hall); an unknown key is reported and\n"
    "                 the first stage is shown\n"
    "  --movie S      press the main screen's record button at S seconds of game time (0-86400):\n"
    "                 6 s of the performance with its sound go into the documents folder's\n"
    "                 \"Photos/movie-NNNN.mp4\" (headless the game time steps 1/15 s a frame meanwhile)\n"
    "  --launch-host URL  the static file host of the launch page's entry list and the shop\n"
    "                 status (default: none, so neither is fetched)\n"
    "  --skip-title   the main screen starts without its title sequence (the launch image and\n"
    "                 the title over the first 3 s): the stage shows from the first frame\n"
    "  --report NAME  print a report (may be given several times):\n"
    "                 frame: once a second of game time, the frames per second, the main\n"
    "                   thread's CPU time per frame and the draw calls per frame; at the end the\n"
    "                   median and 95th percentile of the frames' times, their draws and triangles\n"
    "                 startup: the device and its extensions, the managed runtime's modules, the\n"
    "                   loaded global managers, settings, script classes and shaders\n"
    "                 first-frame: what the first frame drew (cameras, meshes, avatars, dances)\n"
    "                 frames: per-frame lines (the dancer's lights and animation, textures)\n"
    "                 input: the input feed's lines (the axes of each frame, their peaks)\n"
    "                 particles: once a second of game time, the playing particle systems and\n"
    "                   their live particles\n"
    "                 spectrum: once a second of game time, the strongest bins of the music's\n"
    "                   spectrum the scripts were handed\n"
    "                 physics: each contact the bodies start or end in the first 3 s\n"
    "                 gui: each frame's GUI passes (layout, repaint, input events) and the\n"
    "                   rectangles of the controls the scripts' OnGUI laid out\n"
    "                 log: every console line, the scripts' log and each report's source\n"
    "                   position included (the run's log file, Player.log in the documents\n"
    "                   folder, always holds them)\n"
    "                 all: every report\n"
    "  --help, -h     print this help and exit\n"
    "  -batchmode, -automated, -WORD [VALUE...]\n"
    "                 the engine's command-line flags, left to the engine with the words that\n"
    "                 follow them\n"
    "Numbers are decimal. An unknown option or a missing or malformed value is an error (exit\n"
    "status 255: the player's main returns -1).\n";

// At least one digit and nothing else.
bool IsDecimalInteger(const char* text)
{
    if (*text == '\0')
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// Digits with at most one decimal point, at least one digit: no sign, exponent, hex or spaces.
bool IsDecimalNumber(const char* text)
{
    bool digit = false;
    bool point = false;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c >= '0' && *c <= '9')
            digit = true;
        else if (*c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

std::string RangeText(const char* option, double low, double high)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s takes a number from %g to %g", option, low, high);
    return text;
}

class OptionReader
{
public:
    OptionReader(int argc, const char* const* argv) : m_Argc(argc), m_Argv(argv) {}

    PlayerOptionsResult Read()
    {
        // Words that follow an engine flag are its values.
        bool afterEngineFlag = false;
        for (m_Index = 1; m_Index < m_Argc && m_Result.command == PlayerCommand::kRun; ++m_Index)
        {
            const char* word = m_Argv[m_Index] != nullptr ? m_Argv[m_Index] : "";
            if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0)
            {
                m_Result.command = PlayerCommand::kHelp;
            }
            else if (word[0] == '-' && word[1] == '-')
            {
                afterEngineFlag = false;
                ReadOption(word);
            }
            else if (word[0] == '-')
            {
                afterEngineFlag = true;
            }
            else if (!afterEngineFlag)
            {
                Fail(std::string("unknown argument '") + word + "'");
            }
        }
        return m_Result;
    }

private:
    void ReadOption(const char* option)
    {
        PlayerOptions& options = m_Result.options;
        if (std::strcmp(option, "--window") == 0)
        {
            options.window = true;
        }
        else if (std::strcmp(option, "--no-gui-drawing") == 0)
        {
            options.guiDrawing = false;
        }
        else if (std::strcmp(option, "--self-check") == 0)
        {
            options.selfChecks = true;
        }
        else if (std::strcmp(option, "--orientation") == 0)
        {
            // Any whole number is taken: one outside 1-5 is the shell's to answer (portrait only).
            const char* error = "--orientation takes a whole number (1-5)";
            const char* value = TakeValue(error);
            if (value != nullptr && !IsDecimalInteger(value[0] == '-' ? value + 1 : value))
                Fail(std::string(error) + ", not '" + value + "'");
            else if (value != nullptr)
            {
                const long orientation = std::strtol(value, nullptr, 10);
                options.orientation = static_cast<int>(orientation < -1000 ? -1000 : orientation > 1000 ? 1000 : orientation);
                options.orientationGiven = true;
            }
        }
        else if (std::strcmp(option, "--frame-rate") == 0)
        {
            double rate = 0.0;
            if (TakeNumber(option, 1.0, 1000.0, false, rate))
                options.targetFrameRate = static_cast<int>(rate);
        }
        else if (std::strcmp(option, "--capture-framerate") == 0)
        {
            double rate = 0.0;
            if (TakeNumber(option, 1.0, 1000.0, false, rate))
                options.captureFramerate = static_cast<int>(rate);
        }
        else if (std::strcmp(option, "--movie") == 0)
        {
            double second = 0.0;
            if (TakeNumber(option, 0.0, 86400.0, true, second))
                options.movieSecond = second;
        }
        else if (std::strcmp(option, "--skip-title") == 0)
            options.skipTitle = true;
        else if (std::strcmp(option, "--launch-host") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--launch-host takes an address"))
                options.launchHost = value;
        }
        else if (std::strcmp(option, "--displays") == 0)
        {
            double displays = 0.0;
            if (TakeNumber(option, 1.0, 8.0, false, displays))
                options.displayCount = static_cast<int>(displays);
        }
        else if (std::strcmp(option, "--ad-banner") == 0)
        {
            const char* error = "--ad-banner takes CODE[:TYPE] (code 0-15, type 0 or 1)";
            if (const char* value = TakeValue(error))
            {
                int code = -1, type = 0;
                char extra = 0;
                const int read = std::sscanf(value, "%d:%d%c", &code, &type, &extra);
                if ((read == 1 || read == 2) && code >= 0 && code <= 15 && (type == 0 || type == 1))
                {
                    options.adBannerLayout = code;
                    options.adBannerType = type;
                }
                else
                    Fail(std::string(error) + ", not '" + value + "'");
            }
        }
        else if (std::strcmp(option, "--data") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--data takes a folder"))
                options.dataFolder = value;
        }
        else if (std::strcmp(option, "--cache-folder") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--cache-folder takes a folder"))
                options.cacheFolder = value;
        }
        else if (std::strcmp(option, "--input") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--input takes a file"))
                options.inputFile = value;
        }
        else if (std::strcmp(option, "--audio-out") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--audio-out takes a file"))
                options.audioOutFile = value;
        }
        else if (std::strcmp(option, "--music") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--music takes a folder"))
                options.musicFolder = value;
        }
        else if (std::strcmp(option, "--microphone") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--microphone takes a file"))
                options.microphoneFile = value;
        }
        else if (std::strcmp(option, "--stage") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--stage takes a stage key"))
                options.stageKey = value;
        }
        else if (std::strcmp(option, "--camera") == 0)
        {
            if (const char* value = TakeNonEmptyValue("--camera takes a file"))
                options.cameraFile = value;
        }
        else if (std::strcmp(option, "--screenshot") == 0)
        {
            const char* error = "--screenshot takes N:FILE (frame N from 1)";
            const char* value = TakeValue(error);
            long frame = 0;
            std::string file;
            if (value != nullptr && !ParseScreenshotFrameOption(value, frame, file))
                Fail(error);
            else if (value != nullptr && options.screenshotFrame == 0)
            {
                options.screenshotFrame = frame;
                options.screenshotFile = file;
            }
            else if (value != nullptr)
                options.moreScreenshots.push_back({frame, file});
        }
        else if (std::strcmp(option, "--gles") == 0)
        {
            // The graphics start-up reads the choice from the engine's command line; it is checked
            // here so that a bad value stops the player before anything starts.
            const char* value = TakeValue("--gles takes 2 or 3");
            if (value != nullptr && std::strcmp(value, "2") != 0 && std::strcmp(value, "3") != 0)
                Fail("--gles takes 2 or 3");
            else if (value != nullptr)
                options.glesVersion = value[0] - '0';
        }
        else if (std::strcmp(option, "--width") == 0 || std::strcmp(option, "--height") == 0)
        {
            // Read by the graphics start-up from the engine's command line, like --gles; checked here.
            double size = 0.0;
            if (!TakeNumber(option, kMinSurfaceSide, kMaxSurfaceSide, false, size))
                return;
            (option[2] == 'w' ? options.width : options.height) = static_cast<int>(size);
        }
        else if (std::strcmp(option, "--report") == 0)
        {
            const char* error = "--report takes frame, startup, first-frame, frames, input, particles, spectrum, physics, gui, analyser, dancers, effects, log or all";
            const char* value = TakeValue(error);
            if (value == nullptr)
                return;
            if (std::strcmp(value, "frame") == 0)
                options.frameReport = true;
            else if (std::strcmp(value, "startup") == 0)
                options.startupReport = true;
            else if (std::strcmp(value, "first-frame") == 0)
                options.firstFrameReport = true;
            else if (std::strcmp(value, "frames") == 0)
                options.framesReport = true;
            else if (std::strcmp(value, "input") == 0)
                options.inputReport = true;
            else if (std::strcmp(value, "particles") == 0)
                options.particlesReport = true;
            else if (std::strcmp(value, "log") == 0)
                options.logReport = true;
            else if (std::strcmp(value, "spectrum") == 0)
                options.spectrumReport = true;
            else if (std::strcmp(value, "physics") == 0)
                options.physicsReport = true;
            else if (std::strcmp(value, "gui") == 0)
                options.guiReport = true;
            else if (std::strcmp(value, "analyser") == 0)
                options.analyserReport = true;
            else if (std::strcmp(value, "dancers") == 0)
                options.dancersReport = true;
            else if (std::strcmp(value, "effects") == 0)
                options.effectsReport = true;
            else if (std::strcmp(value, "all") == 0)
                options.frameReport = options.startupReport = options.firstFrameReport = options.framesReport =
                    options.inputReport = options.particlesReport = options.logReport = options.spectrumReport =
                        options.physicsReport = options.guiReport = options.analyserReport = options.dancersReport =
                            options.effectsReport = true;
            else
                Fail(std::string(error) + ", not '" + value + "'");
        }
        else if (std::strcmp(option, "--threads") == 0)
        {
            double threads = 0.0;
            if (TakeNumber(option, 1.0, 64.0, false, threads))
                options.threadCount = static_cast<int>(threads);
        }
        else if (std::strcmp(option, "--frames") == 0)
        {
            double frames = 0.0;
            if (!TakeNumber(option, 1.0, 10000000.0, true, frames))
                return;
            if (frames != static_cast<double>(static_cast<long>(frames)))
                Fail(std::string("--frames takes a whole number of frames, not '") + m_Argv[m_Index] + "'");
            else
                options.frames = static_cast<long>(frames);
        }
        else if (std::strcmp(option, "--seconds") == 0)
        {
            if (TakeNumber(option, 0.01, 86400.0, true, options.seconds))
                options.frames = 0;
        }
        else
        {
            Fail(std::string("unknown option '") + option + "'");
        }
    }

    // The word after the option (which it consumes), or null (failed with missingError) when there
    // is none.
    const char* TakeValue(const char* missingError)
    {
        if (m_Index + 1 >= m_Argc || m_Argv[m_Index + 1] == nullptr)
        {
            Fail(missingError);
            return nullptr;
        }
        return m_Argv[++m_Index];
    }

    // As TakeValue, for a folder or file: an empty word names none (the default would be used
    // silently in its place), so it fails with "<missingError>, not ''".
    const char* TakeNonEmptyValue(const char* missingError)
    {
        const char* value = TakeValue(missingError);
        if (value != nullptr && *value == '\0')
        {
            Fail(std::string(missingError) + ", not ''");
            return nullptr;
        }
        return value;
    }

    // A decimal number in [low, high] (with a fraction when fraction is set); false, failed, when it
    // is missing, malformed or out of range.
    bool TakeNumber(const char* option, double low, double high, bool fraction, double& outValue)
    {
        const std::string range = RangeText(option, low, high);
        const char* text = TakeValue(range.c_str());
        if (text == nullptr)
            return false;
        const double value = std::strtod(text, nullptr);
        if (!(fraction ? IsDecimalNumber(text) : IsDecimalInteger(text)) || !(value >= low && value <= high))
        {
            Fail(range + ", not '" + text + "'");
            return false;
        }
        outValue = value;
        return true;
    }

    void Fail(std::string error)
    {
        m_Result.command = PlayerCommand::kError;
        m_Result.error = std::move(error);
    }

    int m_Argc;
    const char* const* m_Argv;
    int m_Index = 1;
    PlayerOptionsResult m_Result;
};
} // namespace

PlayerOptionsResult ParsePlayerOptions(int argc, const char* const* argv)
{
    if (argv == nullptr)
        argc = 0;
    return OptionReader(argc, argv).Read();
}

const char* GetPlayerUsage()
{
    return kUsage;
}
