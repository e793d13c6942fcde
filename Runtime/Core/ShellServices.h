#pragma once
// ShellServices: what the core services need of the shell (the process's host: folders,
// processor count, clock, preferences). The shell registers its own table at start-up; until it
// does, and in tests, the Linux defaults serve. Each entry may be left null to keep the default.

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
    // Text preferences of the platform store.
    std::string (*getPreferenceString)(const char* key, const char* defaultValue) = nullptr;
    bool (*setPreferenceString)(const char* key, const char* value) = nullptr;
};

// Replaces the table (null entries keep the defaults). Called once by the shell at start-up.
void SetShellServices(const ShellServices& services);

int GetProcessorCount();
std::string GetApplicationBundlePath();
std::string GetDocumentsPath();
std::string GetCachesPath();
std::string GetLibraryPath();
std::string GetPreferenceStringFromShell(const char* key, const char* defaultValue);
bool SetPreferenceStringInShell(const char* key, const char* value);
