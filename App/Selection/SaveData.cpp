#include "App/Selection/SaveData.h"

#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The running preference store; without one (a tool, a test without the shell) a store in memory.
PreferenceStore& Store()
{
    if (PreferenceStore* store = GetShellPreferenceStore())
        return *store;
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
    case PropertyList::kInteger: store.SetInt(key, static_cast<int>(value.AsInteger())); break;
    case PropertyList::kReal: store.SetFloat(key, static_cast<float>(value.AsReal())); break;
    case PropertyList::kString: store.SetString(key, value.AsString()); break;
    default: break; // the settings screens give no other kinds of defaults
    }
}
} // namespace

CSaveData& CSaveData::sharedInstance()
{
    static CSaveData instance;
    return instance;
}

bool CSaveData::getSaveDataBoolForKey(std::string_view key) const
{
    int value = 0;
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
    return name.empty() ? std::string(kSaveDataDefaultStageName) : name;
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
    Store().DeleteAll();
    Synchronize();
}

bool CSaveData::check()
{
    if (!getSaveDataBoolForKey(kSaveDataInitializedKey))
        return false;
    const std::string version = GetMainBundle().GetShortVersion();
    if (version != getSaveDataStringForKey(kSaveDataLastLaunchVersionKey))
    {
        Store().SetInt(kSaveDataStageKey, kSaveDataDefaultStage);
        Store().SetString(kSaveDataLastLaunchVersionKey, version);
        Synchronize();
        ORVEL_LOG("Update LAST_LAUNCH_VERSION: %s", version.c_str());
    }
    return true;
}

void CSaveData::initializeUserDefaults()
{
    PreferenceStore& store = Store();
    const PropertyList defaults = GetMainBundle().GetSettingsDefaults();
    for (const auto& [key, value] : defaults.Entries())
        if (!store.HasKey(key))
            WriteDefault(store, key, value);
    store.SetInt(kSaveDataStageKey, kSaveDataDefaultStage);
    store.SetString(kSaveDataLastLaunchVersionKey, GetMainBundle().GetShortVersion());
    store.SetInt(kSaveDataInitializedKey, 1);
    Synchronize();
}
