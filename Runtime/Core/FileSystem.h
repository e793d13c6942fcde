#pragma once
// Folders: the base folder that relative paths resolve under, folder listing, creation and
// recursive deletion, the in-use test, and the application's standard folders.
//
// Paths follow the rules of File.h: joined under the base folder when relative, otherwise handed
// to the kernel as they are. There is no confinement to the base folder: a relative path with
// ".." may name a place outside it, as on the command line.
//
// Reports: for listing, deletion and the in-use test a path that does not exist (or runs through a
// file) is an ordinary answer, so it gives false without a message. Creating a folder reports every
// failure, a missing parent included. Every other platform failure (permissions, I/O, too many open
// files...) is reported with the path and the platform's reason.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

// The base folder: empty at start. Safe to call from any thread.
std::string GetBaseFolder();
void SetBaseFolder(std::string_view path);
void ClearBaseFolder();

// A path that starts with "/" is returned as it is; any other (the empty path too) is the base
// folder joined with it. With no base folder a relative path stays relative and the kernel
// resolves it against the working folder.
std::string MakeAbsolutePath(std::string_view path);

// Adds the absolute path of every entry of the folder to entries, skipping "." and ".." and the
// names IsIgnoredFileName rejects. False when the folder cannot be read.
bool ListDirectory(std::string_view path, std::set<std::string>& entries);
// True for the empty name, a name beginning with ".", "cvs" in any letter case, a name ending in
// "~", and a name ending in ".tmp" in any letter case. A null name counts as empty.
bool IsIgnoredFileName(const char* name, size_t length);

// True when the folder exists or was made (permission bits 0755, less the process's mask);
// false when a file (or anything that is not a folder) has the name, or its parent is missing.
bool CreateDirectory(std::string_view path);
// Creates the folder and every missing folder above it; true when the folder exists afterwards.
// False when one of the names on the way is taken by a file.
bool CreateDirectoryRecursive(std::string_view path);
// Deletes the file, or the folder with everything below it; true when it is gone. Symbolic links
// are never followed: a link is removed, never what it points to, even when a folder is swapped
// for a link while the deletion runs, and "link/" removes the link too. Stops at the first entry that cannot be deleted. The empty
// path is refused (it would name the whole base folder).
bool DeleteFileOrDirectory(std::string_view path);
// True when the file, or any file below the folder, cannot be locked exclusively at once (someone
// holds a lock on it) or cannot be opened for reading. Links below a folder are not followed, so a
// link cycle cannot trap the walk. A path that is neither file nor folder is not in use.
bool IsPathInUse(std::string_view path);

// The standard folders, built on the shell's paths (ShellServices.h).
// The application's "Data" folder: the folder SetDataFolderPath named, else the bundle's "Data";
// empty when neither is known.
std::string GetDataFolderPath();
// Names the folder the player loads its data from (a --data folder, or the build's demo data), so
// that scripts' Application.dataPath and the streaming assets name the files actually loaded. An
// empty path goes back to the bundle's "Data". Called by the shell at start-up, before the scripts.
void SetDataFolderPath(const std::string& path);
// The data folder's "Raw" folder; empty when the bundle path is unknown.
std::string GetStreamingAssetsPath();
// The documents folder, created with its parents when missing; empty when the shell gives none or
// it cannot be created.
std::string GetPersistentDataPath();
// The caches folder, the same way.
std::string GetTemporaryCachePath();
