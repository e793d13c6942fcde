#pragma once
// CLocalize: the native screens' texts by key and category from the bundle's property list
// "Localize00-Loc.plist" (category -> key -> language -> text), in the language the bundle's
// localized string "Text Key" names. The table is read on first use and kept; while the bundle has
// no such file every call looks for it anew.
//
// CEnvironment: the system version as a number, the model, the platform name and the processor
// type, from uname, /etc/os-release and /proc/cpuinfo; and the screen class of the tutorial pages.
//
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

class Bundle;

class CLocalize
{
public:
    // The text, or none for a missing key, category, entry or language (never the key itself).
    static std::optional<std::string> stringForKey(const char* key, const char* category);
    // The same against another bundle (tests); the table read is kept per process either way.
    static std::optional<std::string> stringForKey(const char* key, const char* category, const Bundle& bundle);
    // The app's version ("CFBundleShortVersionString" of "Version.plist"), "" when missing.
    static std::string appVersion(const Bundle& bundle);
    // Forgets the table (tests).
    static void Reset();
};

class CEnvironment
{
public:
    // The system version text with every "." after the first removed, read as a number.
    static float iOSVersion();
    static float VersionNumberOf(std::string_view version);
    // The processor's model name ("model name" of /proc/cpuinfo), else the system's name.
    static std::string model();
    // The hardware platform name: uname's machine ("x86_64").
    static std::string platform();
    // "family, model, threads per core, physical processors" of the processor.
    static std::string cputype();
    static std::string CPUTypeOf(std::string_view cpuinfo);
    // The system version text: VERSION_ID of /etc/os-release, else uname's release.
    static std::string systemVersion();
    static std::string OSReleaseValue(std::string_view osRelease, std::string_view key);
    // A 3.5-inch class screen (the longer side less than 1.6 times the shorter), whose tutorial
    // pages take the "_i4S" names.
    static bool isShortScreen(int width, int height);
};
