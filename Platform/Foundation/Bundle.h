#pragma once
// Interface of the application bundle (Platform/Foundation): the folder that holds the app's own
// resources next to the engine's data, with its information property list "Info.plist", its
// settings bundle "Settings.bundle/Root.plist" and its other resources (launch images, "Version.plist",
// the services configuration).
//
// The main bundle is the one folder the shell names at start (SetMainBundlePath); until then it is
// the folder given at build time (ORVEL_DEFAULT_BUNDLE_FOLDER, the build tree's Bundle folder),
// else empty (no resources: every look-up fails and the information list is empty).

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

class Bundle
{
public:
    explicit Bundle(std::string folder);

    const std::string& GetPath() const { return m_Folder; }
    // The path of the resource "<name>.<type>" (type may be empty, or already in name) in the
    // bundle's folder or its "Resources" subfolder, else in the added resource folders in the
    // order they were added; "" when there is no such regular file. Names with a path separator
    // or ".." are refused (""), so a name from outside cannot leave the bundle.
    std::string PathForResource(std::string_view name, std::string_view type) const;
    // A folder whose files count as resources of the bundle where the bundle's own folder lacks
    // them: the app data the data builder makes beside the player's data (the screens' pictures,
    // sounds and pages, kDataFolderResourcesName). The information list and the settings stay
    // the bundle folder's own. Adding a folder twice adds it once.
    void AddResourceFolder(std::string folder);
    // The information property list, read once (a missing or damaged "Info.plist" is reported
    // once and reads as an empty dictionary).
    const PropertyList& GetInfoDictionary() const;
    const PropertyList& ObjectForInfoDictionaryKey(std::string_view key) const;
    // "CFBundleIdentifier", "CFBundleShortVersionString" and "CFBundleVersion" of the information list.
    std::string GetBundleIdentifier() const;
    std::string GetShortVersion() const;
    std::string GetBuildVersion() const;
    // The localised text for key: the bundle's "Localizable.strings.plist" dictionary, else fallback.
    std::string LocalizedString(std::string_view key, std::string_view fallback) const;

    // The settings bundle's defaults: every "PreferenceSpecifiers" item of
    // "Settings.bundle/Root.plist" with a "Key" and a "DefaultValue", as one dictionary (empty when
    // the settings bundle is missing or damaged; reported).
    PropertyList GetSettingsDefaults() const;

private:
    std::string m_Folder;
    std::vector<std::string> m_ResourceFolders;
    mutable bool m_InfoRead = false;
    mutable PropertyList m_Info;
};

// The data folder's subfolder of the app's resources that the data builder makes, which the player
// adds to the main bundle (AddResourceFolder).
inline constexpr const char kDataFolderResourcesName[] = "AppResources";

// The main bundle (see above). Setting it drops what was read of the former one.
void SetMainBundlePath(const std::string& folder);
Bundle& GetMainBundle();
