#pragma once
// Interface of the app's saved-data store (App/Selection): the app's saved choices over the
// player's user-defaults store (the shell's preference store), with the settings bundle's defaults.
// Booleans are stored as the integers 1 and 0.

#include <string>
#include <string_view>

#include "Platform/Foundation/PropertyList.h"

inline constexpr const char kSaveDataInitializedKey[] = "Initialized";
inline constexpr const char kSaveDataLastLaunchVersionKey[] = "LastLaunchVersion";
inline constexpr const char kSaveDataStageKey[] = "SelectedStage";
inline constexpr int kSaveDataDefaultStage = 0;

// The keys the main screen reads and writes. A key never saved reads as false, 0 or "" (the
// settings bundle's defaults are written by initializeUserDefaults for the keys it lists).
inline constexpr const char kSaveDataDoneIntroductionKey[] = "done_introduction_key";
inline constexpr const char kSaveDataDoneConfirmationKey[] = "done_confirmation_key";
inline constexpr const char kSaveDataProvideInformationKey[] = "provide_information_preference";
inline constexpr const char kSaveDataCameraKey[] = "camera_preference";
inline constexpr const char kSaveDataHideButtonsKey[] = "hide_buttons_preference";
inline constexpr const char kSaveDataAutoLockKey[] = "auto_lock_preference";
inline constexpr const char kSaveDataViewGenreKey[] = "view_genre_preference";
inline constexpr const char kSaveDataCaptureInformationKey[] = "capture_information_preference";
inline constexpr const char kSaveDataCaptureArtworkKey[] = "capture_artwork_preference";
inline constexpr const char kSaveDataMusicSelectionKey[] = "selection_of_music_system_preference";
inline constexpr const char kSaveDataNewsLastVersionKey[] = "news_last_version";
inline constexpr const char kSaveDataNewsReadIdKey[] = "news_readed_id";
inline constexpr const char kSaveDataStageNameKey[] = "Stage Name";
inline constexpr const char kSaveDataCharacterMainNameKey[] = "Character Main Name";
inline constexpr const char kSaveDataLaunchLastIdKey[] = "webview_launch_last_id";
inline constexpr const char kSaveDataLaunchLastGroupKey[] = "webview_launch_last_group";
inline constexpr const char kSaveDataLaunchNotDisplayKey[] = "webview_launcnh_notdisplay_array";
// The stage the main screen uses when "Stage Name" was never saved.
inline constexpr const char kSaveDataDefaultStageName[] = "EqualizerW0000";

class CSaveData
{
public:
    static CSaveData& sharedInstance();

    bool getSaveDataBoolForKey(std::string_view key) const;
    std::string getSaveDataStringForKey(std::string_view key) const;
    int getSaveDataIntForKey(std::string_view key) const;
    int getSaveDataIntegerForKey(std::string_view key) const { return getSaveDataIntForKey(key); }
    // The value stored under the key of any kind (an array, a dictionary ...), none when missing.
    PropertyList getSaveData(std::string_view key) const;
    void setSaveData(const PropertyList& value, std::string_view key);
    // The saved "Stage Name", or the default stage when none was saved.
    std::string currentStageName() const;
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
