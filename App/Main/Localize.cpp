/*
 * Finds display texts in one property list kept in memory, and gathers facts about the system and
 * processor from uname and system text files. A text lookup goes by category, key and language;
 * the language is asked of the bundle on each call, so the table is the only shared state. The
 * environment functions keep nothing: thin readers fetch a file's text and hand it to parsers that
 * work on plain text.
 */
#include "App/Main/Localize.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/utsname.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
struct LocalizeTable
{
    bool loaded = false;
    PropertyList table;
};

LocalizeTable& TheLocalizeTable()
{
    static LocalizeTable table;
    return table;
}

std::string ReadWholeTextFile(const char* path)
{
    // A file that cannot be opened yields an empty string. Reading to the end of the stream, not
    // by file size, matters for /proc, whose files report size 0.
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string TrimmedText(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}
} // namespace

std::optional<std::string> CLocalize::stringForKey(const char* key, const char* category)
{
    return stringForKey(key, category, GetMainBundle());
}

std::optional<std::string> CLocalize::stringForKey(const char* key, const char* category, const Bundle& bundle)
{
    if (key == nullptr || category == nullptr)
        return std::nullopt;
    LocalizeTable& table = TheLocalizeTable();
    if (!table.loaded)
    {
        const std::string path = bundle.PathForResource("Localize00-Loc", "plist");
        if (path.empty())
            return std::nullopt; // looked for again on the next call
        // Read into a local first, so a failed or non-dictionary file leaves the shared table
        // empty; it still counts as loaded and is not tried again until Reset.
        PropertyList read;
        if (ReadPropertyListFile(path, read).ok && read.IsDictionary())
            table.table = std::move(read);
        table.loaded = true;
    }
    const PropertyList& entry = table.table.Get(category).Get(key);
    const std::string language = bundle.LocalizedString("Text Key", "");
    const PropertyList& text = entry.Get(language);
    if (text.GetType() != PropertyList::kString)
        return std::nullopt;
    return text.AsString();
}

std::string CLocalize::appVersion(const Bundle& bundle)
{
    PropertyList version;
    const std::string path = bundle.PathForResource("Version", "plist");
    if (path.empty() || !ReadPropertyListFile(path, version).ok)
        return {};
    return version.Get("CFBundleShortVersionString").AsString();
}

void CLocalize::Reset() { TheLocalizeTable() = {}; }

// Keeps the first dot only, so "10.3.1" becomes "10.31" and reads as 10.31. strtof stops at the
// first character that does not fit: "6.8.0-45-generic" gives 6.8, and text without a leading
// number gives 0.
float CEnvironment::VersionNumberOf(std::string_view version)
{
    std::string text;
    bool dot = false;
    for (char c : version)
    {
        if (c == '.')
        {
            if (dot)
                continue;
            dot = true;
        }
        text += c;
    }
    return std::strtof(text.c_str(), nullptr);
}

float CEnvironment::iOSVersion() { return VersionNumberOf(systemVersion()); }

std::string CEnvironment::OSReleaseValue(std::string_view osRelease, std::string_view key)
{
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line))
    {
        // The size test comes first so that line[key.size()] exists; the "=" test keeps the key
        // VERSION from matching a VERSION_ID line.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string value = TrimmedText(std::string_view(line).substr(key.size() + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string CEnvironment::systemVersion()
{
    std::string version = OSReleaseValue(ReadWholeTextFile("/etc/os-release"), "VERSION_ID");
    if (!version.empty())
        return version;
    utsname names{};
    return uname(&names) == 0 ? names.release : "";
}

std::string CEnvironment::model()
{
    const std::string cpuinfo = ReadWholeTextFile("/proc/cpuinfo");
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return TrimmedText(std::string_view(line).substr(line.find(':') + 1));
    utsname names{};
    return uname(&names) == 0 ? names.sysname : "";
}

std::string CEnvironment::platform()
{
    utsname names{};
    return uname(&names) == 0 ? names.machine : "";
}

// Blocks repeat per logical processor: a later value overwrites the earlier one, while the set
// keeps a physical id once. Family 6, model 85, siblings 16, cpu cores 8 and physical ids 0 and 1
// give "6, 85, 2, 2".
std::string CEnvironment::CPUTypeOf(std::string_view cpuinfo)
{
    int family = 0, cpuModel = 0, siblings = 0, cores = 0;
    std::set<std::string> packages;
    std::istringstream lines{std::string(cpuinfo)};
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = TrimmedText(std::string_view(line).substr(0, colon));
        const std::string value = TrimmedText(std::string_view(line).substr(colon + 1));
        // Whole names are compared, so a "model name" line does not land in "model".
        if (name == "cpu family")
            family = std::atoi(value.c_str());
        else if (name == "model")
            cpuModel = std::atoi(value.c_str());
        else if (name == "siblings")
            siblings = std::atoi(value.c_str());
        else if (name == "cpu cores")
            cores = std::atoi(value.c_str());
        else if (name == "physical id")
            packages.insert(value);
    }
    // Siblings and cores both count one package, so 16 / 8 is 2 threads per core. Missing cores
    // would divide by zero, and missing siblings would give 0.
    const int threads = cores > 0 ? std::max(siblings / cores, 1) : 1;
    const int physical = std::max(static_cast<int>(packages.size()), 1);
    char text[64];
    std::snprintf(text, sizeof(text), "%d, %d, %d, %d", family, cpuModel, threads, physical);
    return text;
}

std::string CEnvironment::cputype() { return CPUTypeOf(ReadWholeTextFile("/proc/cpuinfo")); }

bool CEnvironment::isShortScreen(int width, int height)
{
    // Sorting the sides makes the answer the same in both orientations: 640 by 960 is short (960 <
    // 1024), 640 by 1136 is not.
    const int shorter = std::min(width, height);
    const int longer = std::max(width, height);
    return shorter > 0 && static_cast<double>(longer) < 1.6 * shorter;
}
