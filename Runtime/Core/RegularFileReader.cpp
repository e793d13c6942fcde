#include "Runtime/Core/RegularFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* DescribeFileKind(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "no regular file";
}

namespace
{
RegularFileReadStatus Fail(RegularFileReadStatus status, std::string* outError, std::string text)
{
    if (outError != nullptr)
        *outError = std::move(text);
    return status;
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

int OpenRegularFile(const std::string& path, int accessMode, RegularFileReadStatus& outStatus, std::string* outError)
{
    const std::string quoted = "'" + path + "'";
    if (path.empty() || path.find('\0') != std::string::npos)
    {
        outStatus = Fail(RegularFileReadStatus::kMissing, outError, quoted + " is no file name");
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and a device's
    // open may wait for the device. The kind is checked on the descriptor, so nothing can swap
    // the file between a check and the open.
    int fd;
    do
        fd = open(path.c_str(), (accessMode & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            outStatus = Fail(RegularFileReadStatus::kMissing, outError, quoted + " does not exist");
        else if (error == EISDIR)
            outStatus = Fail(RegularFileReadStatus::kNotRegular, outError, quoted + " is a folder, not a regular file");
        else
            outStatus = Fail(RegularFileReadStatus::kFailed, outError, quoted + " cannot be opened: " + std::strerror(error));
        errno = error;
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
    {
        const int error = errno;
        close(fd);
        outStatus = Fail(RegularFileReadStatus::kFailed, outError, quoted + " cannot be examined: " + std::strerror(error));
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        close(fd);
        outStatus = Fail(RegularFileReadStatus::kNotRegular, outError,
                         quoted + " is " + DescribeFileKind(info.st_mode) + ", not a regular file");
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // A regular file never blocks, but reads and writes go back to the usual blocking mode all the
    // same.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    outStatus = RegularFileReadStatus::kRead;
    return fd;
}

RegularFileReadStatus ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& outText,
                                      std::string* outError)
{
    outText.clear();
    const std::string quoted = "'" + path + "'";
    Descriptor file;
    RegularFileReadStatus status = RegularFileReadStatus::kFailed;
    file.fd = OpenRegularFile(path, O_RDONLY, status, outError);
    if (file.fd < 0)
        return status;
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return Fail(RegularFileReadStatus::kFailed, outError, quoted + " cannot be examined: " + std::strerror(errno));
    if (info.st_size > maxBytes)
        return Fail(RegularFileReadStatus::kTooLarge, outError,
                    quoted + " is larger than " + std::to_string(maxBytes) + " bytes");
    // Read to the end rather than to the size taken: the file may grow or shrink meanwhile, and
    // the limit holds for what is actually read.
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[16384];
    for (;;)
    {
        const ssize_t count = read(file.fd, buffer, sizeof(buffer));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail(RegularFileReadStatus::kFailed, outError, quoted + " cannot be read: " + std::strerror(errno));
        }
        if (count == 0)
            break;
        if (static_cast<int64_t>(text.size()) + count > maxBytes)
            return Fail(RegularFileReadStatus::kTooLarge, outError,
                        quoted + " is larger than " + std::to_string(maxBytes) + " bytes");
        text.append(buffer, static_cast<size_t>(count));
    }
    outText = std::move(text);
    return RegularFileReadStatus::kRead;
}
