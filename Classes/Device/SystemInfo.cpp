/*
 * Answers questions about the system from environment variables, network interfaces, /proc and
 * sysconf, and opens URLs. Language and memory size are read on first use and kept in file-level
 * variables, while reachability is read afresh on each call. Names and versions of the system come
 * through the device information functions, and the version range test compares against those.
 * OpenURL checks its text first and then either logs it or starts xdg-open, depending on a switch
 * that is off at the start.
 */
#include "Classes/Device/SystemInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Classes/Device/DeviceInfo.h"
#include "Platform/Foundation/Digest.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RegularFileReader.h"

extern char** environ;

namespace
{
// -1 means not read yet, because 0 is a valid language number; for the memory size 0 can serve as
// that mark.
int s_SystemLanguage = -1;
int s_PhysicalMemoryMB = 0;
bool s_IdleTimerDisabled = false;
bool s_OpenURLUsesBrowser = false;

std::string LocaleLanguage()
{
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names)
    {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
            continue;
        std::string text(value);
        // LANGUAGE is a list ("pt_BR:en"); the first entry is the preferred one.
        text = text.substr(0, text.find(':'));
        // A value such as ":en" has an empty first entry, so the search goes on to the next
        // variable.
        if (!text.empty())
            return text;
    }
    return std::string();
}

// The next dotted part of a version as a number, advancing past it.
long NextVersionPart(std::string_view& text)
{
    long value = 0;
    // Only leading digits count: "0-18-amd64" reads as 0 and "10" as 10. A part that is empty or
    // starts with other text fails to parse and also counts as 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        value = 0;
    const size_t dot = text.find('.');
    // After the last part the text becomes empty, which is what ends the loop in CompareVersions.
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    (void)end;
    return value;
}
} // namespace

int LanguageNumberOf(std::string_view language)
{
    struct Row
    {
        const char* prefix;
        int number;
    };
    // Some languages appear under two codes with the same number: "he" and "iw", "id" and "in",
    // "no" and "nb". The match is case-sensitive and looks at the first two characters, so
    // "pt_BR.UTF-8" finds "pt".
    static const Row kTable[] = {
        {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
        {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
        {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
        {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    if (language.size() < 2)
        return 40;
    const std::string_view prefix = language.substr(0, 2);
    for (const Row& row : kTable)
        if (prefix == row.prefix)
            return row.number;
    return 40;
}

int GetSystemLanguage()
{
    if (s_SystemLanguage < 0)
        s_SystemLanguage = LanguageNumberOf(LocaleLanguage());
    return s_SystemLanguage;
}

void ResetSystemLanguageCache() { s_SystemLanguage = -1; }

int GetInternetReachability()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int reachability = 0;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read below. Loopback is skipped because it is up even on a machine with no
        // network.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        // Entries of other families, such as link-layer ones, do not count as a connection.
        if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            reachability = 2;
    }
    freeifaddrs(list);
    return reachability;
}

int PhysicalMemoryMBFromMeminfo(std::string_view text)
{
    const size_t at = text.find("MemTotal:");
    if (at == std::string_view::npos)
        return 0;
    // 9 is the length of "MemTotal:".
    std::string_view rest = text.substr(at + 9);
    // from_chars does not skip leading blanks, so they are removed here.
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    long long kilobytes = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
    (void)end;
    // The line is in kilobytes: 2097152 / 1024 gives 2048 MB. A missing or non-positive number
    // gives 0, like a missing line.
    return error == std::errc() && kilobytes > 0 ? static_cast<int>(kilobytes / 1024) : 0;
}

int GetSystemMemorySizeMB()
{
    if (s_PhysicalMemoryMB != 0)
        return s_PhysicalMemoryMB;
    std::string text;
    if (ReadRegularFile("/proc/meminfo", 1 << 20, text, nullptr) == RegularFileReadStatus::kRead)
        s_PhysicalMemoryMB = PhysicalMemoryMBFromMeminfo(text);
    // Still 0 means /proc/meminfo could not be read or held no usable total, so the size is taken
    // from the page count instead.
    if (s_PhysicalMemoryMB == 0)
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        // The product is formed in long long before the division: 524288 pages of 4096 bytes are
        // 2147483648 bytes, past the range of a 32-bit int, and come to 2048 MB.
        if (pages > 0 && pageSize > 0)
            s_PhysicalMemoryMB = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    }
    return s_PhysicalMemoryMB;
}

std::string GetProcessorArchitecture()
{
    const std::string machine = DeviceMachineName();
    // The name is empty when uname failed.
    return machine.empty() ? std::string("UNKNOWN") : machine;
}

std::string GetOSVersionString() { return DeviceSystemName() + " " + DeviceSystemVersion(); }

int CompareVersions(std::string_view a, std::string_view b)
{
    // The loop runs until both texts are used up, so "7" against "7.0" compares 7 with 7, then 0
    // with 0, and ends as equal. The first differing part decides.
    while (!a.empty() || !b.empty())
    {
        const long x = NextVersionPart(a);
        const long y = NextVersionPart(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsVersionInRange(std::string_view version, std::string_view minimum, std::string_view maximum)
{
    return CompareVersions(version, minimum) >= 0 && CompareVersions(version, maximum) < 0;
}

bool IsOSVersionInRange(std::string_view minimum, std::string_view maximum)
{
    return IsVersionInRange(DeviceSystemVersion(), minimum, maximum);
}

bool CalculateMD5(const void* bytes, size_t length, uint8_t out[16])
{
    if (!ComputeMD5(bytes, length, out))
        std::memset(out, 0, 16);
    return true;
}

bool IsIdleTimerEnabled() { return !s_IdleTimerDisabled; }
void SetIdleTimerEnabled(bool enabled) { s_IdleTimerDisabled = !enabled; }

void SetOpenURLUsesBrowser(bool useBrowser) { s_OpenURLUsesBrowser = useBrowser; }

bool OpenURL(const std::string& url)
{
    bool usable = !url.empty() && url.front() != '-';
    // The cast matters where char is signed: bytes of 0x80 and above would turn negative and be
    // refused as control characters, and with them UTF-8 text.
    for (const char c : url)
        usable = usable && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    if (!usable)
    {
        ORVEL_ERROR("OpenURL: \"%.200s\" is no URL to open; nothing is opened", url.c_str());
        return false;
    }
    if (!s_OpenURLUsesBrowser)
    {
        PrintToConsole("OpenURL: %s (headless: not opened)\n", url.c_str());
        return true;
    }
    // posix_spawnp takes an array of non-const char pointers ended by a null, hence the writable
    // copies of the program name and the URL.
    char program[] = "xdg-open";
    std::string argument = url;
    char* const argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp searches PATH for the program and returns an error number directly, with 0 for
    // success.
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
    {
        ORVEL_ERROR("OpenURL: xdg-open could not be started for %s", url.c_str());
        return false;
    }
    // xdg-open hands the URL on and ends at once; it is not left as a zombie.
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}
