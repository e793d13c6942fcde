/*
 * Answers the core's questions about its host process (folders, processor count, text preferences)
 * by calling the function registered for each in a shared table, or a Linux default where that
 * entry is null. SetShellServices replaces the table; the other calls copy it under a mutex and
 * run the chosen function once the lock is released. The bundle path is the exception: it is
 * worked out and kept with the lock held, until the table is next replaced. The fallback
 * preference store has a mutex of its own and is not touched by a new table.
 */
#include "Runtime/Core/ShellServices.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sched.h>
#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
constexpr const char kApplicationFolderName[] = "orvel";

// Everything here is reached from any thread and possibly during process exit, so it lives in
// one state that is never destroyed.
struct ShellState
{
    // Guards services, bundlePathKnown and bundlePath. reportedNoHome is atomic instead, because
    // UserFolder changes it without taking this lock.
    Mutex mutex;
    ShellServices services;
    // Kept apart from the text because an empty bundlePath can also be a finished result, that of
    // a failed look-up.
    bool bundlePathKnown = false;
    std::string bundlePath;
    std::atomic<bool> reportedNoHome {false};

    Mutex preferencesMutex;
    // The transparent std::less<> lets find take a string_view, so a look-up by C string builds no
    // temporary std::string.
    std::map<std::string, std::string, std::less<>> preferences;
};

ShellState& GetShellState()
{
    // C++ runs the initialiser of a local static once even when several threads arrive together,
    // so they all get the same object.
    static ShellState* s_State = new ShellState();
    return *s_State;
}

ShellServices CurrentServices()
{
    // The copy lets the caller run a shell function with the lock released, so a slow one holds up
    // no other thread. A call already under way keeps the table it copied.
    ShellState& state = GetShellState();
    Mutex::AutoLock lock(state.mutex);
    return state.services;
}

int DefaultProcessorCount()
{
    // The processors this process may run on: under taskset or a container's cpuset that is fewer
    // than the machine has online, and threads sized to the machine would share them.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If this call fails the online count stands. With 16 processors online and 4 allowed the
    // result is 4; if sysconf gives -1 the allowed count is used alone, and if both fail the
    // result is 1.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        const long allowedCount = CPU_COUNT(&allowed);
        if (allowedCount > 0 && (count <= 0 || allowedCount < count))
            count = allowedCount;
    }
    return count > 0 ? static_cast<int>(count) : 1;
}

std::string DefaultApplicationBundlePath()
{
    const char* overridePath = getenv("ORVEL_APP_PATH");
    if (overridePath != nullptr && overridePath[0] != '\0')
        return overridePath;

    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink adds no terminating zero and cuts a long path without an error, so a result that
    // fills the buffer may be incomplete and is refused. For the same reason the string below is
    // built from an explicit length.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer))
    {
        ORVEL_ERROR("Could not find the folder of the running program (/proc/self/exe): %s",
                    length < 0 ? strerror(errno) : "the path is too long");
        return std::string();
    }
    const std::string program(buffer, static_cast<size_t>(length));
    const std::string folder = ParentDirectory(program);
    // An empty parent becomes the root folder, which leaves the empty string to mean that the
    // look-up failed.
    return folder.empty() ? std::string("/") : folder;
}

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// <$variable or $HOME/homeRelative>/orvel.
std::string UserFolder(const char* variable, const char* homeRelative)
{
    const char* base = getenv(variable);
    if (IsAbsolute(base))
        return JoinPath(base, kApplicationFolderName);
    const char* home = getenv("HOME");
    if (IsAbsolute(home))
        return JoinPath(JoinPath(home, homeRelative), kApplicationFolderName);

    ShellState& state = GetShellState();
    // exchange returns the previous value, so of several threads arriving together just one sees
    // false and reports.
    if (!state.reportedNoHome.exchange(true))
        ORVEL_ERROR(
            "The user's home folder is unknown (HOME is not an absolute path): the documents, caches and library folders are unavailable");
    return std::string();
}

std::string DefaultDocumentsPath()
{
    return UserFolder("XDG_DATA_HOME", ".local/share");
}

std::string DefaultCachesPath()
{
    return UserFolder("XDG_CACHE_HOME", ".cache");
}

std::string DefaultLibraryPath()
{
    return UserFolder("XDG_CONFIG_HOME", ".config");
}

std::string DefaultGetPreference(const char* key, const char* defaultValue)
{
    ShellState& state = GetShellState();
    Mutex::AutoLock lock(state.preferencesMutex);
    const auto found = state.preferences.find(std::string_view(key));
    // The returned string is built before the lock is released, so a concurrent store cannot
    // change the text while it is being copied.
    return found != state.preferences.end() ? found->second : std::string(defaultValue);
}

bool DefaultSetPreference(const char* key, const char* value)
{
    ShellState& state = GetShellState();
    Mutex::AutoLock lock(state.preferencesMutex);
    state.preferences.insert_or_assign(std::string(key), std::string(value));
    return true;
}
} // namespace

void SetShellServices(const ShellServices& services)
{
    ShellState& state = GetShellState();
    Mutex::AutoLock lock(state.mutex);
    state.services = services;
    // The kept path may come from the old table's function, so it is dropped under the same lock
    // that replaces the table. A concurrent reader then never pairs the new table with the old
    // path.
    state.bundlePathKnown = false;
    state.bundlePath = std::string();
    state.reportedNoHome.store(false);
}

int GetProcessorCount()
{
    const ShellServices services = CurrentServices();
    return services.getProcessorCount != nullptr ? services.getProcessorCount() : DefaultProcessorCount();
}

std::string GetApplicationBundlePath()
{
    ShellState& state = GetShellState();
    Mutex::AutoLock lock(state.mutex);
    if (!state.bundlePathKnown)
    {
        // Worked out under the lock: the shell's function is called once, not once per racing
        // thread. A failed look-up is kept too (it was reported, and would fail the same way).
        state.bundlePath = state.services.getApplicationBundlePath != nullptr
                               ? state.services.getApplicationBundlePath()
                               : DefaultApplicationBundlePath();
        state.bundlePathKnown = true;
    }
    return state.bundlePath;
}

std::string GetDocumentsPath()
{
    const ShellServices services = CurrentServices();
    return services.getDocumentsPath != nullptr ? services.getDocumentsPath() : DefaultDocumentsPath();
}

std::string GetCachesPath()
{
    const ShellServices services = CurrentServices();
    return services.getCachesPath != nullptr ? services.getCachesPath() : DefaultCachesPath();
}

std::string GetLibraryPath()
{
    const ShellServices services = CurrentServices();
    return services.getLibraryPath != nullptr ? services.getLibraryPath() : DefaultLibraryPath();
}

std::string GetPreferenceStringFromShell(const char* key, const char* defaultValue)
{
    // Done before the key is checked, because the early return below also builds a std::string
    // from defaultValue, and that must not be given a null pointer.
    if (defaultValue == nullptr)
        defaultValue = "";
    if (key == nullptr)
    {
        ORVEL_ERROR("Reading a preference failed: the key is null");
        return defaultValue;
    }
    const ShellServices services = CurrentServices();
    return services.getPreferenceString != nullptr ? services.getPreferenceString(key, defaultValue)
                                                   : DefaultGetPreference(key, defaultValue);
}

bool SetPreferenceStringInShell(const char* key, const char* value)
{
    // Refused before the table is consulted, so neither a registered function nor the std::string
    // constructors of the default store receive a null.
    if (key == nullptr || value == nullptr)
    {
        ORVEL_ERROR("Storing a preference failed: the %s is null", key == nullptr ? "key" : "value");
        return false;
    }
    const ShellServices services = CurrentServices();
    return services.setPreferenceString != nullptr ? services.setPreferenceString(key, value)
                                                   : DefaultSetPreference(key, value);
}

void ExcludeFileFromBackup(const std::string& path)
{
    const ShellServices services = CurrentServices();
    if (services.excludeFileFromBackup != nullptr)
        services.excludeFileFromBackup(path.c_str());
}
