#include "Runtime/Core/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystemInternal.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"

namespace
{
struct BaseFolderState
{
    Mutex mutex;
    std::string path;
};

// Never destroyed: the runtime's clean-up clears the base folder at process exit, possibly after
// the destructors of function statics have run.
BaseFolderState& GetBaseFolderState()
{
    static BaseFolderState* s_State = new BaseFolderState();
    return *s_State;
}

// "Not there" answers: the path, or a folder on the way to it, does not exist.
bool IsMissingError(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char* text, const char* lowerCase, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (FoldAsciiCase(text[i]) != lowerCase[i])
            return false;
    }
    return true;
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// mkdir of one folder whose parent exists. A folder made meanwhile by someone else counts as made.
bool MakeOneFolder(const std::string& absolute)
{
    if (mkdir(absolute.c_str(), 0755) == 0)
        return true;
    const int error = errno;
    struct stat info;
    if (error == EEXIST && stat(absolute.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            return true;
        ORVEL_ERROR("Could not create folder %s: something that is not a folder has that name", absolute.c_str());
        return false;
    }
    ReportPlatformFailure("Could not create folder", absolute, error);
    return false;
}

// Deletes everything in the open folder folderFd (which this call takes over and closes). Every
// step names its entry relative to the folder's descriptor and never follows a link, so a folder
// replaced by a link to elsewhere midway is unlinked, not entered.
bool DeleteFolderContents(int folderFd, const std::string& folderPath)
{
    DIR* folder = fdopendir(folderFd);
    if (folder == nullptr)
    {
        ReportPlatformFailure("Could not read folder", folderPath, errno);
        close(folderFd);
        return false;
    }

    // Names are collected before anything is removed: removing entries while reading the folder
    // leaves it open whether the reading sees the rest.
    std::vector<std::string> names;
    for (;;)
    {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr)
            break;
        if (!IsDotOrDotDot(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    if (errno != 0)
    {
        ReportPlatformFailure("Could not read folder", folderPath, errno);
        closedir(folder);
        return false;
    }

    const int fd = dirfd(folder);
    bool ok = true;
    for (const std::string& name : names)
    {
        const std::string entryPath = JoinPath(folderPath, name);
        struct stat info;
        if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue; // gone already
            ReportPlatformFailure("Could not examine", entryPath, errno);
            ok = false;
            break;
        }
        int flags = 0;
        if (S_ISDIR(info.st_mode))
        {
            const int childFd = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0)
            {
                if (!DeleteFolderContents(childFd, entryPath))
                {
                    ok = false;
                    break;
                }
                flags = AT_REMOVEDIR;
            }
            else if (errno == ENOENT)
            {
                continue;
            }
            else if (errno != ELOOP && errno != ENOTDIR)
            {
                ReportPlatformFailure("Could not open folder", entryPath, errno);
                ok = false;
                break;
            }
            // ELOOP or ENOTDIR: swapped for a link or a file since it was examined; unlink that.
        }
        if (unlinkat(fd, name.c_str(), flags) != 0 && errno != ENOENT)
        {
            ReportPlatformFailure("Could not delete", entryPath, errno);
            ok = false;
            break;
        }
    }
    closedir(folder);
    return ok;
}

// Whether someone holds a lock on the regular file at absolute (or it cannot be opened).
bool FileInUse(const std::string& absolute)
{
    File file;
    if (!file.Open(absolute, kReadPermission))
        return true;
    int result;
    do
        result = flock(file.GetDescriptor(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        if (errno != EWOULDBLOCK)
            ReportPlatformFailure("Could not test the lock of", absolute, errno);
        return true;
    }
    flock(file.GetDescriptor(), LOCK_UN);
    return false;
}

bool FolderInUse(const std::string& absolute)
{
    std::set<std::string> entries;
    if (!ListDirectory(absolute, entries))
        return DirectoryExists(absolute); // unreadable counts as in use; vanished is not in use
    for (const std::string& entry : entries)
    {
        struct stat info;
        if (lstat(entry.c_str(), &info) != 0)
            continue; // vanished since the listing
        if (S_ISDIR(info.st_mode) ? FolderInUse(entry) : S_ISREG(info.st_mode) && FileInUse(entry))
            return true;
    }
    return false;
}

// A shell folder, created with its parents; empty when there is none or it cannot be made.
std::string EnsureFolder(const std::string& path)
{
    if (path.empty() || !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}
} // namespace

bool ResolvePlatformPath(std::string_view path, std::string& absolute, const char* operation)
{
    if (path.find('\0') != std::string_view::npos)
    {
        ORVEL_ERROR("%s: the path holds a zero byte and is refused: %.*s\\0...", operation,
                    static_cast<int>(path.find('\0')), path.data());
        absolute.clear();
        return false;
    }
    absolute = MakeAbsolutePath(path);
    return true;
}

void ReportPlatformFailure(const char* what, const std::string& path, int error)
{
    ORVEL_ERROR("%s %s: %s", what, path.c_str(), strerror(error));
}

std::string GetBaseFolder()
{
    BaseFolderState& state = GetBaseFolderState();
    Mutex::AutoLock lock(state.mutex);
    return state.path;
}

void SetBaseFolder(std::string_view path)
{
    BaseFolderState& state = GetBaseFolderState();
    Mutex::AutoLock lock(state.mutex);
    state.path.assign(path);
}

void ClearBaseFolder()
{
    BaseFolderState& state = GetBaseFolderState();
    Mutex::AutoLock lock(state.mutex);
    state.path = std::string(); // releases the storage too
}

std::string MakeAbsolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    BaseFolderState& state = GetBaseFolderState();
    Mutex::AutoLock lock(state.mutex);
    return JoinPath(state.path, path);
}

bool IsIgnoredFileName(const char* name, size_t length)
{
    if (name == nullptr || length == 0)
        return true;
    if (name[0] == '.' || name[length - 1] == '~')
        return true;
    if (length == 3 && EqualsIgnoringCase(name, "cvs", 3))
        return true;
    return length >= 4 && EqualsIgnoringCase(name + length - 4, ".tmp", 4);
}

bool ListDirectory(std::string_view path, std::set<std::string>& entries)
{
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Listing a folder"))
        return false;
    DIR* folder = opendir(absolute.c_str());
    if (folder == nullptr)
    {
        if (!IsMissingError(errno))
            ReportPlatformFailure("Could not list folder", absolute, errno);
        return false;
    }
    for (;;)
    {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr)
            break;
        const size_t length = strlen(entry->d_name);
        if (IsDotOrDotDot(entry->d_name) || IsIgnoredFileName(entry->d_name, length))
            continue;
        entries.insert(JoinPath(absolute, std::string_view(entry->d_name, length)));
    }
    const int error = errno;
    closedir(folder);
    if (error != 0)
    {
        ReportPlatformFailure("Could not list folder", absolute, error);
        return false;
    }
    return true;
}

bool CreateDirectory(std::string_view path)
{
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Creating a folder"))
        return false;
    return MakeOneFolder(absolute);
}

bool CreateDirectoryRecursive(std::string_view path)
{
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Creating a folder"))
        return false;
    if (absolute.empty())
    {
        ORVEL_ERROR("Could not create a folder: the path is empty and there is no base folder");
        return false;
    }

    // Each prefix up to a "/" in turn, then the whole path: existing folders are passed, missing
    // ones made, and a prefix taken by a file ends the walk. Empty components ("//", a trailing "/")
    // add no prefix of their own.
    size_t start = 0;
    for (;;)
    {
        const size_t slash = absolute.find('/', start);
        const bool last = slash == std::string::npos;
        const std::string prefix = last ? absolute : absolute.substr(0, slash);
        start = last ? absolute.size() : slash + 1;
        if (!prefix.empty() && prefix.back() != '/')
        {
            struct stat info;
            if (stat(prefix.c_str(), &info) == 0)
            {
                if (!S_ISDIR(info.st_mode))
                {
                    ORVEL_ERROR("Could not create folder %s: %s is not a folder", absolute.c_str(), prefix.c_str());
                    return false;
                }
            }
            else if (errno != ENOENT)
            {
                ReportPlatformFailure("Could not create folder", prefix, errno);
                return false;
            }
            else if (!MakeOneFolder(prefix))
            {
                return false;
            }
        }
        if (last)
            return true;
    }
}

bool DeleteFileOrDirectory(std::string_view path)
{
    if (path.empty())
    {
        ORVEL_ERROR("Refusing to delete the empty path: it would name the whole base folder");
        return false;
    }
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Deleting"))
        return false;
    // A trailing "/" makes the kernel resolve a link to its target: "link/" would delete what the
    // link points at. The path is taken without it, so a link is always removed itself.
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();

    struct stat info;
    if (lstat(absolute.c_str(), &info) != 0)
    {
        if (!IsMissingError(errno))
            ReportPlatformFailure("Could not examine", absolute, errno);
        return false;
    }
    if (S_ISDIR(info.st_mode))
    {
        const int fd = open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
        {
            if (!DeleteFolderContents(fd, absolute))
                return false;
            if (rmdir(absolute.c_str()) == 0 || errno == ENOENT)
                return true;
            ReportPlatformFailure("Could not delete folder", absolute, errno);
            return false;
        }
        if (errno == ENOENT)
            return true;
        if (errno != ELOOP && errno != ENOTDIR)
        {
            ReportPlatformFailure("Could not open folder", absolute, errno);
            return false;
        }
        // Swapped for a link or a file since it was examined: unlink that below.
    }
    if (unlink(absolute.c_str()) == 0 || errno == ENOENT)
        return true;
    ReportPlatformFailure("Could not delete", absolute, errno);
    return false;
}

bool IsPathInUse(std::string_view path)
{
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Testing whether a path is in use"))
        return false;
    struct stat info;
    if (stat(absolute.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return FolderInUse(absolute);
    return S_ISREG(info.st_mode) && FileInUse(absolute);
}

namespace
{
std::string& DataFolderOverride()
{
    static std::string path;
    return path;
}
}  // namespace

void SetDataFolderPath(const std::string& path)
{
    DataFolderOverride() = path;
}

std::string GetDataFolderPath()
{
    if (!DataFolderOverride().empty())
        return DataFolderOverride();
    // Without a bundle path, "Data" alone would quietly name a folder under the base folder.
    const std::string bundle = GetApplicationBundlePath();
    return bundle.empty() ? std::string() : JoinPath(bundle, "Data");
}

std::string GetStreamingAssetsPath()
{
    const std::string data = GetDataFolderPath();
    return data.empty() ? std::string() : JoinPath(data, "Raw");
}

std::string GetPersistentDataPath()
{
    return EnsureFolder(GetDocumentsPath());
}

std::string GetTemporaryCachePath()
{
    return EnsureFolder(GetCachesPath());
}
