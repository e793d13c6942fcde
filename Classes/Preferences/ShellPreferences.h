#pragma once
// The shell's preference store and user folders, the least the player needs of them:
// - the preferences live in one property-list file (Platform/Foundation/PropertyList.h, over
//   libplist; one dictionary, written in the XML form), "preferences.plist" in the
//   user's config folder for the application ($XDG_CONFIG_HOME/orvel, else ~/.config/orvel), read
//   once at start and written back by Sync (and at stop) when something changed;
// - the documents folder is $XDG_DATA_HOME/orvel, else ~/.local/share/orvel.
// An XDG variable counts only when it holds an absolute path; without one and without an absolute
// HOME the folder is empty, and the preferences are kept in memory only.
//
// StartShellPreferences puts the store behind the player's preference hooks (PlayerPrefs.h) and
// behind the core's shell table (the documents and library folders and the text preferences), so
// both reach one store. The store locks itself: the core's preference calls may come from any
// thread.

#include <string>
#include <string_view>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/Mutex.h"

class PreferenceStore
{
public:
    // path empty: a store in memory only.
    explicit PreferenceStore(std::string path);

    const std::string& GetPath() const { return m_Path; }

    // Reads the file (opened without blocking; only a regular file, or a link to one, is read). A
    // missing file is an empty store. A file that does not parse is reported, kept beside as
    // "<path>.damaged" (so that nothing of it is lost to the next write), and the store starts
    // empty. What cannot be read at all (a FIFO, a folder, a file without read permission) is
    // reported and never written over: the store starts empty and stays in memory only.
    void Load();
    // Writes the file when the store changed since it was read or written, through an
    // AtomicFileWriter: a temporary file beside it renamed over it, so a crash mid-write leaves the
    // old file whole and a link at the name is replaced, not written through. The folder is made
    // when missing. False (reported) when the write fails; the store stays changed.
    bool Save();

    // False when the key holds no value of the type (an integer beyond 32 bits is none). A boolean
    // of the file reads as the integer 1 or 0. A text holding a zero byte is stored as data (the
    // XML form holds no zero byte in a text) and reads back as the same text. Values of the other
    // kinds (arrays, dictionaries, dates) are kept as they are and written back.
    bool GetInt(std::string_view key, int& outValue) const;
    bool GetFloat(std::string_view key, float& outValue) const;
    bool GetString(std::string_view key, std::string& outValue) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    // The value under the key of any kind (arrays and dictionaries too); none when missing.
    PropertyList GetValue(std::string_view key) const;
    void SetValue(std::string_view key, PropertyList value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

private:
    void Store(std::string_view key, PropertyList value);

    std::string m_Path;
    mutable Mutex m_Mutex;
    PropertyList::Dictionary m_Values;
    bool m_Changed = false;
    bool m_MemoryOnly = false; // the file at the path could not be read: never written over
};

// The folders as described above ("" when there is none).
std::string GetShellConfigFolder();
std::string GetShellDocumentsFolder();
// <config folder>/preferences.plist, "" without a config folder.
std::string GetShellPreferencesPath();

// Makes the store on GetShellPreferencesPath, reads it and installs it behind the player's
// preference hooks and the core's shell table. A second call keeps the running store.
void StartShellPreferences();
// Writes the store (SyncShellPreferences), then removes it from both tables.
void StopShellPreferences();
// Writes the running store; true when there is none or nothing to write.
bool SyncShellPreferences();
// The running store, null outside Start/Stop.
PreferenceStore* GetShellPreferenceStore();
