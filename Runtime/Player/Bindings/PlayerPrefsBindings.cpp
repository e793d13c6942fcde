/*
 * Turns the managed arguments of the preference calls into C strings, forwards each call to
 * PlayerPrefs and hands any result back. PrefsKey carries a key across, keeping a null key
 * distinct from an empty one. The functions hold no state of their own; the table binds them to
 * their managed names.
 */
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"

#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// The key's text, or nothing for a null key (PlayerPrefs reports it).
struct PrefsKey
{
    explicit PrefsKey(MonoString* text) : isNull(text == nullptr), value(text != nullptr ? MonoStringToStdString(text) : std::string()) {}
    // The pointer leads into value and dies with this PrefsKey. Callers build the key as a
    // temporary inside the call's arguments, where it lives until PlayerPrefs has returned;
    // keeping Get() in a variable first would leave it dangling.
    const char* Get() const { return isNull ? nullptr : value.c_str(); }
    bool isNull;
    std::string value;
};

MonoBoolean PlayerPrefs_TrySetInt(MonoString* key, int value) { return PlayerPrefs::SetInt(PrefsKey(key).Get(), value); }

MonoBoolean PlayerPrefs_TrySetFloat(MonoString* key, float value) { return PlayerPrefs::SetFloat(PrefsKey(key).Get(), value); }

MonoBoolean PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    // A null value is stored as "", just like an empty one. Unlike a null key, it is not passed on
    // as null.
    const std::string text = value != nullptr ? MonoStringToStdString(value) : std::string();
    return PlayerPrefs::SetString(PrefsKey(key).Get(), text.c_str());
}

int PlayerPrefs_GetInt(MonoString* key, int defaultValue) { return PlayerPrefs::GetInt(PrefsKey(key).Get(), defaultValue); }

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue) { return PlayerPrefs::GetFloat(PrefsKey(key).Get(), defaultValue); }

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    // Named so that its characters outlive the lookup, which may hand them back as the result.
    const std::string fallback = defaultValue != nullptr ? MonoStringToStdString(defaultValue) : std::string();
    return ScriptingStringNew(PlayerPrefs::GetString(PrefsKey(key).Get(), fallback.c_str()));
}

MonoBoolean PlayerPrefs_HasKey(MonoString* key) { return PlayerPrefs::HasKey(PrefsKey(key).Get()); }

void PlayerPrefs_DeleteKey(MonoString* key) { PlayerPrefs::DeleteKey(PrefsKey(key).Get()); }

void PlayerPrefs_DeleteAll() { PlayerPrefs::DeleteAll(); }

void PlayerPrefs_Save() { PlayerPrefs::Sync(); }

template <class Function> const void* PrefsEntry(Function* function) { return reinterpret_cast<const void*>(function); }

// Each name must match the managed declaration letter for letter, the doubled "Set" of
// TrySetSetString included.
const ScriptingInternalCall kPlayerPrefsInternalCalls[] = {
    {"OrvelEngine.PlayerPrefs::TrySetInt", PrefsEntry(&PlayerPrefs_TrySetInt)},
    {"OrvelEngine.PlayerPrefs::TrySetFloat", PrefsEntry(&PlayerPrefs_TrySetFloat)},
    {"OrvelEngine.PlayerPrefs::TrySetSetString", PrefsEntry(&PlayerPrefs_TrySetSetString)},
    {"OrvelEngine.PlayerPrefs::GetInt", PrefsEntry(&PlayerPrefs_GetInt)},
    {"OrvelEngine.PlayerPrefs::GetFloat", PrefsEntry(&PlayerPrefs_GetFloat)},
    {"OrvelEngine.PlayerPrefs::GetString", PrefsEntry(&PlayerPrefs_GetString)},
    {"OrvelEngine.PlayerPrefs::HasKey", PrefsEntry(&PlayerPrefs_HasKey)},
    {"OrvelEngine.PlayerPrefs::DeleteKey", PrefsEntry(&PlayerPrefs_DeleteKey)},
    {"OrvelEngine.PlayerPrefs::DeleteAll", PrefsEntry(&PlayerPrefs_DeleteAll)},
    {"OrvelEngine.PlayerPrefs::Save", PrefsEntry(&PlayerPrefs_Save)},
};
} // namespace

ScriptingInternalCallTable GetPlayerPrefsInternalCalls()
{
    return {kPlayerPrefsInternalCalls, static_cast<int>(sizeof(kPlayerPrefsInternalCalls) / sizeof(kPlayerPrefsInternalCalls[0]))};
}
