#include "Runtime/Core/File.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystemInternal.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/RegularFileReader.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// The lines these reports carry are fixed: tools that read the log match on them, so they must
// not move when this file is edited.
constexpr long kOpenFailedLine = 294;
constexpr long kCloseFailedLine = 313;
constexpr long kReadNotOpenLine = 391;
constexpr long kAppendNotOpenLine = 423;
constexpr long kWriteNotOpenLine = 465;

// One system call moves at most this much: Linux caps a single read or write a little below
// 2 GiB anyway, and a bounded chunk keeps the offset arithmetic far from overflow.
constexpr size_t kMaxTransferChunk = size_t(1) << 30;

void DefaultRetryWait(double seconds)
{
    Thread::Sleep(seconds);
}

std::atomic<File::RetryWaitFunction> s_RetryWait {&DefaultRetryWait};

bool IsValidMode(int mode)
{
    return mode >= kReadPermission && mode <= kAppendPermission;
}

int OpenFlagsForMode(int mode)
{
    switch (mode)
    {
        case kReadPermission: return O_RDONLY;
        case kWritePermission: return O_WRONLY | O_CREAT | O_TRUNC;
        case kReadWritePermission: return O_RDWR;
        default: return O_WRONLY | O_CREAT | O_APPEND;
    }
}

void ReportInvalidMode(int mode, std::string_view path)
{
    ORVEL_ERROR("Invalid file open mode %d for '%.*s' (expected 0 read, 1 write, 2 read and write, 3 append)", mode,
                static_cast<int>(path.size()), path.data());
}

// Read and read-write modes open a regular file only (RegularFileReader.h): a folder, FIFO, socket
// or device at the name fails like a missing file, at once, where a plain open of a FIFO would
// wait for a writer and every read of a folder would fail later. Write and append modes take what
// is there (a log may go to a device), but open without blocking too: a FIFO with no reader fails
// at once instead of holding the program until one comes.
int OpenDescriptorForMode(const std::string& absolutePath, int mode)
{
    if (mode == kReadPermission || mode == kReadWritePermission)
    {
        RegularFileReadStatus status;
        return OpenRegularFile(absolutePath, mode == kReadPermission ? O_RDONLY : O_RDWR, status);
    }
    int fd;
    do
        fd = open(absolutePath.c_str(), OpenFlagsForMode(mode) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
    {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}
} // namespace

File::~File()
{
    Close();
}

File::RetryWaitFunction File::SetOpenRetryWait(RetryWaitFunction wait)
{
    return s_RetryWait.exchange(wait != nullptr ? wait : &DefaultRetryWait);
}

bool File::OpenOnce(const std::string& absolutePath, int mode)
{
    const int fd = OpenDescriptorForMode(absolutePath, mode);
    if (fd < 0)
        return false;
    int64_t position = 0;
    if (mode == kAppendPermission)
    {
        const off_t end = lseek(fd, 0, SEEK_END);
        position = end < 0 ? -1 : static_cast<int64_t>(end);
    }
    m_Descriptor = fd;
    m_Position = position;
    return true;
}

bool File::Open(std::string_view path, int mode, int options)
{
    Close();
    m_Path.assign(path);
    m_Mode = mode;
    if (!IsValidMode(mode))
    {
        ReportInvalidMode(mode, path);
        m_Path.clear();
        return false;
    }
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Opening a file"))
    {
        m_Path.clear();
        return false;
    }

    const int attempts = (options & kRetryOnOpenFail) != 0 ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            s_RetryWait.load()(kOpenRetryDelay);
        if (OpenOnce(absolute, mode))
            return true;
    }

    if ((options & kSilentReturnOnOpenFail) == 0)
        ORVEL_ERROR_AT_LINE(kOpenFailedLine, "Failed to open file at path: %s", m_Path.c_str());
    m_Path.clear();
    return false;
}

bool File::Close()
{
    if (m_Descriptor >= 0)
    {
        // Linux releases the descriptor even when close is interrupted; closing again could close
        // a descriptor another thread has just been given. So EINTR is no failure and never retried.
        if (close(m_Descriptor) != 0 && errno != EINTR)
            ORVEL_ERROR_AT_LINE(kCloseFailedLine, "Closing file %s", m_Path.c_str());
    }
    m_Descriptor = -1;
    m_Path.clear();
    m_Position = 0;
    return true;
}

void File::Fail(const char* what)
{
    const int error = errno;
    m_Position = -1;
    ReportPlatformFailure(what, m_Path, error);
}

size_t File::Read(int64_t position, void* buffer, size_t size)
{
    if (!IsOpen())
    {
        ORVEL_ERROR_AT_LINE(kReadNotOpenLine, "Reading failed because the file was not opened");
        return 0;
    }
    if (position < 0)
    {
        errno = EINVAL;
        Fail("Seeking in file");
        return 0;
    }
    if (size == 0)
    {
        m_Position = position;
        return 0;
    }
    if (buffer == nullptr)
    {
        errno = EFAULT;
        Fail("Reading from file");
        return 0;
    }

    // Nothing can lie beyond the largest offset, so a request reaching past it is only shortened.
    const uint64_t room = static_cast<uint64_t>(INT64_MAX - position);
    if (size > room)
        size = static_cast<size_t>(room);

    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        const size_t chunk = size - done < kMaxTransferChunk ? size - done : kMaxTransferChunk;
        const ssize_t count = pread(m_Descriptor, out + done, chunk, static_cast<off_t>(position + done));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            Fail("Reading from file");
            return 0;
        }
        if (count == 0)
            break; // end of the file
        done += static_cast<size_t>(count);
    }
    m_Position = position + static_cast<int64_t>(done);
    return done;
}

bool File::Write(int64_t position, const void* data, size_t size)
{
    if (!IsOpen())
    {
        ORVEL_ERROR_AT_LINE(kWriteNotOpenLine, "Writing failed because the file was not opened");
        return false;
    }
    if (position < 0)
    {
        errno = EINVAL;
        Fail("Seeking in file");
        return false;
    }
    if (size == 0)
    {
        m_Position = position;
        return true;
    }
    if (data == nullptr)
    {
        errno = EFAULT;
        Fail("Writing to file");
        return false;
    }
    if (size > static_cast<uint64_t>(INT64_MAX - position))
    {
        errno = EFBIG;
        Fail("Writing to file");
        return false;
    }

    const char* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size)
    {
        const size_t chunk = size - done < kMaxTransferChunk ? size - done : kMaxTransferChunk;
        const ssize_t count = pwrite(m_Descriptor, in + done, chunk, static_cast<off_t>(position + done));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            Fail("Writing to file");
            return false;
        }
        if (count == 0)
        {
            // A regular file that accepts nothing is full; without this the loop would spin.
            errno = ENOSPC;
            Fail("Writing to file");
            return false;
        }
        done += static_cast<size_t>(count);
    }
    m_Position = position + static_cast<int64_t>(size);
    return true;
}

bool File::Append(const void* data, size_t size)
{
    if (!IsOpen())
    {
        ORVEL_ERROR_AT_LINE(kAppendNotOpenLine, "Writing failed because the file was not opened");
        return false;
    }
    if (m_Position < 0)
    {
        ORVEL_ERROR("Writing to file %s: the position is unknown after an earlier failure; write at a position first",
                    m_Path.c_str());
        return false;
    }
    return Write(m_Position, data, size);
}

int64_t File::GetLength() const
{
    if (!IsOpen())
    {
        ORVEL_ERROR("Taking the length failed because the file was not opened");
        return -1;
    }
    struct stat info;
    if (fstat(m_Descriptor, &info) != 0)
    {
        ReportPlatformFailure("Examining file", m_Path, errno);
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

FILE* OpenStdioFile(std::string_view path, int mode)
{
    if (!IsValidMode(mode))
    {
        ReportInvalidMode(mode, path);
        return nullptr;
    }
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Opening a file"))
        return nullptr;
    // The stdio texts "rb", "wb", "r+b" and "ab" over a descriptor opened as File's own opens are.
    static const char* const kTexts[] = {"rb", "wb", "r+b", "ab"};
    const int fd = OpenDescriptorForMode(absolute, mode);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, kTexts[mode]);
    if (stream == nullptr)
    {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

bool ReadFileIntoBuffer(std::string_view path, void* buffer, size_t size)
{
    if (buffer == nullptr && size != 0)
    {
        ORVEL_ERROR("ReadFileIntoBuffer: no buffer given for %zu bytes", size);
        return false;
    }
    File file;
    if (!file.Open(path, kReadPermission, kSilentReturnOnOpenFail))
        return false;
    const int64_t length = file.GetLength();
    if (length < 0 || static_cast<uint64_t>(length) < size)
        return false;
    return file.Read(0, buffer, size) == size;
}

namespace
{
// Opens the file and returns its length, or -1 when it cannot be opened or examined.
int64_t OpenForWholeRead(File& file, std::string_view path)
{
    if (!file.Open(path, kReadPermission, kSilentReturnOnOpenFail))
        return -1;
    return file.GetLength();
}
} // namespace

bool ReadTextFile(std::string_view path, std::string& text)
{
    text.clear();
    File file;
    const int64_t length = OpenForWholeRead(file, path);
    if (length < 0)
        return false;
    try
    {
        text.resize(static_cast<size_t>(length));
    }
    catch (const std::exception&)
    {
        ORVEL_ERROR("Could not make room for the %lld bytes of file %.*s", static_cast<long long>(length),
                    static_cast<int>(path.size()), path.data());
        text = std::string();
        return false;
    }
    // The file may shrink between taking its length and reading it; then the text is incomplete
    // and is not handed out.
    if (file.Read(0, text.data(), text.size()) != text.size())
    {
        text = std::string();
        return false;
    }
    return true;
}

bool ReadFileIntoArray(std::string_view path, dynamic_array<uint8_t>& bytes)
{
    bytes.resize_uninitialized(0);
    File file;
    const int64_t length = OpenForWholeRead(file, path);
    if (length < 0)
        return false;
    bytes.resize_uninitialized(static_cast<size_t>(length));
    if (file.Read(0, bytes.data(), bytes.size()) != bytes.size())
    {
        bytes.clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, size_t size, std::string_view path)
{
    if (data == nullptr && size != 0)
    {
        ORVEL_ERROR("WriteBytesToFile: no data given for %zu bytes", size);
        return false;
    }
    File file;
    if (!file.Open(path, kWritePermission, kSilentReturnOnOpenFail))
        return false;
    const bool written = file.Write(0, data, size);
    file.Close();
    return written;
}

int64_t GetFileLength(std::string_view path)
{
    File file;
    const int64_t length = OpenForWholeRead(file, path);
    return length < 0 ? 0 : length;
}

namespace
{
bool StatPath(std::string_view path, struct stat& info)
{
    std::string absolute;
    if (!ResolvePlatformPath(path, absolute, "Examining a path"))
        return false;
    return stat(absolute.c_str(), &info) == 0;
}
} // namespace

bool FileExists(std::string_view path)
{
    struct stat info;
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

bool DirectoryExists(std::string_view path)
{
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool RenameFile(std::string_view from, std::string_view to)
{
    std::string absoluteFrom;
    std::string absoluteTo;
    if (!ResolvePlatformPath(from, absoluteFrom, "Renaming a file") ||
        !ResolvePlatformPath(to, absoluteTo, "Renaming a file"))
        return false;
    if (rename(absoluteFrom.c_str(), absoluteTo.c_str()) == 0)
        return true;
    ReportPlatformFailure("Renaming", absoluteFrom + " to " + absoluteTo, errno);
    return false;
}
