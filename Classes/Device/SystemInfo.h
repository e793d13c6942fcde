#pragma once
// System information and platform queries: the device language as the engine's language number,
// network reachability, processor and memory facts, the system version test, the MD5 digest,
// the idle timer and opening URLs.
//
// On Linux the language is the locale's (LANGUAGE's first entry, else LC_ALL, LC_MESSAGES, LANG),
// reachability is read from the network interfaces (getifaddrs), the memory from /proc/meminfo
// and the processors from sysconf. Headless, OpenURL only logs the URL; with the player's window
// it hands the URL to xdg-open (as one argument, no shell between).
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The engine's language number of a two-letter prefix ("pt" 28, "zh" 6); 40 for none.
int LanguageNumberOf(std::string_view language);
// The locale's language, worked out once.
int GetSystemLanguage();
void ResetSystemLanguageCache();

// 0 not reachable, 1 over a cellular network (never here), 2 over a local network.
int GetInternetReachability();
int GetSystemMemorySizeMB();
// The MemTotal line of a /proc/meminfo text, in MB; 0 when there is none.
int PhysicalMemoryMBFromMeminfo(std::string_view text);
std::string GetProcessorArchitecture();
// "<system name> <system version>".
std::string GetOSVersionString();
// Whether version is at or above minimum and below maximum, compared part by part as numbers
// ("6.10" is above "6.9"; a missing part counts as 0, a part's trailing text is ignored).
bool IsVersionInRange(std::string_view version, std::string_view minimum, std::string_view maximum);
bool IsOSVersionInRange(std::string_view minimum, std::string_view maximum);
// -1, 0 or 1 by the rule above.
int CompareVersions(std::string_view a, std::string_view b);

// Always succeeds.
bool CalculateMD5(const void* bytes, size_t length, uint8_t out[16]);

bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

// Whether OpenURL starts xdg-open (the player's window) or only logs.
void SetOpenURLUsesBrowser(bool useBrowser);
// False (reported) for an empty URL, one with control characters, or one that begins with '-'
// (it would read as an option); true when it was logged or handed over.
bool OpenURL(const std::string& url);
