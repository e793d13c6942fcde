/*
 * Finds and reads the resources of an application bundle folder, and holds the process's main
 * bundle. Look-ups turn a name into the path of an existing file, while property lists go through
 * one helper that turns a failed read into an empty value, so callers get defaults instead of
 * errors. The information list is cached in the Bundle after its first read; localised texts and
 * settings are read from disk on each call.
 */
#include "Platform/Foundation/Bundle.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#ifndef ORVEL_DEFAULT_BUNDLE_FOLDER
#define ORVEL_DEFAULT_BUNDLE_FOLDER ""
#endif

namespace
{
// stat follows symbolic links, so a link to a regular file counts; a directory or a failed stat
// does not.
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Adds a slash only where one is lacking: "/app" and "/app/" both give "/app/Info.plist".
std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// Reads a property list of the bundle; a damaged one is reported (this layer has no engine log:
// standard error) and reads as none.
PropertyList ReadBundleList(const std::string& path, const char* what, bool reportMissing)
{
    PropertyList value;
    const PropertyListReadResult result = ReadPropertyListFile(path, value);
    // A missing file is recognised by the reader's exact error text, so the two must stay the same
    // for optional lists to be passed over silently.
    if (!result.ok && (reportMissing || result.error != "no such file"))
        std::fprintf(stderr, "The bundle's %s \"%s\" cannot be read (%s); its defaults are used\n", what, path.c_str(),
                     result.error.c_str());
    return result.ok ? value : PropertyList();
}

std::unique_ptr<Bundle> s_MainBundle;
} // namespace

Bundle::Bundle(std::string folder) : m_Folder(std::move(folder)) {}

std::string Bundle::PathForResource(std::string_view name, std::string_view type) const
{
    // ".." is refused anywhere, even inside "a..b". An empty bundle folder ends the search here,
    // so added folders are not consulted either.
    if (m_Folder.empty() || name.empty() || name.find('/') != std::string_view::npos ||
        name.find("..") != std::string_view::npos || type.find('/') != std::string_view::npos ||
        type.find("..") != std::string_view::npos)
        return std::string();
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    // The first match wins, so a file in the bundle hides one of the same name in an added folder.
    for (const std::string& folder : {m_Folder, Join(m_Folder, "Resources")})
    {
        const std::string path = Join(folder, file);
        if (IsRegularFile(path))
            return path;
    }
    for (const std::string& folder : m_ResourceFolders)
    {
        const std::string path = Join(folder, file);
        if (IsRegularFile(path))
            return path;
    }
    return std::string();
}

void Bundle::AddResourceFolder(std::string folder)
{
    if (folder.empty())
        return;
    // Folders are compared as text: "/data" and "/data/" count as two.
    for (const std::string& known : m_ResourceFolders)
        if (known == folder)
            return;
    m_ResourceFolders.push_back(std::move(folder));
}

const PropertyList& Bundle::GetInfoDictionary() const
{
    if (!m_InfoRead)
    {
        // Set before reading, so a failed read is neither repeated nor reported again.
        m_InfoRead = true;
        if (!m_Folder.empty())
            m_Info = ReadBundleList(Join(m_Folder, "Info.plist"), "information list", true);
        // Also replaces a list whose root is some other type, so callers can rely on a dictionary.
        if (!m_Info.IsDictionary())
            m_Info = PropertyList::MakeDictionary();
    }
    return m_Info;
}

const PropertyList& Bundle::ObjectForInfoDictionaryKey(std::string_view key) const
{
    return GetInfoDictionary().Get(key);
}

std::string Bundle::GetBundleIdentifier() const { return ObjectForInfoDictionaryKey("CFBundleIdentifier").AsString(); }
std::string Bundle::GetShortVersion() const { return ObjectForInfoDictionaryKey("CFBundleShortVersionString").AsString(); }
std::string Bundle::GetBuildVersion() const { return ObjectForInfoDictionaryKey("CFBundleVersion").AsString(); }

std::string Bundle::LocalizedString(std::string_view key, std::string_view fallback) const
{
    const std::string path = PathForResource("Localizable.strings", "plist");
    if (path.empty())
        return std::string(fallback);
    const PropertyList strings = ReadBundleList(path, "localised texts", false);
    const PropertyList& text = strings.Get(key);
    // An entry that is not a string gives the fallback too.
    return text.GetType() == PropertyList::kString ? text.AsString() : std::string(fallback);
}

PropertyList Bundle::GetSettingsDefaults() const
{
    PropertyList defaults = PropertyList::MakeDictionary();
    if (m_Folder.empty())
        return defaults;
    const PropertyList root = ReadBundleList(Join(m_Folder, "Settings.bundle/Root.plist"), "settings", false);
    for (const PropertyList& item : root.Get("PreferenceSpecifiers").Items())
    {
        const PropertyList& key = item.Get("Key");
        const PropertyList& value = item.Get("DefaultValue");
        // Items lacking a usable key or a default value are skipped.
        if (key.GetType() == PropertyList::kString && !key.AsString().empty() && !value.IsNone())
            defaults.Set(key.AsString(), value);
    }
    return defaults;
}

// Destroys the former bundle, so references from GetMainBundle end here and added resource folders
// must be added again.
void SetMainBundlePath(const std::string& folder) { s_MainBundle = std::make_unique<Bundle>(folder); }

Bundle& GetMainBundle()
{
    if (s_MainBundle == nullptr)
        s_MainBundle = std::make_unique<Bundle>(ORVEL_DEFAULT_BUNDLE_FOLDER);
    return *s_MainBundle;
}
