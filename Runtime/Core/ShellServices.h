#pragma once
// ShellServices: what the core services need of the shell (the process's host: folders,
// processor count, preferences). The shell registers its own table at start-up; until it does,
// and in tests, the Linux defaults serve. Each entry may be left null to keep the default.
//
// Linux defaults:
// - processor count: the processors online;
// - application bundle: $ORVEL_APP_PATH when set and not empty, else the folder of the running
//   program (/proc/self/exe); worked out once and kept;
// - documents: $XDG_DATA_HOME/orvel, else ~/.local/share/orvel;
// - caches: $XDG_CACHE_HOME/orvel, else ~/.cache/orvel;
// - library: $XDG_CONFIG_HOME/orvel, else ~/.config/orvel;
// - preferences: an in-process store (lost at exit);
// - backup exclusion: nothing (no device backup to keep files out of).
// An XDG variable counts only when it holds an absolute path (a relative one is ignored, as the
// XDG rules ask). Without a usable variable and without an absolute HOME the folder is empty;
// that is reported once.

#include <string>

struct ShellServices
{
    int (*getProcessorCount)() = nullptr;
    // The application's own folder (where its "Data" folder lives).
    std::string (*getApplicationBundlePath)() = nullptr;
    // The user's documents folder for this application; empty when there is none.
    std::string (*getDocumentsPath)() = nullptr;
    // The user's caches folder for this application; empty when there is none.
    std::string (*getCachesPath)() = nullptr;
    // The application's library folder (configuration and persistent caches); empty when none.
    std::string (*getLibraryPath)() = nullptr;
    // Text preferences of the platform store. Keys and values are never null here.
    std::string (*getPreferenceString)(const char* key, const char* defaultValue) = nullptr;
    bool (*setPreferenceString)(const char* key, const char* value) = nullptr;
    // Keeps a file out of the device's backups (cached data that can be fetched again). Null, the
    // Linux default, does nothing: a Linux desktop has no device backup that such a mark reaches.
    void (*excludeFileFromBackup)(const char* path) = nullptr;
};

// Replaces the table (null entries keep the defaults). Called once by the shell at start-up.
// It also forgets the kept bundle path and the "reported once" state, so the next calls work them
// out afresh. The in-process preference store keeps its contents.
void SetShellServices(const ShellServices& services);

int GetProcessorCount();
std::string GetApplicationBundlePath();
std::string GetDocumentsPath();
std::string GetCachesPath();
std::string GetLibraryPath();
// The stored text under key, or a copy of defaultValue (empty when null). A null key is reported
// and gives the default.
std::string GetPreferenceStringFromShell(const char* key, const char* defaultValue);
// Stores value under key; true when stored. A null key or value is reported and stores nothing.
bool SetPreferenceStringInShell(const char* key, const char* value);
// Marks the file so that device backups skip it (see ShellServices::excludeFileFromBackup).
void ExcludeFileFromBackup(const std::string& path);
