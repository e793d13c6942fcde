#include "Runtime/Core/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/FileSystemInternal.h"
#include "Runtime/Core/FormatString.h"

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
    // mkstemp opens with O_CREAT | O_EXCL, which never follows a link at the name it makes.
    std::string pattern = folder + "." + name + ".tmp-XXXXXX";
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return Fail("cannot write", m_FinalPath, errno);
    m_Descriptor = descriptor;
    m_TemporaryPath = pattern;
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
    const int descriptor = m_Descriptor;
    m_Descriptor = -1;
    if (close(descriptor) != 0)
    {
        const int error = errno;
        return Fail("cannot write", m_FinalPath, error);
    }
    if (rename(m_TemporaryPath.c_str(), m_FinalPath.c_str()) != 0)
        return Fail("cannot write", m_FinalPath, errno);
    m_TemporaryPath.clear();
    return true;
}

void AtomicFileWriter::Abandon()
{
    if (m_Descriptor >= 0)
    {
        close(m_Descriptor);
        m_Descriptor = -1;
    }
    if (!m_TemporaryPath.empty())
    {
        unlink(m_TemporaryPath.c_str());
        m_TemporaryPath.clear();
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
