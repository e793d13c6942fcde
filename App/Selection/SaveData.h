#pragma once
// Interface of the app's saved-data store (App/Selection): the app's saved choices over the
// player's user-defaults store (the shell's preference store), with the settings bundle's defaults.
// Booleans are stored as the integers 1 and 0.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

inline constexpr const char kSaveDataInitializedKey[] = "Initialized";
inline constexpr const char kSaveDataLastLaunchVersionKey[] = "LastLaunchVersion";
// The choices a first launch makes, and the stage a new version of the app goes back to.
inline constexpr const char kSaveDataDefaultCharacterName[] = "Alpaca0000";
// Per-item flags: the format filled with the kind word and the item key ("character" or "stage").
inline constexpr const char kSaveDataUsedFormat[] = "prefix_used_%s_%s";
inline constexpr const char kSaveDataEggFormat[] = "prefix_egg_%s_%s";
inline constexpr const char kSaveDataComingSoonFormat[] = "prefix_comingsoon_%s_%s";
inline constexpr const char kSaveDataCharacterKind[] = "character";
inline constexpr const char kSaveDataStageKind[] = "stage";
// What the egg flag holds once the item's egg is broken.
inline constexpr const char kSaveDataEggOpen[] = "OPEN";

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
inline constexpr const char kSaveDataTipsDancerDetailKey[] = "tips_shown_dancer_detail";
inline constexpr const char kSaveDataTipsShopKey[] = "tips_shown_shop_1_1";
inline constexpr const char kSaveDataShopNotDisplayKey[] = "shop_webview_entryid_notdisplay";
inline constexpr const char kSaveDataDebugResetKey[] = "debug_all_reset_preference";
// The stage a first launch chooses, the one a new version goes back to, and the one the main
// screen uses when "Stage Name" was never saved.
inline constexpr const char kSaveDataDefaultStageName[] = "EqualizerW0000";

// The key of an item's flag: the format filled with the kind word and the item's key.
std::string SaveDataItemKey(const char* format, std::string_view kind, std::string_view itemKey);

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
    // The saved "Stage Name" ("Character Main Name"), or the default stage (dancer) when none was
    // saved, as in a store seeded before those keys were.
    std::string currentStageName() const;
    std::string currentCharacterName() const;
    // Writes and synchronises the store.
    void setSaveData(bool value, std::string_view key);
    void setSaveData(int value, std::string_view key);
    void setSaveData(std::string_view value, std::string_view key);
    void removeSaveDataForKey(std::string_view key);
    // Erases every saved value (the whole preferences domain) and synchronises.
    void removeAll();

    // True when the store holds the key and, when it holds an array, the array is not empty.
    bool checkForKey(std::string_view key) const;

    // The launch check: false (and nothing changed) when "Initialized" is missing or false. When
    // seeded and the bundle's short version differs from "LastLaunchVersion": "Stage Name" goes
    // back to the default stage (the chosen dancer stays), the version is saved and
    // "Update LAST_LAUNCH_VERSION: <version>" logged. True when seeded.
    bool check();
    // First launch: the settings bundle's defaults (registerDefaultValue), "Initialized", the
    // default dancer and stage, the version, the coming-soon flags of the catalogue's dancers and
    // stages (setFlags), "news_last_version" and "news_readed_id"; written to disk.
    void initializeUserDefaults();
    // Stores every "PreferenceSpecifiers" entry of "Settings.bundle/Root.plist" that has a "Key"
    // and a "DefaultValue" under its key (over what is there); a missing settings bundle stores
    // nothing.
    void registerDefaultValue();
    // For each item key, in order: when the item's "Status" in the catalogue section is
    // "ComingSoon", the coming-soon flag of the kind and key is set.
    void setFlags(const std::vector<std::string>& itemKeys, const PropertyList& section, std::string_view kind);
};
