/*
 * Keeps the app's saved choices and flags in a preference store and turns them into booleans,
 * integers and texts on reading. CSaveData holds no data of its own: its methods go through
 * Store(), and a write ends with Synchronize, which acts only when the shell's store exists.
 * check() tells whether the store has been seeded and handles a change of app version, while
 * initializeUserDefaults does the seeding, after which check() returns true.
 */
#include "App/Selection/SaveData.h"

#include "App/Selection/Resources00Accessor.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// The running preference store; without one (a tool, a test without the shell) a store in memory.
PreferenceStore& Store()
{
    if (PreferenceStore* store = GetShellPreferenceStore())
        return *store;
    // Being static, this store keeps its values between calls but loses them at exit. Store()
    // looks for the shell's store on each call, and values written here are not moved over if one
    // appears later.
    static PreferenceStore memory{std::string()};
    return memory;
}

void Synchronize()
{
    if (GetShellPreferenceStore() != nullptr)
        SyncShellPreferences();
}

// A settings default in the store's kinds: booleans and integers as integers, reals, texts.
void WriteDefault(PreferenceStore& store, const std::string& key, const PropertyList& value)
{
    switch (value.GetType())
    {
    case PropertyList::kBoolean:
    // Booleans share the integer path because getSaveDataBoolForKey asks for an integer first.
    case PropertyList::kInteger: store.SetInt(key, static_cast<int>(value.AsInteger())); break;
    case PropertyList::kReal: store.SetFloat(key, static_cast<float>(value.AsReal())); break;
    case PropertyList::kString: store.SetString(key, value.AsString()); break;
    default: store.SetValue(key, value); break;
    }
}
} // namespace

std::string SaveDataItemKey(const char* format, std::string_view kind, std::string_view itemKey)
{
    // The views are copied into strings because "%s" needs a terminating zero, which a string_view
    // need not have. The egg format with "character" and "Alpaca0000" gives
    // "prefix_egg_character_Alpaca0000".
    return FormatString(format, std::string(kind).c_str(), std::string(itemKey).c_str());
}

CSaveData& CSaveData::sharedInstance()
{
    static CSaveData instance;
    return instance;
}

bool CSaveData::getSaveDataBoolForKey(std::string_view key) const
{
    int value = 0;
    // A stored integer decides alone, so 0 gives false without trying the text. The text forms are
    // matched exactly: "YES" is true, "yes" is false.
    if (Store().GetInt(key, value))
        return value != 0;
    std::string text;
    return Store().GetString(key, text) && (text == "1" || text == "YES" || text == "true");
}

std::string CSaveData::getSaveDataStringForKey(std::string_view key) const
{
    std::string text;
    if (Store().GetString(key, text))
        return text;
    // A number saved under the key comes back as decimal text, so 3 reads as "3".
    int value = 0;
    return Store().GetInt(key, value) ? std::to_string(value) : std::string();
}

int CSaveData::getSaveDataIntForKey(std::string_view key) const
{
    int value = 0;
    return Store().GetInt(key, value) ? value : 0;
}

PropertyList CSaveData::getSaveData(std::string_view key) const { return Store().GetValue(key); }

void CSaveData::setSaveData(const PropertyList& value, std::string_view key)
{
    Store().SetValue(key, value);
    Synchronize();
}

std::string CSaveData::currentStageName() const
{
    const std::string name = getSaveDataStringForKey(kSaveDataStageNameKey);
    // An empty saved name also falls back to the default, because the getter returns the same
    // empty text for a missing key.
    return name.empty() ? std::string(kSaveDataDefaultStageName) : name;
}

std::string CSaveData::currentCharacterName() const
{
    const std::string name = getSaveDataStringForKey(kSaveDataCharacterMainNameKey);
    return name.empty() ? std::string(kSaveDataDefaultCharacterName) : name;
}

void CSaveData::setSaveData(bool value, std::string_view key)
{
    Store().SetInt(key, value ? 1 : 0);
    Synchronize();
}

void CSaveData::setSaveData(int value, std::string_view key)
{
    Store().SetInt(key, value);
    Synchronize();
}

void CSaveData::setSaveData(std::string_view value, std::string_view key)
{
    Store().SetString(key, value);
    Synchronize();
}

void CSaveData::removeSaveDataForKey(std::string_view key)
{
    Store().DeleteKey(key);
    Synchronize();
}

void CSaveData::removeAll()
{
    // This erases "Initialized" too, so check() returns false until initializeUserDefaults has run
    // again.
    Store().DeleteAll();
    Synchronize();
}

bool CSaveData::checkForKey(std::string_view key) const
{
    const PropertyList value = Store().GetValue(key);
    if (value.IsNone())
        return false;
    // Only arrays are tested for content; an integer 0 still counts as present.
    return !value.IsArray() || !value.Items().empty();
}

bool CSaveData::check()
{
    if (!checkForKey(kSaveDataInitializedKey) || !getSaveDataBoolForKey(kSaveDataInitializedKey))
        return false;
    const std::string version = GetMainBundle().GetShortVersion();
    // The versions are compared for equality, not order, so going back to an older version resets
    // the stage as well.
    if (version != getSaveDataStringForKey(kSaveDataLastLaunchVersionKey))
    {
        // A new version may no longer have the stage chosen before; the chosen dancer stays.
        Store().SetString(kSaveDataStageNameKey, kSaveDataDefaultStageName);
        Store().SetString(kSaveDataLastLaunchVersionKey, version);
        Synchronize();
        ORVEL_LOG("Update LAST_LAUNCH_VERSION: %s", version.c_str());
    }
    return true;
}

void CSaveData::registerDefaultValue()
{
    PreferenceStore& store = Store();
    const PropertyList defaults = GetMainBundle().GetSettingsDefaults();
    for (const auto& [key, value] : defaults.Entries())
        WriteDefault(store, key, value);
    Synchronize();
}

void CSaveData::setFlags(const std::vector<std::string>& itemKeys, const PropertyList& section, std::string_view kind)
{
    // Flags are only set here, not cleared: one stored earlier stays after the item's status
    // changes.
    for (const std::string& key : itemKeys)
    {
        const PropertyList& status = section.Get(key).Get("Status");
        if (status.GetType() == PropertyList::kString && status.AsString() == "ComingSoon")
            Store().SetInt(SaveDataItemKey(kSaveDataComingSoonFormat, kind, key), 1);
    }
}

void CSaveData::initializeUserDefaults()
{
    // Runs first so that the values written below win over a settings default with the same key.
    registerDefaultValue();
    PreferenceStore& store = Store();
    const std::string version = GetMainBundle().GetShortVersion();
    store.SetInt(kSaveDataInitializedKey, 1);
    store.SetString(kSaveDataCharacterMainNameKey, kSaveDataDefaultCharacterName);
    store.SetString(kSaveDataStageNameKey, kSaveDataDefaultStageName);
    store.SetString(kSaveDataLastLaunchVersionKey, version);
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    setFlags(catalogue.getArrayAtCharacterResourcesFilteredByPurchase("Key", false), catalogue.resources(kCharacterResourceSection),
             kSaveDataCharacterKind);
    setFlags(catalogue.getArrayAtStageResources("Key", false), catalogue.resources(kStageResourceSection), kSaveDataStageKind);
    store.SetString(kSaveDataNewsLastVersionKey, version);
    store.SetInt(kSaveDataNewsReadIdKey, 0);
    // The writes above go to the store directly, so one synchronisation at the end covers them
    // together, flags included.
    Synchronize();
}
