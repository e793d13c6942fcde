/*
 * Keeps one process-wide preference store and leads two callback tables to it, the player's hooks
 * and the core's shell services. Starting finds the folder from the environment, loads the file
 * into a map and then installs the tables. Setters change the map and raise a changed flag, and a
 * later sync or the stop turns that flag into a write. The store's mutex guards the map and its
 * flags but not the global pointer, so starting and stopping must not overlap calls through the
 * tables.
 */
#include "Classes/Preferences/ShellPreferences.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
constexpr const char kApplicationFolderName[] = "orvel";
constexpr const char kPreferencesFileName[] = "preferences.plist";
// A preference file is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxPreferencesFileSize = 16 * 1024 * 1024;

// Null while the shell preferences are not running. The hooks test it first and then answer as if
// nothing were stored.
std::unique_ptr<PreferenceStore> s_Store;

// Joins the application's folder to the first absolute base. With XDG_CONFIG_HOME=/x the result is
// /x/orvel; with it unset and HOME=/home/u, homeRelative ".config" gives /home/u/.config/orvel.
std::string UserFolder(const char* variable, const char* homeRelative)
{
    const char* base = std::getenv(variable);
    // Looking at the first character covers the empty variable too, as that is its terminator, so
    // unset, empty and relative values fall through to HOME alike.
    if (base != nullptr && base[0] == '/')
        return JoinPath(base, kApplicationFolderName);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return JoinPath(JoinPath(home, homeRelative), kApplicationFolderName);
    return std::string();
}

// --- The player's preference hooks ---
bool HookGetInt(const char* key, int& out) { return s_Store != nullptr && s_Store->GetInt(key, out); }
bool HookGetFloat(const char* key, float& out) { return s_Store != nullptr && s_Store->GetFloat(key, out); }
bool HookGetString(const char* key, std::string& out) { return s_Store != nullptr && s_Store->GetString(key, out); }
// The setters return false without a store, so the caller learns that the value was not taken;
// true means held in memory, not yet on disk.
bool HookSetInt(const char* key, int value)
{
    if (s_Store == nullptr)
        return false;
    s_Store->SetInt(key, value);
    return true;
}
bool HookSetFloat(const char* key, float value)
{
    if (s_Store == nullptr)
        return false;
    s_Store->SetFloat(key, value);
    return true;
}
bool HookSetString(const char* key, const char* value)
{
    if (s_Store == nullptr)
        return false;
    s_Store->SetString(key, value);
    return true;
}
bool HookHasKey(const char* key) { return s_Store != nullptr && s_Store->HasKey(key); }
void HookDeleteKey(const char* key)
{
    if (s_Store != nullptr)
        s_Store->DeleteKey(key);
}
void HookDeleteAll()
{
    if (s_Store != nullptr)
        s_Store->DeleteAll();
}

// --- The core's shell table ---
std::string ShellGetPreferenceString(const char* key, const char* defaultValue)
{
    std::string value;
    // defaultValue must not be null: a string is built from it when there is no store or the key
    // holds no text.
    return s_Store != nullptr && s_Store->GetString(key, value) ? value : std::string(defaultValue);
}
bool ShellSetPreferenceString(const char* key, const char* value) { return HookSetString(key, value); }
} // namespace

PreferenceStore::PreferenceStore(std::string path) : m_Path(std::move(path)) {}

void PreferenceStore::Load()
{
    // Held through the file read as well, so other threads see the store before or after a load,
    // not half filled.
    Mutex::AutoLock lock(m_Mutex);
    // All state is reset before any early return, so a load also drops changes that were not saved
    // and lifts an earlier memory-only state.
    m_Values.clear();
    m_Changed = false;
    m_MemoryOnly = false;
    if (m_Path.empty())
        return;
    std::string text;
    std::string error;
    // From here an empty error means "go on" and a filled one means "damaged", which is why the
    // successful read clears it. A file that is too large joins the damaged branch and is moved
    // aside, while an unreadable one returns at once and stays where it is.
    switch (ReadRegularFile(m_Path, kMaxPreferencesFileSize, text, &error))
    {
    case RegularFileReadStatus::kRead: error.clear(); break;
    case RegularFileReadStatus::kMissing: return; // no preferences stored yet
    case RegularFileReadStatus::kTooLarge: error = "the file is larger than a preference file can be"; break;
    case RegularFileReadStatus::kNotRegular:
    case RegularFileReadStatus::kFailed:
        // Something the store cannot read is not replaced by a write either: what is there may be
        // the user's, and a FIFO or a folder at the name is no file to keep preferences in.
        m_MemoryOnly = true;
        ORVEL_ERROR("The preferences file \"%s\" cannot be read (%s); the player starts with no preferences and keeps "
                    "them in memory only",
                    m_Path.c_str(), error.c_str());
        return;
    }
    if (error.empty())
    {
        // The entries are moved into the store only after both checks pass, so a refused text
        // leaves the map empty.
        PropertyList root;
        const PropertyListReadResult result = ReadPropertyList(text, root);
        if (!result.ok)
            error = result.error;
        else if (!root.IsDictionary())
            error = "the property list holds no dictionary";
        else
            m_Values = std::move(root.Entries());
    }
    if (error.empty())
        return;
    const std::string damaged = m_Path + ".damaged";
    // Only the latest damaged file is kept: an earlier one under the same name makes way for it.
    std::remove(damaged.c_str());
    const bool kept = std::rename(m_Path.c_str(), damaged.c_str()) == 0;
    // Stays empty when the rename failed, so the report does not promise a copy that is not there.
    const std::string keptNote = kept ? " and keeps the damaged file as \"" + damaged + "\"" : std::string();
    ORVEL_ERROR("The preferences file \"%s\" is damaged (%s); the player starts with no preferences%s", m_Path.c_str(),
                error.c_str(), keptNote.c_str());
    m_Values.clear();
}

bool PreferenceStore::Save()
{
    Mutex::AutoLock lock(m_Mutex);
    // Having nothing to write counts as success, and so does a store that lives in memory only. An
    // unchanged store therefore creates neither the folder nor the file.
    if (!m_Changed || m_Path.empty() || m_MemoryOnly)
        return true;
    // Nothing is checked here: if the folder cannot be made, the write below fails and reports it.
    CreateDirectoryRecursive(ParentDirectory(m_Path));
    const std::string text = WritePropertyListDictionary(m_Values);
    std::string error;
    if (!WriteFileAtomically(m_Path, text.data(), text.size(), &error))
    {
        ORVEL_ERROR("The preferences could not be written to \"%s\" (%s); they are kept in memory and written at the "
                    "next sync",
                    m_Path.c_str(), error.c_str());
        return false;
    }
    // Cleared only after a successful write, so a failed one is tried again at the next sync even
    // if no setter runs in between.
    m_Changed = false;
    return true;
}

bool PreferenceStore::GetInt(std::string_view key, int& outValue) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    if (found == m_Values.end())
        return false;
    const PropertyList& value = found->second;
    // Reals and texts are not converted, so a key that holds 2.5 or "7" reads as missing here.
    // outValue is left alone on each false return, which lets callers keep their default in it.
    if (value.GetType() != PropertyList::kInteger && value.GetType() != PropertyList::kBoolean)
        return false;
    const int64_t integer = value.AsInteger();
    // Without this check the cast would change the number: 2147483648 in the file would come out
    // as -2147483648 on the usual platforms.
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max())
        return false;
    outValue = static_cast<int>(integer);
    return true;
}

bool PreferenceStore::GetFloat(std::string_view key, float& outValue) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    // An integer is not widened: a key set to 5 with SetInt gives false here.
    if (found == m_Values.end() || found->second.GetType() != PropertyList::kReal)
        return false;
    outValue = static_cast<float>(found->second.AsReal());
    return true;
}

bool PreferenceStore::GetString(std::string_view key, std::string& outValue) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    if (found == m_Values.end())
        return false;
    // Data is accepted because SetString stores texts with a zero byte that way; the bytes are
    // taken over unchanged.
    if (found->second.GetType() == PropertyList::kString)
        outValue = found->second.AsString();
    else if (found->second.GetType() == PropertyList::kData)
        outValue.assign(found->second.AsData().begin(), found->second.AsData().end());
    else
        return false;
    return true;
}

// All setting ends here, so this is the one place that decides whether a set counts as a change.
// Setting an equal value again leaves the flag as it is and causes no write.
void PreferenceStore::Store(std::string_view key, PropertyList value)
{
    Mutex::AutoLock lock(m_Mutex);
    // One look-up: an entry that holds the value already changes nothing.
    auto found = m_Values.lower_bound(key);
    // lower_bound gives the first key not less than the wanted one: either the entry itself or the
    // place to insert before. For "b" among "a" and "c" it gives "c", which then serves as the
    // insertion hint.
    if (found != m_Values.end() && found->first == key)
    {
        if (found->second == value)
            return;
        found->second = std::move(value);
    }
    else
    {
        m_Values.emplace_hint(found, std::string(key), std::move(value));
    }
    m_Changed = true;
}

void PreferenceStore::SetInt(std::string_view key, int value) { Store(key, PropertyList::Integer(value)); }
void PreferenceStore::SetFloat(std::string_view key, float value) { Store(key, PropertyList::Real(value)); }
void PreferenceStore::SetString(std::string_view key, std::string_view value)
{
    // "ab" is stored as a text, while the three bytes 'a', 0, 'b' become data of length 3. The
    // view carries its length, so the zero byte does not cut the value short.
    if (value.find('\0') != std::string_view::npos)
        Store(key, PropertyList::Data(std::vector<uint8_t>(value.begin(), value.end())));
    else
        Store(key, PropertyList::String(std::string(value)));
}

bool PreferenceStore::HasKey(std::string_view key) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Values.find(key) != m_Values.end();
}

PropertyList PreferenceStore::GetValue(std::string_view key) const
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    // Returned by value, since a reference into the map could be invalidated by another thread
    // once the lock is released.
    return found != m_Values.end() ? found->second : PropertyList();
}

// A value of no kind means absence, so setting it removes the key. No lock is taken here because
// DeleteKey and Store each take their own.
void PreferenceStore::SetValue(std::string_view key, PropertyList value)
{
    if (value.IsNone())
        DeleteKey(key);
    else
        Store(key, std::move(value));
}

void PreferenceStore::DeleteKey(std::string_view key)
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    // Deleting a missing key is no change and must not cause a write.
    if (found == m_Values.end())
        return;
    m_Values.erase(found);
    m_Changed = true;
}

void PreferenceStore::DeleteAll()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Values.empty())
        return;
    m_Values.clear();
    m_Changed = true;
}

std::string GetShellConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetShellDocumentsFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetShellPreferencesPath()
{
    const std::string folder = GetShellConfigFolder();
    return folder.empty() ? std::string() : JoinPath(folder, kPreferencesFileName);
}

void StartShellPreferences()
{
    if (s_Store != nullptr)
        return;
    const std::string path = GetShellPreferencesPath();
    if (path.empty())
        ORVEL_ERROR(
            "The user's config folder is unknown (no absolute XDG_CONFIG_HOME or HOME): preferences are kept in memory only");
    // Loaded before the tables are installed, so the first call through a hook already finds the
    // stored values.
    s_Store = std::make_unique<PreferenceStore>(path);
    s_Store->Load();

    PlayerPrefsHooks hooks;
    hooks.getInt = &HookGetInt;
    hooks.getFloat = &HookGetFloat;
    hooks.getString = &HookGetString;
    hooks.setInt = &HookSetInt;
    hooks.setFloat = &HookSetFloat;
    hooks.setString = &HookSetString;
    hooks.hasKey = &HookHasKey;
    hooks.deleteKey = &HookDeleteKey;
    hooks.deleteAll = &HookDeleteAll;
    hooks.sync = &SyncShellPreferences;
    SetPlayerPrefsHooks(&hooks);

    ShellServices services;
    services.getDocumentsPath = &GetShellDocumentsFolder;
    services.getLibraryPath = &GetShellConfigFolder;
    services.getPreferenceString = &ShellGetPreferenceString;
    services.setPreferenceString = &ShellSetPreferenceString;
    SetShellServices(services);
}

// The order matters: the sync needs the store, and both tables must be emptied before the store is
// destroyed, or a later call could still be led here. A second stop does nothing.
void StopShellPreferences()
{
    if (s_Store == nullptr)
        return;
    SyncShellPreferences();
    SetPlayerPrefsHooks(nullptr);
    SetShellServices(ShellServices());
    s_Store.reset();
}

bool SyncShellPreferences() { return s_Store == nullptr || s_Store->Save(); }

// The pointer is borrowed: the store stays owned here and the pointer dangles after
// StopShellPreferences.
PreferenceStore* GetShellPreferenceStore() { return s_Store.get(); }
