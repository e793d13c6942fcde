#pragma once
// Interface of the app's saved-data store (App/Selection): the app's saved choices over the
// player's user-defaults store (the shell's preference store), with the settings bundle's defaults.
// Booleans are stored as the integers 1 and 0.

#include <string>
#include <string_view>

inline constexpr const char kSaveDataInitializedKey[] = "Initialized";
inline constexpr const char kSaveDataLastLaunchVersionKey[] = "LastLaunchVersion";
inline constexpr const char kSaveDataStageKey[] = "SelectedStage";
inline constexpr int kSaveDataDefaultStage = 0;

class CSaveData
{
public:
    static CSaveData& sharedInstance();

    bool getSaveDataBoolForKey(std::string_view key) const;
    std::string getSaveDataStringForKey(std::string_view key) const;
    int getSaveDataIntForKey(std::string_view key) const;
    // Writes and synchronises the store.
    void setSaveData(bool value, std::string_view key);
    void setSaveData(int value, std::string_view key);
    void setSaveData(std::string_view value, std::string_view key);
    void removeSaveDataForKey(std::string_view key);
    // Erases every saved value (the whole preferences domain) and synchronises.
    void removeAll();

    // False until initialised ("Initialized"). When initialised and the bundle's short version
    // differs from "LastLaunchVersion": resets the saved stage to its default, saves the version
    // and logs "Update LAST_LAUNCH_VERSION: <version>".
    bool check();
    // Registers the settings bundle's defaults (written for keys not yet saved), writes the
    // initial choices and the version key, sets "Initialized" and synchronises.
    void initializeUserDefaults();
};
