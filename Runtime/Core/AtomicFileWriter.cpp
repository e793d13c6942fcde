#include "Runtime/Core/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/FileSystemInternal.h"
#include "Runtime/Core/FormatString.h"

#include <vector>

namespace
{
// The folder part of an absolute path, with its trailing separator ("/a/b/" for "/a/b/c").
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The process's file-creation mask, read without changing it (umask() can only be read by setting
// it, which would race with other threads creating files). Read once: the shell sets none.
mode_t ProcessFileMask()
{
    static const mode_t mask = [] {
        mode_t value = 022;
        if (FILE* status = std::fopen("/proc/self/status", "r"))
        {
            char line[128];
            while (std::fgets(line, sizeof(line), status) != nullptr)
            {
                unsigned octal = 0;
                if (std::sscanf(line, "Umask: %o", &octal) == 1)
                {
                    value = static_cast<mode_t>(octal & 0777);
                    break;
                }
            }
            std::fclose(status);
        }
        return value;
    }();
    return mask;
}

// The temporary names of a final name: "." + name + ".tmp-" and the six letters or digits that
// mkstemp puts in place of "XXXXXX".
constexpr const char kTemporaryInfix[] = ".tmp-";
constexpr size_t kTemporaryUniqueLength = 6;

bool IsTemporaryNameOf(const char* entry, const std::string& name)
{
    const size_t length = std::strlen(entry);
    const size_t prefix = 1 + name.size() + sizeof(kTemporaryInfix) - 1;
    if (length != prefix + kTemporaryUniqueLength || entry[0] != '.' ||
        std::strncmp(entry + 1, name.data(), name.size()) != 0 ||
        std::strncmp(entry + 1 + name.size(), kTemporaryInfix, sizeof(kTemporaryInfix) - 1) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i)
    {
        const char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Takes the lock that marks a temporary file as being written; false when another open file
// holds it.
bool TryLock(int descriptor)
{
    int result;
    do
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Removes the temporary files of name in folder that no writer holds: what a write that was
// killed left behind. A live writer holds the lock on its temporary file from its creation to its
// rename, so a file whose lock can be taken is no one's. Only regular files are touched, reached
// without following a link, and the name is unlinked only while it is still the file that was
// locked.
void RemoveStaleTemporaryFiles(const std::string& folder, const std::string& name)
{
    const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    // The listing takes a descriptor of its own; folderFd stays for the opens and unlinks.
    const int listFd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (listing == nullptr)
    {
        if (listFd >= 0)
            close(listFd);
        close(folderFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing))
        if (IsTemporaryNameOf(entry->d_name, name))
            stale.emplace_back(entry->d_name);
    closedir(listing);
    for (const std::string& entry : stale)
    {
        const int fd = openat(folderFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && TryLock(fd) &&
            fstatat(folderFd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            unlinkat(folderFd, entry.c_str(), 0);
        close(fd);
    }
    close(folderFd);
}
} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    Abandon();
}

bool AtomicFileWriter::Fail(const char* what, const std::string& path, int error)
{
    m_Error = FormatString("%s %s: %s", what, path.c_str(), std::strerror(error));
    Abandon();
    return false;
}

bool AtomicFileWriter::Begin(std::string_view path)
{
    Abandon();
    m_Error.clear();
    if (!ResolvePlatformPath(path, m_FinalPath, "Writing a file"))
    {
        m_Error = "cannot write a path holding a zero byte";
        return false;
    }
    if (m_FinalPath.empty() || m_FinalPath.back() == '/')
        return Fail("cannot write", m_FinalPath, EISDIR);
    // A folder (or a link to one) at the final name would take the rename only when empty, and
    // would then be lost: refuse it before writing anything.
    struct stat info;
    if (lstat(m_FinalPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return Fail("cannot write", m_FinalPath, EISDIR);

    const std::string folder = FolderOf(m_FinalPath);
    const std::string name = m_FinalPath.substr(folder.size());
    RemoveStaleTemporaryFiles(folder, name);
    // mkstemp opens with O_CREAT | O_EXCL, which never follows a link at the name it makes. The
    // file is locked while it is written (see RemoveStaleTemporaryFiles); should another writer's
    // clean-up have taken the fresh file between its creation and the lock, it is made again.
    for (int attempt = 0;; ++attempt)
    {
        std::string pattern = folder + "." + name + kTemporaryInfix + std::string(kTemporaryUniqueLength, 'X');
        const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0)
            return Fail("cannot write", m_FinalPath, errno);
        struct stat opened;
        struct stat named;
        if (TryLock(descriptor) && fstat(descriptor, &opened) == 0 && lstat(pattern.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        {
            m_Descriptor = descriptor;
            m_TemporaryPath = pattern;
            break;
        }
        close(descriptor);
        if (attempt == 3)
            return Fail("cannot write", m_FinalPath, EAGAIN);
    }
    // mkstemp makes the file private (0600); a written file gets the usual mode under the umask.
    fchmod(m_Descriptor, 0666 & ~ProcessFileMask());
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    if (m_Descriptor < 0)
    {
        if (m_Error.empty())
            m_Error = "cannot write: no file was begun";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(m_Descriptor, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail("cannot write", m_FinalPath, errno);
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (m_Descriptor < 0)
    {
        if (m_Error.empty())
            m_Error = "cannot write: no file was begun";
        return false;
    }
    if (fsync(m_Descriptor) != 0 && errno != EINVAL)
        return Fail("cannot write", m_FinalPath, errno);
    // Renamed while still open, so that the lock holds until the temporary name is gone: once
    // closed, another writer's clean-up would take the file for a killed write's.
    if (rename(m_TemporaryPath.c_str(), m_FinalPath.c_str()) != 0)
        return Fail("cannot write", m_FinalPath, errno);
    m_TemporaryPath.clear();
    // The bytes are on disk (fsync) and in place; a failure of the close has nothing left to lose.
    close(m_Descriptor);
    m_Descriptor = -1;
    return true;
}

void AtomicFileWriter::Abandon()
{
    // Unlinked while still locked, as Commit renames.
    if (!m_TemporaryPath.empty())
    {
        unlink(m_TemporaryPath.c_str());
        m_TemporaryPath.clear();
    }
    if (m_Descriptor >= 0)
    {
        close(m_Descriptor);
        m_Descriptor = -1;
    }
}

bool WriteFileAtomically(std::string_view path, const void* data, size_t size, std::string* error)
{
    AtomicFileWriter writer;
    const bool written = writer.Begin(path) && writer.Write(data, size) && writer.Commit();
    if (!written && error != nullptr)
        *error = writer.GetError();
    return written;
}
