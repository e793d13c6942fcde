/*
 * Forwards typed preference reads and writes to a hook table, of which s_Hooks holds a copy. A
 * read or write goes through the same gates: a key that is not null, a table, a filled entry, and
 * then the hook's own answer. The hook gets the folded key, not the caller's. A failed gate turns
 * a read into the caller's default and a write into false.
 */
#include "Runtime/Player/PlayerPrefs.h"

#include <optional>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
std::optional<PlayerPrefsHooks> s_Hooks;

bool CheckKey(const char* key, const char* operation)
{
    if (key != nullptr)
        return true;
    ORVEL_ERROR("PlayerPrefs.%s: the key is null", operation);
    return false;
}

// The key as the store names it: every '@' is written '_', so two keys that differ only there
// name one entry.
std::string StoreKey(const char* key)
{
    std::string folded(key);
    for (char& c : folded)
        if (c == '@')
            c = '_';
    return folded;
}
} // namespace

std::string PlayerPrefs::KeyToStoreKey(const char* key) { return key != nullptr ? StoreKey(key) : std::string(); }

// The table is copied, so the caller's may go away afterwards, and later changes to it count only
// once it is set again.
void SetPlayerPrefsHooks(const PlayerPrefsHooks* hooks)
{
    if (hooks != nullptr)
        s_Hooks = *hooks;
    else
        s_Hooks.reset();
}

int PlayerPrefs::GetInt(const char* key, int defaultValue)
{
    int value = defaultValue;
    // CheckKey stands first because StoreKey builds a string from the key, which must not be null;
    // it also reports a null key when no table is set. The folded string lives only until the hook
    // returns.
    if (CheckKey(key, "GetInt") && s_Hooks && s_Hooks->getInt != nullptr && s_Hooks->getInt(StoreKey(key).c_str(), value))
        return value;
    // The default is returned instead of value, which a failing hook may already have written to.
    return defaultValue;
}

float PlayerPrefs::GetFloat(const char* key, float defaultValue)
{
    float value = defaultValue;
    if (CheckKey(key, "GetFloat") && s_Hooks && s_Hooks->getFloat != nullptr && s_Hooks->getFloat(StoreKey(key).c_str(), value))
        return value;
    return defaultValue;
}

std::string PlayerPrefs::GetString(const char* key, const char* defaultValue)
{
    std::string value;
    if (CheckKey(key, "GetString") && s_Hooks && s_Hooks->getString != nullptr && s_Hooks->getString(StoreKey(key).c_str(), value))
        return value;
    return defaultValue != nullptr ? std::string(defaultValue) : std::string();
}

bool PlayerPrefs::SetInt(const char* key, int value)
{
    return CheckKey(key, "SetInt") && s_Hooks && s_Hooks->setInt != nullptr && s_Hooks->setInt(StoreKey(key).c_str(), value);
}

bool PlayerPrefs::SetFloat(const char* key, float value)
{
    return CheckKey(key, "SetFloat") && s_Hooks && s_Hooks->setFloat != nullptr && s_Hooks->setFloat(StoreKey(key).c_str(), value);
}

bool PlayerPrefs::SetString(const char* key, const char* value)
{
    if (!CheckKey(key, "SetString"))
        return false;
    if (value == nullptr)
    {
        ORVEL_ERROR("PlayerPrefs.SetString: the value is null");
        return false;
    }
    return s_Hooks && s_Hooks->setString != nullptr && s_Hooks->setString(StoreKey(key).c_str(), value);
}

bool PlayerPrefs::HasKey(const char* key)
{
    return CheckKey(key, "HasKey") && s_Hooks && s_Hooks->hasKey != nullptr && s_Hooks->hasKey(StoreKey(key).c_str());
}

void PlayerPrefs::DeleteKey(const char* key)
{
    if (CheckKey(key, "DeleteKey") && s_Hooks && s_Hooks->deleteKey != nullptr)
        s_Hooks->deleteKey(StoreKey(key).c_str());
}

void PlayerPrefs::DeleteAll()
{
    if (s_Hooks && s_Hooks->deleteAll != nullptr)
        s_Hooks->deleteAll();
}

bool PlayerPrefs::Sync()
{
    // A missing table or entry counts as success here, unlike in the Set calls.
    return !s_Hooks || s_Hooks->sync == nullptr || s_Hooks->sync();
}
