#pragma once
// The engine side of the application's life cycle. The shell calls, in this order:
//   PlayerStaticInitialize        process entry, before the command line is parsed
//   PlayerInitEngineNoGraphics    at launch: data folder, built-in resources, classes, the
//                                 global managers that start-up needs
//   PlayerInitEngineGraphics      once the graphics device exists: the rest of the global managers
//   PlayerLoadFirstLevel          level 0 from "mainData"
//   PlayerLoop (PlayerLoop.h)     once per display refresh while GetPlayerPause() is 0
//   SetPlayerPause                when the application becomes inactive or active
//   PlayerQuit, PlayerStaticCleanup  at termination, or after a frame that asked to quit
// Each start-up step prints its reason on the console and returns false when it fails; the shell
// then ends the process with status 1.
//
// Services of subsystems above the player (class registration, the shell, shaders, GUI, screen,
// graphics device, script runtime) come through PlayerEngineServices, filled by the shell before
// start-up; a null entry is skipped.
//
// Main thread only.

#include <string>

#include "Runtime/Services/PlayerEngineServices.h"

struct PlayerLevelServices;

// Process-wide set-up and clean-up: the main thread's id and memory, the init and cleanup
// callbacks, the data folder. Each runs once (the clean-up also runs at process exit).
void PlayerStaticInitialize();
void PlayerStaticCleanup();
bool IsEngineInitialized();

// The data folder must hold "mainData"; applicationFolder holds the built-in resource files.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder);
// Maps the names of the built-in resource files to where they lie under the folder.
void RegisterBuiltinResourceFiles(const std::string& applicationFolder);
// The classes, the manager context's class ids, the message registry, the engine managers and the
// class init callbacks. Always true.
bool InitializeEngine();
// The job scheduler, the shader runtime, the post-init callbacks, the message tables, the
// resource manager and the error shader; a second call does nothing. Always true.
bool InitializeEngineGraphics();
bool IsGraphicsInitialized();
bool PlayerInitEngineGraphics();
// Loads level 0 from "mainData" (its level managers and scene) and resets the time.
void PlayerLoadFirstLevel();

// 0 running, 1 paused, 2 paused by the system (the application is inactive).
enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedBySystem = 2,
};
void SetPlayerPause(int state);
int GetPlayerPause();

// Tells every active game object that the player quits; false when a script cancelled an unforced
// quit.
bool NotifyPlayerQuit(bool forced);
// Quits the player: false (and the player keeps running) when the quit was cancelled. With
// cleanupEngine the engine and the script runtime are torn down.
bool PlayerQuit(bool cleanupEngine, bool forced);
// The engine's teardown: the world, the class cleanup, the shader runtime and the managers.
void CleanupEngine();
// Destroys every object at shut-down: scene objects, then other objects, then the managers of
// context slots 21 to 1, then whatever is left (the player settings of slot 0 last).
void DestroyWorldAtQuit();

// The quit-requested flag that a frame's scripts set (and "OnApplicationQuit" may clear); the
// shell quits the player after a frame that leaves it set.
void RequestPlayerQuit();
void CancelPlayerQuit();
bool IsPlayerQuitRequested();

bool GetRunInBackground();
void SetRunInBackground(bool value);
int GetTargetFrameRate();
void SetTargetFrameRate(int frameRate);

// Sleeps 0.02 seconds: the preload manager's wait while loading operations run.
void PlayerLoadingSleep();
