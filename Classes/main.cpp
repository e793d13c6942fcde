// The player's process entry: the platform set-up, the command line, the registration of the
// scripts' native functions, then the application loop with OrvelAppController, the application
// delegate. Launch builds the display and the view hierarchy with the splash screen and starts the
// engine without graphics (the managed runtime over the data folder's modules, "mainData"); the
// first activation makes the graphics device, loads the first level, shows the game UI and starts
// the display link, which runs the frames (a timerfd headless, the window's pace with --window)
// until --frames or --seconds is spent or a script asks to quit; then the application resigns and
// terminates, and the run ends with a short summary.
//
// The console (Classes/PlayerLog) is a short account of the run: the life cycle, what was loaded,
// the problems and the summary, and what the --report options ask for; every line also goes into
// the run's log, "Player.log" in the documents folder, whose path the summary's last line names.
//
// Exit status: 0 after a normal run; 1 after a start-up that failed (the failure line "   mono
// intialization failed", "   engine intialization failed", "   gfx device intialization failed"),
// a failed self-check (--self-check) or a --screenshot frame that was not written; main returns
// -1 for a command line it refuses (an unknown option, a bad value, an --input file that cannot
// be read), after the reason and the usage.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>
#include <filesystem>
#include <string>

#include "App/Main/FFTManager.h"
#include "App/Main/MainNatives.h"
#include "App/Main/MusicPlayer.h"
#include "App/Main/MainScreenKit.h"
#include "App/Main/ScreenCapture.h"
#include "Classes/Device/SystemInfo.h"
#include "Classes/WebView/WebViewController.h"
#include "Classes/LaunchServices/OrvelAppController+Services.h"
#include "App/Main/MainViewController.h"
#include "Classes/AnalyserReport.h"
#include "Classes/DancersReport.h"
#include "Classes/SceneReport.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Catalogue/CatalogueSegues.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "Classes/CloneSelfCheck.h"
#include "Platform/Foundation/Bundle.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Classes/WebRequest/DownloadSelfCheck.h"
#include "Classes/EngineObjects.h"
#include "Classes/EngineRegistration.h"
#include "Classes/FrameReport/FrameReport.h"
#include "Classes/GraphicsStartup.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Classes/ShellGUI.h"
#include "Classes/ShellCanvas.h"
#include "Classes/ShellLegacyParticles.h"
#include "Classes/ShellInput.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/LevelSelfCheck.h"
#include "Classes/PlayerLog/PlayerLog.h"
#include "Classes/PlayerOptions/PlayerOptions.h"
#include "Classes/PrimitiveSelfCheck.h"
#include "Classes/RuntimeSelfCheck.h"
#include "Classes/SceneSelfCheck.h"
#include "Classes/Screenshot/Screenshot.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Classes/ScriptingStartup.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Classes/SelfCheckSupport.h"
#include "Classes/WindowFeed/WindowFeed.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Runtime/Navigation/NavMeshSummary.h"
#include "Runtime/Serialization/Loading/AssetBundleLoadOperation.h"
#include "Classes/StageAds.h"
#include "Classes/StageConfetti2D.h"
#include "Classes/StageCrowd.h"
#include "Classes/StageWalker.h"
#include "Classes/StageLightReport.h"
#include "Classes/StagePhysicsReport.h"
#include "Classes/StageTerrain.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Classes/StageScreen.h"
#include "Classes/Video/MoviePlayer.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Classes/ScriptInstanceFields.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/FrameCount.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"

#include "Classes/EngineView/OrvelView.h"
#include "Classes/Orvel/DisplayLink.h"
#include "Classes/OrvelAppController.h"
#include "Classes/HardwareStatistics/HardwareStatistics.h"
#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/ShellPlatform.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Platform/UI/Window.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"

#include <syslog.h>

namespace
{
// Every generated image that reaches a procedural texture's device copy, with the frame it came in.
void ReportProceduralUpload(ProceduralTexture& texture, bool regenerated)
{
    if (!IsFramesReportOn())
        return;
    const ProceduralMaterial* owner = texture.GetOwner();
    const int frame = GetEngineFrameCount();
    PrintToConsole("Orvel player: procedural texture \"%s\" of \"%s\" %s on the worker (%d x %d, %d levels), %s\n", texture.GetName(),
                   owner != nullptr ? owner->GetName() : "", regenerated ? "regenerated" : "generated", texture.GetDataWidth(),
                   texture.GetDataHeight(), texture.CountMipmaps(),
                   frame == 0 ? "before the first frame" : FormatString("in frame %d", frame + 1).c_str());
}

bool s_ShellModulesStarted = false;

// The engine's modules, and the procedural-texture system with its worker (without the kit's
// engine the player runs on, its procedural materials showing their stored images).
void StartShellModules()
{
    s_ShellModulesStarted = true;
    StartEngineModules();
    if (CreateProceduralSystem())
        GetProceduralSystem()->SetUploadObserver(&ReportProceduralUpload);
}

// The engine's modules stop as in StopEngineObjects (the procedural worker first); the property
// names go last.
// Once per start: the engine's shut-down stops them, and a start-up that failed after they started
// stops them on its way out.
void StopShellModules()
{
    if (!s_ShellModulesStarted)
        return;
    s_ShellModulesStarted = false;
    DestroyProceduralSystem();
    StopEngineModules();
    FastPropertyName::CleanupNameMap();
}

// What the context holds after the global managers were loaded, and the tags and layers they
// brought.
void PrintLoadedGlobalManagers(const std::string& dataFolder)
{
    PrintToConsole("Global managers loaded from %s:\n%s", JoinPath(dataFolder, "mainData").c_str(),
                   DescribeManagerContext().c_str());
    PrintToConsole("Tags and layers:\n%s", DescribeRegisteredTags().c_str());
}

bool RunObjectModelSelfChecks(const std::string& dataFolder, const std::string& cacheFolder)
{
    return RunSceneSelfCheck(2, 8, 20) && RunLevelSelfCheck(dataFolder) && RunCloneSelfCheck() == 0 &&
           RunPrimitiveSelfCheck() == 0 && RunDownloadSelfCheck(dataFolder, cacheFolder) == 0;
}

// The data folder when none is given: the bundle's "Data" when it holds "mainData" (an installed
// player), else the folder the build writes its demo data into (scripts/run.sh builds it there).
std::string DefaultDataFolder()
{
    const std::string bundleData = GetDataFolderPath();
    std::error_code error;
    if (!bundleData.empty() && std::filesystem::exists(std::filesystem::path(bundleData) / "mainData", error))
        return bundleData;
#ifdef ORVEL_BUILD_DATA_FOLDER
    return ORVEL_BUILD_DATA_FOLDER;
#else
    return bundleData;
#endif
}

// The run's state the engine steps below read (they are plain functions in the delegate's table).
struct RunState
{
    std::string dataFolder;
    bool selfChecksPassed = true;
    long presentedFrames = 0;
    double workSeconds = 0.0;
    bool frameReport = false;
    FrameRateReport frameRates;
    FrameTimeSummary frameTimes;
    bool particlesReport = false;
    long particleReportSecond = 0; // the last whole second of game time the particle line was printed for
};
RunState s_Run;

// The first level, after the self-checks (--self-check) and the start-up report (--report
// startup).
void LoadFirstLevelStep()
{
    const PlayerOptions& options = GetShellPlayerOptions();
    if (options.startupReport)
    {
        PrintLoadedGlobalManagers(s_Run.dataFolder);
        PrintToConsole("%s%s", DescribePlayerSettings().c_str(), DescribeQualitySettings().c_str());
        PrintScriptClassesFound();
        PrintBuiltinShaders();
    }
    if (options.selfChecks)
    {
        s_Run.selfChecksPassed = RunObjectModelSelfChecks(s_Run.dataFolder, options.cacheFolder);
        DestroyCachingManager();
        if (!s_Run.selfChecksPassed)
            ORVEL_ERROR("Scene self-check failed");
        // The player starts on the first level alone, without what the self-checks left.
        DestroyWorld();
    }
    PrintToConsoleAbout(kConsoleTopicStartup, "Orvel player: loading the first level\n");
    OrvelLoadFirstLevel();
    if (options.captureFramerate > 0)
        if (TimeManager* time = GetTimeManager())
            time->SetCaptureFramerate(options.captureFramerate);
    PrintToConsole("Orvel player: first level loaded from %s: %d objects, %d active game objects\n", s_Run.dataFolder.c_str(),
                   Object::GetLoadedObjectCount(), CountActiveGameObjects());
    BuildShowOverlay();
}

// The demo scripts count their runs in a preference, read back from the previous run's save.
// The run's sound (Runtime/Audio): headless the loopback device renders exactly each frame's
// samples, into the --audio-out file when there is one; with --window (and no file) the default
// output device plays them, and when there is none the loopback device renders them (one line). A
// file that cannot be written is reported once and the run goes on rendering to nothing; a device
// that cannot be opened at all leaves the run without sound.
bool StartPlayerSound(const PlayerOptions& options)
{
    AudioManager& audio = GetAudioManager();
    const bool toDevice = options.window && options.audioOutFile.empty();
    std::string error;
    bool started = audio.StartSound(toDevice ? AudioManager::Output::kDefault : AudioManager::Output::kLoopback, options.audioOutFile, error);
    if (!started && toDevice)
    {
        PrintToConsole("Orvel player: no sound output device (%s); the sound is rendered headless\n", error.c_str());
        started = audio.StartSound(AudioManager::Output::kLoopback, "", error);
    }
    else if (!started && !options.audioOutFile.empty())
    {
        std::fprintf(stderr, "orvel-player: --audio-out: %s; the run goes on without the file\n", error.c_str());
        started = audio.StartSound(AudioManager::Output::kLoopback, "", error);
    }
    if (!started)
        ORVEL_WARNING("The sound output cannot be opened (%s); the run goes on without sound", error.c_str());
    RegisterPlayerSoundServices();
    // Microphones: the system's with --window, the --microphone file's in any run.
    std::vector<AudioManager::MicrophoneFile> microphones;
    if (!options.microphoneFile.empty())
        microphones.push_back({"Microphone", options.microphoneFile});
    audio.SetMicrophones(options.window, std::move(microphones));
    // The full-screen movie's sound plays on the run's device.
    SetMovieSoundDevice(audio.GetDevice());
    return true;
}

// The main screen's music (App/Main): the built-in song of the bundle (or the --music library)
// plays from the start; its players sound on the run's device and keep the game time. The
// interface sounds' cache is loaded with it.
struct PlayerMusicState
{
    std::unique_ptr<CMusicPlayer> player;
    double lastGameTime = 0.0;
    long spectrumReportSecond = 0;
};
PlayerMusicState s_Music;

double PlayerMusicClock()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDynamicTime().curFrameTime : 0.0;
}

void StartPlayerMusic(const PlayerOptions& options)
{
    CMusicPlayer::Setup setup;
    setup.device = GetAudioManager().GetDevice();
    setup.songPath = GetMainBundle().PathForResource(CMusicPlayer::kSongName, CMusicPlayer::kSongType);
    setup.libraryFolder = options.musicFolder;
    setup.clock = &PlayerMusicClock;
    if (setup.songPath.empty())
        ORVEL_WARNING("The bundle has no built-in song \"%s.%s\"; the run has no music", CMusicPlayer::kSongName, CMusicPlayer::kSongType);
    s_Music.player = std::make_unique<CMusicPlayer>(std::move(setup));
    s_Music.player->setupCategory();
    CMainViewController::sharedInstance().setMusicPlayer(s_Music.player.get());
    // The main screen hears the application's state changes the shell posts.
    CMainViewController::sharedInstance().registerForApplicationNotifications(
        {kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification, kApplicationDidEnterBackgroundNotification,
         kApplicationWillTerminateNotification});
    CMainScreenKit::shared().pauseEngineHandler = [](bool paused) { OrvelPause(paused); };
    // The menu button's segue "Settings" opens the selection screen, whose segues push the
    // catalogue and the news list.
    RegisterCatalogueStoryboards();
    SetCatalogueOpenURL([](const std::string& url) { OpenURL(url); });
    CAudioManager::sharedInstance().setDevice(GetAudioManager().GetDevice());
    CAudioManager::loadCache();
    s_Music.player->playMusic();
}

// The strongest bins of the last spectrum handed out (--report spectrum), once a second of game time.
void ReportSpectrumEachSecond()
{
    const long second = static_cast<long>(PlayerMusicClock());
    if (second <= s_Music.spectrumReportSecond || s_Music.player == nullptr)
        return;
    s_Music.spectrumReportSecond = second;
    const CFFTManager& analyser = CFFTManager::sharedInstance();
    const float* spectrum = analyser.spectrumBuffer();
    std::string bins;
    if (spectrum != nullptr && s_Music.player->spectraHandedOut() > 0)
    {
        std::vector<int> order(analyser.spectrumBufferSize() / 4);
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = static_cast<int>(k);
        std::partial_sort(order.begin(), order.begin() + 5, order.end(), [&](int a, int b) {
            return spectrum[a] != spectrum[b] ? spectrum[a] > spectrum[b] : a < b;
        });
        for (int i = 0; i < 5; ++i)
            bins += FormatString("%sbin %d (%.0f Hz) %.4f", i == 0 ? "" : ", ", order[i], order[i] * 22050.0 / 1024.0, spectrum[order[i]]);
    }
    else
        bins = "no spectrum yet";
    PrintToConsole("Orvel player: spectrum at %ld s (song at %.3f s): %s\n", second, s_Music.player->activePlayerTime(), bins.c_str());
}

// The main screen's capture and sharing in the player: photos read the presented frame before
// the window's overlay is drawn and are saved by the screenshot writer; a movie's frames come
// from the same read-back and its sound from the loopback device's mix. Headless, the game time
// steps exactly 1/15 s a frame while a movie records (every frame is a movie frame, the sound
// 2,940 samples a frame); with --window the frames follow the display and the sound plays to the
// device, so the movie has no sound track.
struct PlayerCaptureState
{
    double movieSecond = -1.0;
    bool moviePressed = false;
    int captureFramerate = 0; // the run's own (--capture-framerate)
};
PlayerCaptureState s_Capture;

void StartPlayerCapture(const PlayerOptions& options)
{
    s_Capture = PlayerCaptureState();
    s_Capture.movieSecond = options.movieSecond;
    s_Capture.captureFramerate = options.captureFramerate;
    CScreenCaptureServices services;
    services.readFrame = [](std::vector<uint8_t>& rgba, int& width, int& height) { return ReadPresentedFrame(rgba, width, height); };
    services.saveImage = [](const std::string& path, int width, int height, const std::function<void(uint8_t*)>& fill,
                            std::function<void(bool, const std::string&)> completion) {
        QueueImageSaveFilled(path, width, height, fill, std::move(completion));
    };
    CScreenCapture::setServices(std::move(services));
    SetPresentCaptureHook([] {
        if (ConsumeScreenCaptureRequest())
            PerformScreenCapture();
    });
    CMainViewController::MovieSettings movie;
    const bool headlessSound = !options.window || !options.audioOutFile.empty();
    movie.soundRate = headlessSound ? SoundDevice::kSampleRate : 0;
    movie.recordingChanged = [headless = !options.window](bool recording) {
        if (!headless)
            return;
        if (TimeManager* time = GetTimeManager())
            time->SetCaptureFramerate(recording ? 15 : s_Capture.captureFramerate);
    };
    CMainViewController::sharedInstance().setMovieSettings(std::move(movie));
    GetAudioManager().SetMixObserver([](const float* samples, size_t frames) {
        CMainViewController::sharedInstance().addMovieSound(samples, frames);
    });
    CLaunchWebPage::setStaticFileHost(options.launchHost);
    CMainViewController::sharedInstance().setTitleSkipped(options.skipTitle);
    CMainScreenKit& kit = CMainScreenKit::shared();
    kit.openURLHandler = [](const std::string& url) { OpenURL(url); };
    kit.registerForRemoteNotificationHandler = [] { OrvelAppControllerServices::RegisterForRemoteNotification(); };
    // The privacy policy is a page of the bundle in the shell's web view.
    kit.showPrivacyPolicyHandler = [] {
        static std::unique_ptr<WebViewController> page;
        const std::string path = GetMainBundle().PathForResource("text_privacy_policy", "html");
        if (path.empty())
        {
            ORVEL_WARNING("The bundle has no privacy policy page \"text_privacy_policy.html\"");
            return;
        }
        page = std::make_unique<WebViewController>();
        page->Load(path);
    };
}

void StopPlayerCapture()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    // A movie still counting down when the run ends is not kept.
    if (main.isNowRecordingMovie())
        main.recordMovie();
    GetAudioManager().SetMixObserver(nullptr);
    SetPresentCaptureHook(nullptr);
    // The photos still being written are written before the summary tells of them.
    WaitForScreenshotWriter();
    CollectImageSaves();
    CScreenCapture::setServices({});
}

// The summary's line on the captures.
void PrintCaptureSummary()
{
    const std::string captures = CMainViewController::sharedInstance().captureSummary();
    if (!captures.empty())
        PrintToConsole("Orvel player: captures: %s\n", captures.c_str());
}

// Once per frame, before the loop: the main screen's timers on the game time (its 0.02 s update,
// delayed performs, the pages' animations), and the record button of --movie.
void UpdateMainScreen()
{
    CMainViewController& main = CMainViewController::sharedInstance();
    // A page a notification asked for goes to the main screen, which shows it when the app
    // becomes active.
    if (!OrvelAppControllerServices::RequestWebViewID().empty())
    {
        main.setRequestWebViewID(OrvelAppControllerServices::RequestWebViewID());
        OrvelAppControllerServices::SetRequestWebViewID("");
    }
    if (s_Capture.movieSecond >= 0.0 && !s_Capture.moviePressed && PlayerMusicClock() >= s_Capture.movieSecond)
    {
        s_Capture.moviePressed = true;
        if (!main.isNowRecordingMovie())
            main.recordMovie();
    }
    main.advance(PlayerMusicClock());
}

// Whether the run waits for the movie of --movie (not pressed yet, or still recording).
bool PlayerMovieOutstanding()
{
    return (s_Capture.movieSecond >= 0.0 && !s_Capture.moviePressed) || CMainViewController::sharedInstance().isNowRecordingMovie();
}

// The selection screen in the run: when the menu button opened it (game time), what it chose,
// and the stage's level before it, for the summary's line.
struct PlayerSelectionState
{
    bool shown = false;
    bool opened = false;
    double openedAt = 0.0;
    int levelBefore = -1;
    std::string levelNameBefore;
    int sceneLoadsBefore = 0;    // the start scene's count of stage scene loads when it opened
    int sceneLoads = 0;          // and as the frames after it saw it
    bool closed = false;
    // The interface sounds' plays by name when it opened, and while it was up.
    std::map<std::string, int64_t> soundsBefore, sounds;
    long firstFrame = 0; // the presented frames that show it (for --screenshot), 0: none
    long lastFrame = 0;
};
PlayerSelectionState s_Selection;

// The stage scenes the start scene's Initializer has loaded so far (0 without one).
int StageSceneLoads()
{
    int loads = 0;
    if (MonoObject* start = FindScriptInstance("Start", "Initializer"))
        ReadScriptField(start, "sceneLoads", loads);
    return loads;
}

// Once per frame: notes the selection screen's opening and closing.
void TrackSelectionScreen()
{
    const bool shown = CMainScreenKit::shared().isSettingsViewShown();
    if (shown && !s_Selection.shown && !s_Selection.opened)
    {
        s_Selection.opened = true;
        s_Selection.openedAt = PlayerMusicClock();
        s_Selection.levelBefore = GetLoadedLevelIndex();
        s_Selection.levelNameBefore = GetLoadedLevelName();
        s_Selection.sceneLoadsBefore = StageSceneLoads();
        s_Selection.soundsBefore = CAudioManager::sharedInstance().GetPlaysByName();
    }
    if (!shown && s_Selection.shown)
        s_Selection.closed = true;
    if (shown)
    {
        // The sounds played while the screen is up (the egg's come from its own queue).
        s_Selection.sounds = CAudioManager::sharedInstance().GetPlaysByName();
        for (auto& [name, plays] : s_Selection.sounds)
            plays -= s_Selection.soundsBefore.count(name) != 0 ? s_Selection.soundsBefore.at(name) : 0;
        std::erase_if(s_Selection.sounds, [](const auto& entry) { return entry.second <= 0; });
    }
    if (s_Selection.opened)
        s_Selection.sceneLoads = std::max(s_Selection.sceneLoads, StageSceneLoads());
    s_Selection.shown = shown;
}

// A frame while the engine is paused under a modal screen (the selection screen pauses it): the
// engine's loop stands still, the interface does not. The input feed's gestures of the frame
// reach the screen, then the frame is presented: the engine's last picture with the window's
// overlay composed over it (which advances its animations and views by a frame), counted as any
// presented frame (--frames, --screenshot N). Without a picture to present the window still
// advances.
void RunPausedInterfaceFrame()
{
    TrackSelectionScreen();
    if (!CMainScreenKit::shared().isSettingsViewShown())
        return;
    StepInputFeedWhilePaused();
    if (PresentPausedFrame())
    {
        s_Selection.firstFrame = s_Selection.firstFrame > 0 ? s_Selection.firstFrame : GetPresentedFrameCount();
        s_Selection.lastFrame = GetPresentedFrameCount();
    }
    else
        if (OrvelAppController* app = OrvelAppController::Shared())
            if (UIWindow* window = app->window())
                window->Advance(1.0 / 60.0);
    TrackSelectionScreen();
}

// The summary's line on the sounds the selection screen played ("advance 2, select 4").
void PrintSelectionSounds()
{
    int64_t total = 0;
    std::string names;
    for (const auto& [name, plays] : s_Selection.sounds)
    {
        total += plays;
        names += FormatString("%s%s %lld", names.empty() ? "" : ", ", name.c_str(), static_cast<long long>(plays));
    }
    PrintToConsole("Orvel player: selection sounds: %lld played%s%s%s\n", static_cast<long long>(total), names.empty() ? "" : " (",
                   names.c_str(), names.empty() ? "" : ")");
}

// The summary's line on the selection screen, when the run opened it.
void PrintSelectionSummary()
{
    if (!s_Selection.opened)
        return;
    if (s_Selection.firstFrame > 0)
        PrintToConsoleAbout(kConsoleTopicDetail, "Orvel player: the selection screen was presented over the paused stage in frames %ld to %ld\n",
                            s_Selection.firstFrame, s_Selection.lastFrame);
    if (!s_Selection.closed)
    {
        PrintToConsole("Orvel player: selection: opened at %.1f s, still open at the end\n", s_Selection.openedAt);
        PrintSelectionSounds();
        return;
    }
    CSaveData& save = CSaveData::sharedInstance();
    const std::string dancer = save.currentCharacterName();
    const std::string stage = save.currentStageName();
    const std::string dancerName = CResources00Accessor::sharedInstance().characterResorces(dancer, "Name").AsString(dancer);
    const std::string stageName = CResources00Accessor::sharedInstance().stageResorces(stage, "Name").AsString(stage);
    // A stage scene brought in beside the kept start level leaves the loaded level's name and index
    // as they were: the start scene's count of its loads tells it.
    const bool reloaded = GetLoadedLevelName() != s_Selection.levelNameBefore || GetLoadedLevelIndex() != s_Selection.levelBefore ||
                          s_Selection.sceneLoads > s_Selection.sceneLoadsBefore;
    PrintToConsole("Orvel player: selection: opened at %.1f s, chose \"%s\" on \"%s\", %s\n", s_Selection.openedAt, dancerName.c_str(),
                   stageName.c_str(), reloaded ? "stage scene reloaded" : "same stage scene");
    PrintSelectionSounds();
}

// The summary's line on the main screen: its messages to the scripts by topic.
void PrintMainScreenSummary()
{
    const CMainViewController& main = CMainViewController::sharedInstance();
    if (main.isViewLoaded() || main.GetMessagesSent() > 0)
        PrintToConsole("Orvel player: main screen: %s\n", main.messageSummary().c_str());
}

// Once per frame, before the loop: the music's timers and players, the interface sounds.
void UpdatePlayerMusic()
{
    if (s_Music.player == nullptr)
        return;
    const double now = PlayerMusicClock();
    const double delta = std::max(now - s_Music.lastGameTime, 0.0);
    s_Music.lastGameTime = now;
    s_Music.player->Update(delta);
    CAudioManager::sharedInstance().Update();
}

// The summary's music line; the players go before the device closes.
void StopPlayerMusic()
{
    if (s_Music.player == nullptr)
        return;
    CMusicPlayer& player = *s_Music.player;
    player.WaitForPreparation();
    const bool builtIn = player.playerType() != 0;
    const std::shared_ptr<MediaItem> item = player.musicPlayer().nowPlayingItem();
    const std::string song = builtIn ? FormatString("the built-in song \"%s\"", CMusicPlayer::kSongName)
                                     : item != nullptr ? FormatString("the library's \"%s\"", item->title.c_str()) : std::string("no song");
    // A song that played to its end has no position left to tell: its length is what was played.
    if (builtIn && player.audioPlayer() == nullptr && player.songLengthPlayedToEnd() > 0.0)
        PrintToConsole("Orvel player: music: %s, played to its end (%.3f s), %lld spectra handed out\n", song.c_str(),
                       player.songLengthPlayedToEnd(), static_cast<long long>(player.spectraHandedOut()));
    else
        PrintToConsole("Orvel player: music: %s, %.3f s played, %lld spectra handed out\n", song.c_str(), player.activePlayerTime(),
                       static_cast<long long>(player.spectraHandedOut()));
    CMainViewController::sharedInstance().setMusicPlayer(nullptr);
    CMainViewController::sharedInstance().unregisterForApplicationNotifications();
    s_Music.player.reset();
    CAudioManager::unloadCache();
    CAudioManager::sharedInstance().Clear();
    CAudioManager::sharedInstance().setDevice(nullptr);
}

// The summary's sound line; finishes the WAV file.
void StopPlayerSound()
{
    // The mix's line: what sounded through the device at the end (the song's stream, the sound
    // effects' and the audio sources' voices), the samples mixed and the loudest sample.
    {
        AudioManager& mix = GetAudioManager();
        const SoundDevice* device = mix.GetDevice();
        const int sources = device != nullptr ? device->GetVoiceCount() + device->GetStreamCount() : 0;
        PrintToConsole("Orvel player: mix: %lld samples mixed, %d source%s, peak level %.3f\n", static_cast<long long>(mix.GetMixerFrame()),
                       sources, sources == 1 ? "" : "s", mix.GetPeakLevel());
        // The script audio filters' line: what their OnAudioFilterRead was handed and what it did
        // to the loudest sample.
        const AudioManager::FilterStatistics& filters = mix.GetFilterStatistics();
        if (mix.GetFilterBlocks() > 0)
            PrintToConsole("Orvel player: script audio filters: %lld blocks of fed samples (%lld frames) and %lld of the listener's mix "
                           "(%lld frames) through OnAudioFilterRead; loudest sample %.3f before, %.3f after\n",
                           static_cast<long long>(filters.sourceBlocks), static_cast<long long>(filters.sourceFrames),
                           static_cast<long long>(filters.listenerBlocks), static_cast<long long>(filters.listenerFrames), filters.peakIn,
                           filters.peakOut);
    }
    StopPlayerMusic();
    StopCurrentMovie();
    SetMovieSoundDevice(nullptr);
    AudioManager& audio = GetAudioManager();
    const double seconds = static_cast<double>(audio.GetMixerFrame()) / SoundDevice::kSampleRate;
    const bool wav = !audio.GetWavPath().empty() && audio.GetOutput() == AudioManager::Output::kLoopback;
    std::string error;
    const bool written = audio.StopSound(error);
    UnregisterPlayerSoundServices();
    std::string where = wav ? FormatString("; %llu frames written to %s", static_cast<unsigned long long>(audio.GetFramesWritten()),
                                           audio.GetWavPath().c_str())
                            : std::string();
    if (wav && !written)
        where = "; " + error;
    PrintToConsole("Orvel player: audio: %d clip%s made, %d play%s, %.3f s of sound mixed%s\n", audio.GetClipsCreated(),
                   audio.GetClipsCreated() == 1 ? "" : "s", audio.GetPlays(), audio.GetPlays() == 1 ? "" : "s", seconds, where.c_str());
}

// The summary's camera line: what the cameras' capture threads delivered and the webcam textures
// showed (nothing without a camera opened).
void PrintCameraCaptureSummary()
{
    const WebCamTexture::CaptureSummary& summary = WebCamTexture::GetCaptureSummary();
    if (summary.cameras == 0)
        return;
    PrintToConsole("Orvel player: camera: \"%s\" delivered %ld frames of %d x %d on its capture thread; the webcam texture showed %ld of them\n",
                   summary.device.c_str(), summary.delivered, summary.width, summary.height, summary.shown);
}

void PrintRunCountPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@runs"))
        PrintToConsole("Orvel player: the scripts' run count (preference \"OrvelDemo@runs\") is %d\n",
                       PlayerPrefs::GetInt("OrvelDemo@runs", 0));
}

// The summary's line on the show's notes, which the ShowNotes script read through a web request
// from a file:// address (preference "OrvelDemo@notes").
void PrintShowNotesPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@notes"))
        PrintToConsole("Orvel player: the show's notes through WWW from file://: %s\n",
                       PlayerPrefs::GetString("OrvelDemo@notes", "").c_str());
}

// The summary's line on the touch and the tilt that the TouchLamp script saw (preference
// "OrvelDemo@touch", cleared by the script when it starts).
void PrintTouchLampPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@touch"))
        PrintToConsole("Orvel player: touch: %s\n", PlayerPrefs::GetString("OrvelDemo@touch", "").c_str());
}

// The summary's line on the mouse messages the LogoClicks script heard on the corner logo, its
// click count over the runs read back from the last run, and the local player's achievements
// (preference "OrvelDemo@mouse", cleared by the script when it starts).
void PrintLogoClicksPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@mouse"))
        PrintToConsole("Orvel player: mouse and game services: %s\n", PlayerPrefs::GetString("OrvelDemo@mouse", "").c_str());
}

// The summary's line on the stage's visual effects (preference "OrvelDemo@visuals" of the
// StageVisuals script: the reflecting floor, the title ring and the camera backdrop).
void PrintStageVisualsPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@visuals"))
        PrintToConsole("Orvel player: visuals: %s\n", PlayerPrefs::GetString("OrvelDemo@visuals", "").c_str());
}

// The summary's line on the dancers' character detail (preference "OrvelDemo@detail" of the
// DancerDetail script: their faces, swing bones, ear swings and hats).
void PrintDancerDetailPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@detail"))
        PrintToConsole("Orvel player: detail: %s\n", PlayerPrefs::GetString("OrvelDemo@detail", "").c_str());
}

// The summary's line on the second stage's dressing, when the run showed it (preference
// "OrvelDemo@hall" of the StageVisuals script: its reflecting floor and the drifting camera).
void PrintMirrorHallPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@hall"))
        PrintToConsole("Orvel player: mirror hall: %s\n", PlayerPrefs::GetString("OrvelDemo@hall", "").c_str());
}

// The summary's line on the show controls' window of the StageControls script: its slider's value
// and its text field's text (preference "OrvelDemo@controls", cleared by the script when it starts).
void PrintStageControlsPreference()
{
    if (PlayerPrefs::HasKey("OrvelDemo@controls"))
        PrintToConsole("Orvel player: GUI controls: %s\n", PlayerPrefs::GetString("OrvelDemo@controls", "").c_str());
}

// The summary's line on the hardware-statistics report, when this run made it.
void PrintHardwareStatisticsOutcome()
{
    switch (GetHardwareStatisticsOutcome())
    {
        case HardwareStatisticsOutcome::kWrittenToOutbox:
            PrintToConsole("Orvel player: the hardware-statistics report went into the outbox (once per installation)\n");
            break;
        case HardwareStatisticsOutcome::kPosted:
            PrintToConsole("Orvel player: the hardware-statistics report was posted to %s (once per installation)\n",
                           GetHardwareStatisticsHost().c_str());
            break;
        case HardwareStatisticsOutcome::kFailed:
            PrintToConsole("Orvel player: the hardware-statistics report could not be written\n");
            break;
        case HardwareStatisticsOutcome::kNotSent: break;
    }
}

// The particle report's line (--report particles), once per whole second of game time: the
// registered systems, each with its live particles.
void ReportParticlesEachSecond()
{
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetDynamicTime().curFrameTime : 0.0;
    const long second = static_cast<long>(now);
    if (second <= s_Run.particleReportSecond)
        return;
    s_Run.particleReportSecond = second;
    std::string systems;
    int live = 0;
    for (int i = 0; i < ParticleSystem::GetRegisteredCount(); ++i)
    {
        const ParticleSystem* system = ParticleSystem::GetRegistered(i);
        live += static_cast<int>(system->GetParticleCount());
        systems += FormatString("%s\"%s\" %zu", systems.empty() ? "" : ", ", system->GetName(), system->GetParticleCount());
    }
    PrintToConsole("Orvel player: particles at %ld s: %d systems, %d live particles%s%s\n", second, ParticleSystem::GetRegisteredCount(),
                   live, systems.empty() ? "" : ": ", systems.c_str());
}

// The summary's line on the assets scripts loaded from bundles asynchronously: the last one, with
// its load time from the request to the end (nothing when no script asked for one).
void PrintAssetBundleLoadSummary()
{
    const std::vector<AssetBundleLoadRecord>& loads = GetAssetBundleLoadRecords();
    if (loads.empty())
        return;
    const AssetBundleLoadRecord& last = loads.back();
    if (last.failed)
        PrintToConsole("Orvel player: asynchronous bundle load of '%s' failed after %.1f ms (%zu load%s)\n", last.assetName.c_str(),
                       last.seconds * 1000.0, loads.size(), loads.size() == 1 ? "" : "s");
    else
        PrintToConsole("Orvel player: asynchronous bundle load: '%s' (%s) of the bundle '%s' in %.1f ms (%zu load%s)\n",
                       last.assetName.c_str(), last.className.empty() ? "not found" : last.className.c_str(),
                       last.bundleName.c_str(), last.seconds * 1000.0, loads.size(), loads.size() == 1 ? "" : "s");
}

// One pass of the player loop, timed for the summary and the frame-rate report (--report frame).
void PlayerLoopStep()
{
    if (GetPlayerPause() != kPlayerRunning)
    {
        RunPausedInterfaceFrame();
        return;
    }
    TrackSelectionScreen();
    const double start = GetTimeSinceStartup();
    const double cpuStart = s_Run.frameReport ? ThreadCPUSeconds() : 0.0;
    const long long drawsBefore = s_Run.frameReport ? GetPresentedDrawCalls() : 0;
    const long long trianglesBefore = s_Run.frameReport ? GetPresentedTriangles() : 0;
    UpdatePlayerMusic();
    UpdateMainScreen();
    // The stage's screen takes the demo video's frame for the game time before the frame draws.
    UpdateStageScreen();
    // The walking extra takes its step of the frame (a character controller's move).
    UpdateStageWalker();
    // The video textures (the cameras) take their frames in the loop's video step (the audio
    // module's UpdateVideoTextures).
    OrvelPlayerLoop();
    const double end = GetTimeSinceStartup();
    s_Run.workSeconds += end - start;
    if (s_Run.particlesReport)
        ReportParticlesEachSecond();
    if (GetShellPlayerOptions().spectrumReport)
        ReportSpectrumEachSecond();
    if (GetShellPlayerOptions().physicsReport)
        UpdatePhysicsContactReport(3.0);
    if (GetShellPlayerOptions().guiReport)
        ReportShellGUIFrame();
    if (const TimeManager* time = GetTimeManager(); time != nullptr && GetShellPlayerOptions().effectsReport)
        ReportStageEffectsEachSecond(time->GetDynamicTime().curFrameTime);
    if (const TimeManager* time = GetTimeManager())
        SampleScriptAnalyser(time->GetDynamicTime().curFrameTime, GetShellPlayerOptions().analyserReport);
    if (const TimeManager* time = GetTimeManager())
        SampleDanceManager(time->GetDynamicTime().curFrameTime, GetShellPlayerOptions().dancersReport);
    SampleSceneWork();
    if (s_Run.frameReport)
    {
        const TimeManager* time = GetTimeManager();
        std::string line;
        const double cpuSeconds = ThreadCPUSeconds() - cpuStart;
        const long draws = static_cast<long>(GetPresentedDrawCalls() - drawsBefore);
        if (s_Run.frameRates.AddFrame(time != nullptr ? time->GetDynamicTime().curFrameTime : 0.0, end, cpuSeconds, draws, line))
            PrintToConsole("%s", line.c_str());
        s_Run.frameTimes.AddFrame(end - start, cpuSeconds, draws, static_cast<long>(GetPresentedTriangles() - trianglesBefore));
    }
}

void FillEngineServices(PlayerEngineServices& services, PlayerLevelServices& levelServices)
{
    services.registerAllClasses = &RegisterAllClasses;
    services.registerEngineServices = &RegisterEngineServices;
    services.unregisterEngineServices = &UnregisterEngineServices;
    services.setDefaultGUIFont = &SetBuiltinDefaultGUIFont;
    services.registerMessageHandlers = &RegisterSceneSelfCheckHandlers;
    services.startModules = &StartShellModules;
    services.stopModules = &StopShellModules;
    services.cleanupScriptingRuntime = &CleanupMonoRuntime;
    FillGraphicsEngineServices(services);
    FillShellGUIEngineServices(services);
    services.syncPreferences = [] { SyncShellPreferences(); };
    FillPlayerSettingsServices(services);
    FillInputQuitServices(services);
    // The display link follows the scripts' target frame rate.
    services.applyTargetFrameRate = &OrvelNotifyFramerateChange;
    // A level switch makes the device forget its cached state and ends with one full managed
    // collection, so that the old level's script objects are gone before the new level's first
    // frame.
    levelServices.invalidateGraphicsState = [] {
        if (IsGfxDevice())
            GetGfxDevice().InvalidateState();
    };
    levelServices.collectManagedGarbage = &ScriptingCollectAllGarbage;
    levelServices.reapplyPhysicsManager = &RenewPhysicsScene;
    // An open on-screen keyboard goes before a level loads.
    levelServices.hideOnScreenKeyboard = &KeyboardOnScreen::Hide;
    // An additive level's lightmaps join the scene's.
    FillLightmapLevelServices(levelServices);
    FillRenderTextureLevelServices(levelServices);
    services.levelServices = &levelServices;
}

// The application loop: launch, activation (the deferred start), the display link's frames until
// the budget is spent or a script asks to quit, then resign and termination.
int RunApplication()
{
    const PlayerOptions& options = GetShellPlayerOptions();
    s_Run = RunState();
    s_Run.frameReport = options.frameReport;
    s_Run.particlesReport = options.particlesReport;
    SetPlayerReports(options.firstFrameReport, options.framesReport);
    if (options.screenshotFrame > 0)
        SetScreenshotAtFrame(options.screenshotFrame, options.screenshotFile);
    for (const PlayerOptions::FrameScreenshot& shot : options.moreScreenshots)
        AddScreenshotAtFrame(shot.frame, shot.file);
    if (options.targetFrameRate != 0)
        SetTargetFrameRate(options.targetFrameRate);

    // The preference store opens before the global managers load (the quality level is one).
    StartShellPreferences();
    // Every way out of the run releases the store (writing it when it changed).
    struct PreferencesGuard
    {
        ~PreferencesGuard() { StopShellPreferences(); }
    } preferencesGuard;
    // A start-up that stops on an error stops the engine threads it started (the preload thread,
    // the job workers, the procedural worker): left running, they would go on while the exit
    // handlers take the memory manager down.
    struct EngineThreadsGuard
    {
        ~EngineThreadsGuard()
        {
            if (HasPreloadManager())
            {
                StopPreloadManager();
                DeletePreloadManager();
            }
            if (HasJobScheduler())
                DestroyJobScheduler();
            StopShellModules();
        }
    } engineThreadsGuard;

    if (options.selfChecks)
    {
        CreateJobScheduler();
        const bool runtimePassed = RunRuntimeSelfCheck(options.threadCount);
        DestroyJobScheduler();
        if (!runtimePassed)
        {
            ORVEL_ERROR("Runtime self-check failed");
            return 1;
        }
    }

    s_Run.dataFolder = options.dataFolder.empty() ? DefaultDataFolder() : options.dataFolder;
    // Relative data paths ("level0", "sharedassets0.assets") are the data folder's.
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(s_Run.dataFolder, error);
        if (!error)
            s_Run.dataFolder = absolute.lexically_normal().string();
    }
    SetDataFolderPath(s_Run.dataFolder);
    // The app's screens find the resources the data builder makes beside the data (their
    // pictures, sounds and pages) as the bundle's own.
    GetMainBundle().AddResourceFolder(JoinPath(s_Run.dataFolder, kDataFolderResourcesName));

    PlayerEngineServices services;
    PlayerLevelServices levelServices;
    FillEngineServices(services, levelServices);
    SetPlayerEngineServices(&services);
    // The stage the show brings in (--stage), for the StageDirector script: kept for this run only.
    if (options.stageKey.empty())
        PlayerPrefs::DeleteKey("OrvelDemo@stage");
    else
        PlayerPrefs::SetString("OrvelDemo@stage", options.stageKey.c_str());
    // The device's camera: the --camera file, or none; known before the first level's scripts start.
    SetWebCamFiles(options.cameraFile.empty() ? std::vector<std::string>() : std::vector<std::string>{options.cameraFile});
    if (!StartPlayerSound(options))
        return 2;
    StartPlayerMusic(options);
    StartPlayerCapture(options);

    // The main screen is the drawing surface's size (--width x --height).
    GfxDeviceOptions surfaceOptions;
    GetGfxDeviceOptionsFromCommandLine(surfaceOptions);
    SetMainScreenSize(UISize {static_cast<float>(surfaceOptions.width), static_cast<float>(surfaceOptions.height)});
    GetMainScreen().bounds = UIRect::Make(0, 0, static_cast<float>(surfaceOptions.width), static_cast<float>(surfaceOptions.height));

    OrvelEngineCalls engine = GetOrvelEngineCalls();
    engine.initGraphics = [] {
        if (!OrvelInitGraphics())
            return false;
        // The requested orientation of --orientation (one outside 1-5 allows portrait only).
        const PlayerOptions& options = GetShellPlayerOptions();
        if (options.orientationGiven)
        {
            if (ScreenManager* screen = GetScreenManagerPtr())
                screen->RequestOrientation(options.orientation);
            if (options.orientation < 1 || options.orientation > 5)
            {
                const OrvelViewControllerBase* root = OrvelGetRootViewController();
                PrintToConsole("Orvel player: orientation %d is not one of 1-5: the supported interface orientations are %u "
                               "(portrait only)\n",
                               options.orientation, root != nullptr ? const_cast<OrvelViewControllerBase*>(root)->SupportedInterfaceOrientations() : 2u);
            }
        }
        // The virtual displays of --displays get their surfaces now, as a script's use of them
        // would make them: each is presented every frame from then on.
        if (DisplayManager::Exists())
            for (int i = 1; i < DisplayManager::Instance().displayCount(); ++i)
                EnsureDisplaySurface(*DisplayManager::Instance().displayAt(i));
        if (options.window && GetGfxDisplaySurface() != nullptr &&
            StartWindowFeed(GetGfxDisplaySurface()->GetWidth(), GetGfxDisplaySurface()->GetHeight()) && OrvelAppController::Shared() != nullptr)
            PresentLaunchFrame(*OrvelAppController::Shared());
        return true;
    };
    engine.loadFirstLevel = &LoadFirstLevelStep;
    engine.playerLoop = &PlayerLoopStep;
    // Termination shuts the engine down at the end of the run (below), after the summary.
    engine.shutdown = nullptr;

    ResetShellState();
    int status = 0;
    long frames = 0;
    double gameSeconds = 0.0;
    bool quitRequested = false;
    double realSeconds = 0.0;
    {
        OrvelAppController app(engine, GetOrvelLaunchUI());
        if (!app.didFinishLaunching(s_Run.dataFolder, options.displayCount))
            return app.failureStatus();
        app.applicationDidBecomeActive();
        app.runLoop().RunPending();
        if (app.failureStatus() != 0)
        {
            // The start failed once the graphics had begun (the device, the shaders, the built-in
            // textures and the managers it read): the engine shuts down as at a run's end, so that
            // what the start made goes with it.
            const int failure = app.failureStatus();
            OrvelShutdown();
            SetAudioModule(nullptr);
            DisplayManager::Destroy();
            StopGraphicsDevice();
            StopShellPreferences();
            PlayerStaticCleanup();
            return failure;
        }
        if (!options.inputFile.empty())
            StartInputFeedWithText(options.inputFile, GetShellInputText());
        // The input file's app-state lines reach the application controller.
        SetInputFeedAppStateHandler([&app](InputFeedAppState state) {
            switch (state)
            {
            case InputFeedAppState::kBackground: app.applicationDidEnterBackground(); break;
            case InputFeedAppState::kForeground: app.applicationWillEnterForeground(); break;
            case InputFeedAppState::kActive: app.applicationDidBecomeActive(); break;
            case InputFeedAppState::kResign: app.applicationWillResignActive(); break;
            }
        });
        StartShellInput(options.window);
        // The extras crossing the stage, on the stage's baked navigation mesh.
        StartStageCrowd(JoinPath(s_Run.dataFolder, "stage.navmesh"));
        // The banner ad of --ad-banner over the stage.
        if (options.adBannerLayout >= 0)
            StartStageAds(app, options.adBannerLayout, options.adBannerType);
        // The screen up at the left of the back wall plays the demo video.
        StartStageScreen(JoinPath(s_Run.dataFolder, "demo.mp4"));
        // The 2D confetti falling in front of the stage onto its 2D floor.
        StartStageConfetti2D();
        // The terrain around the stage and the ball rolling down its slope onto the stage.
        StartStageTerrain();
        if (options.frames > 0)
            PrintToConsole("Orvel player: running %ld frames\n", options.frames);
        else
            PrintToConsole("Orvel player: running %.2f seconds of game time\n", options.seconds);

        // A game time that does not advance (time scale 0) must not keep a bounded run going.
        const double realLimit = options.frames > 0 ? 0.0 : options.seconds * 4.0 + 10.0;
        const double start = GetTimeSinceStartup();
        for (;;)
        {
            frames = GetPresentedFrameCount();
            const TimeManager* time = GetTimeManager();
            gameSeconds = time != nullptr ? time->GetDynamicTime().curFrameTime : 0.0;
            if (IsPlayerQuitRequested())
            {
                quitRequested = true;
                break;
            }
            const bool secondsSpent = gameSeconds >= options.seconds;
            if (options.frames > 0 ? frames >= options.frames : secondsSpent && !InputFeedHasFramesLeft() && !PlayerMovieOutstanding())
                break;
            if (realLimit > 0.0 && !secondsSpent && GetTimeSinceStartup() - start > realLimit)
            {
                ORVEL_WARNING("Game time stayed at %.3f s for %.0f s of real time; stopping the frames", gameSeconds, realLimit);
                break;
            }
            // Headless the timer paces the frames; the window's present waits for its refresh.
            if (app.displayLink().IsRunning())
                app.displayLink().WaitForTick();
            app.repaintDisplayLink();
            app.runLoop().RunPending();
            // The full-screen movie's deferred start and its frames run while the engine is paused.
            RunPendingMovieWork();
        }
        realSeconds = GetTimeSinceStartup() - start;
        SetInputFeedAppStateHandler(nullptr);
        app.applicationWillResignActive();
        app.applicationWillTerminate();

        PrintToConsole("Orvel player: %ld frames, %.3f s of game time in %.3f s (%.1f frames per second); %.3f ms of work per "
                       "frame (%d fixed steps in the last frame)%s\n",
                       frames, gameSeconds, realSeconds, realSeconds > 0.0 ? static_cast<double>(frames) / realSeconds : 0.0,
                       frames > 0 ? s_Run.workSeconds * 1000.0 / static_cast<double>(frames) : 0.0,
                       GetPlayerFrameTimes().fixedStepCount, quitRequested ? "; quit was asked for" : "");
        if (std::string line; s_Run.frameReport && s_Run.frameTimes.GetLine(line))
            PrintToConsole("%s", line.c_str());
        // Script exceptions are logged with their stacks where they happen; the frames go on.
        if (const int exceptions = GetLoggedManagedExceptionCount(); exceptions > 0)
            PrintToConsole("Orvel player: %d script exception%s logged with %s stack and the frames went on (first: %s)\n", exceptions,
                           exceptions == 1 ? "" : "s", exceptions == 1 ? "its" : "their", GetFirstLoggedManagedException().c_str());
        // The stage's baked navigation mesh ("stage.navmesh" of the data folder): a path from the
        // near left corner of the floor to its far right one, around the props.
        const float stageFrom[3] = {-4.0f, -1.0f, 1.0f}, stageTo[3] = {4.0f, -1.0f, 9.0f};
        std::string navigation = DescribeNavMeshFile(JoinPath(s_Run.dataFolder, "stage.navmesh"), stageFrom, stageTo);
        const std::string crowd = DescribeStageCrowd();
        if (!navigation.empty() && !crowd.empty())
            navigation += "; " + crowd;
        StopStageCrowd();
        if (*DescribeStageAds() != '\0')
            PrintToConsole("Orvel player: %s\n", DescribeStageAds());
        StopStageAds();
        if (!navigation.empty())
            PrintToConsole("Orvel player: %s\n", navigation.c_str());
        const std::string confetti2D = DescribeStageConfetti2D();
        StopStageConfetti2D();
        if (!confetti2D.empty())
            PrintToConsole("Orvel player: %s\n", confetti2D.c_str());
        const std::string stageScreen = DescribeStageScreen();
        StopStageScreen();
        BaseVideoTexture::StopVideoTextures();
        if (!stageScreen.empty())
            PrintToConsole("Orvel player: %s\n", stageScreen.c_str());
        const ParticleSystemStats& particles = ParticleSystem::GetStats();
        PrintToConsole("Orvel player: particle systems: %d at most, %d live particles at most; %.3f ms per frame in their update jobs; "
                       "%ld particles from sub-emitters, %ld collisions\n",
                       particles.peakSystems, particles.peakLiveParticles,
                       particles.updatedFrames > 0 ? particles.jobSeconds * 1000.0 / static_cast<double>(particles.updatedFrames) : 0.0,
                       particles.subEmitterParticles, particles.collisions);
        if (const std::string physics = DescribeStagePhysics(); !physics.empty())
            PrintToConsole("Orvel player: %s\n", physics.c_str());
        const std::string terrain = DescribeStageTerrain();
        StopStageTerrain();
        if (!terrain.empty())
            PrintToConsole("Orvel player: %s\n", terrain.c_str());
        PrintAssetBundleLoadSummary();
        if (DisplayManager::Exists() && DisplayManager::Instance().displayCount() > 1)
            PrintToConsole("Orvel player: %d displays; the virtual ones presented %ld frames each (all but the first)\n",
                           DisplayManager::Instance().displayCount(), DisplayManager::Instance().displayAt(1)->presentedFrames);
        StopPlayerCapture();
        StopPlayerSound();
        PrintCameraCaptureSummary();
        PrintMainScreenSummary();
        PrintSelectionSummary();
        if (const std::string shop = CatalogueRunSummary(); !shop.empty())
            PrintToConsole("Orvel player: %s\n", shop.c_str());
        PrintCatalogueSummary();
        if (const TimeManager* time = GetTimeManager())
            PrintScriptAnalyserSummary(time->GetDynamicTime().curFrameTime);
        PrintDanceManagerSummary();
        PrintSceneSummary();
        PrintCaptureSummary();
        PrintNativeMessageSummary();
        PrintShellInputSummary();
        PrintGameServiceSummary();
        GameService::Get().Close();
        PrintRunCountPreference();
        PrintHardwareStatisticsOutcome();
        PrintShowNotesPreference();
        PrintTouchLampPreference();
        PrintShellGUISummary();
        PrintStageControlsPreference();
        PrintLogoClicksPreference();
        PrintStageVisualsPreference();
        PrintStageEffectsSummary();
        PrintMirrorHallPreference();
        PrintDancerDetailPreference();
        PrintShowOverlaySummary();
        PrintLegacyParticlesSummary();
        StopShellInput();
        StopShellGUI();
        PrintToConsoleAbout(kConsoleTopicDetail, "Orvel player: shutting down\n");
        OrvelShutdown();
        SetAudioModule(nullptr);
        StopWindowFeed();
        // The displays go while the device's context still exists.
        DisplayManager::Destroy();
    }
    StopGraphicsDevice();
    // A screenshot the command line or a script asked for that was not written fails the run.
    const bool screenshotWritten = FinishScreenshotAtFrame();
    StopShellPreferences();
    PlayerStaticCleanup();
    status = s_Run.selfChecksPassed && screenshotWritten ? 0 : 1;
    return status;
}

// The run's console (Classes/PlayerLog): the user's console shows the life cycle, what was
// loaded, the problems and the summary, and the reports the command line asks for; the log file
// ("Player.log" in the documents folder, emptied at each run) keeps every line.
void StartRunLog(const PlayerOptions& options)
{
    PlayerLogShows shows;
    shows.everyLine = options.logReport;
    shows.startup = options.startupReport;
    shows.input = options.inputReport;
    PlayerLog& log = StartPlayerLog(shows, IsConsoleInSystemLog() ? &WriteConsoleToSystemLog : &PlayerLog::WriteToStandardOutput);
    const std::string folder = GetShellDocumentsFolder();
    if (folder.empty())
        return; // reported by the user folders: there is no home to keep a log in
    const std::string path = JoinPath(folder, "Player.log");
    std::string error;
    if (!log.OpenFile(path, error))
        ORVEL_WARNING("The player's log \"%s\" cannot be written (%s); the run keeps no log file", path.c_str(), error.c_str());
}

// The summary's last line: where the whole account of the run is.
void PrintWhereTheLogIs()
{
    const PlayerLog* log = GetPlayerLog();
    if (log == nullptr || log->GetPath().empty())
        return;
    if (log->GetRepeatsHidden() > 0)
        PrintToConsole("Orvel player: the run's log: %s (with %d repeated errors and warnings not shown here)\n", log->GetPath().c_str(),
                       log->GetRepeatsHidden());
    else
        PrintToConsole("Orvel player: the run's log: %s\n", log->GetPath().c_str());
}
} // namespace

int main(int argc, char** argv)
{
    InitShellPlatform();
    const int parsed = OrvelParseCommandLine(argc, argv);
    if (parsed == kCommandLineHelpShown)
        return 0;
    if (parsed != 1)
        return -1;
    StartRunLog(GetShellPlayerOptions());
    RegisterMonoModules();
    static const char kReadOnlyMarker[] = "orvel";
    syslog(LOG_INFO, "-> registered mono modules %p\n", static_cast<const void*>(kReadOnlyMarker));
    const int status = RunApplication();
    PrintWhereTheLogIs();
    return status;
}
