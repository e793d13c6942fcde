#pragma once
// File: one open file with positioned reads and writes, and the whole-file helpers and existence
// tests built on it. Every path goes through MakeAbsolutePath (FileSystem.h) first, so a relative
// path names a file under the base folder. Beyond that join a path reaches the kernel unchanged:
// "a//b" is "a/b", ".." is resolved by the kernel against the real folders (so it follows symbolic
// links, which a textual clean-up would get wrong), and a trailing "/" on a file's name fails with
// "not a folder". Nothing here stops the program: a failure is reported and answered with false,
// 0 or an empty result.
//
// A path that holds a zero byte cannot be handed to the kernel whole; it is refused (reported)
// rather than silently cut at the zero.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

template <class T>
class dynamic_array;

// Open modes: read ("rb"), write, creating or truncating ("wb"), read and write of an existing
// file ("r+b"), append, creating when missing ("ab").
enum FilePermission : int
{
    kReadPermission = 0,
    kWritePermission = 1,
    kReadWritePermission = 2,
    kAppendPermission = 3,
};

// Open options, combined as bits.
enum FileOpenOptions : int
{
    kFileOpenDefault = 0,
    kSilentReturnOnOpenFail = 1 << 0, // no report when the open fails
    kRetryOnOpenFail = 1 << 1,        // try kOpenAttempts times, kOpenRetryDelay seconds apart
};

class File
{
public:
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryDelay = 0.2;

    // What waits between two open attempts. Tests install one that does not sleep (and may change
    // the file system between attempts).
    using RetryWaitFunction = void (*)(double seconds);

    File() = default;
    ~File(); // closes the file when it is open
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes the file first when it is open. mode is a FilePermission, options FileOpenOptions
    // bits. Reading (and reading and writing) opens only a regular file, or a link to one: a
    // folder, FIFO, socket or device fails like a missing file, and the open never waits (a FIFO
    // with no writer would hold a plain open for ever). Writing and appending open without waiting
    // too: a FIFO with no reader fails at once. On success the position is 0, or the end of the
    // file in append mode.
    bool Open(std::string_view path, int mode, int options = kFileOpenDefault);
    // Always true; a failure of the platform's close is reported. The file is closed afterwards
    // either way.
    bool Close();

    // Reads up to size bytes at position; returns the count read. Fewer than size at the end of the
    // file is no failure. A failure (closed file, negative position, file not open for reading,
    // platform error) returns 0 and leaves the position at -1.
    size_t Read(int64_t position, void* buffer, size_t size);
    // Writes all size bytes at position; true when all were written, the position then being
    // position + size. In append mode the platform puts every write at the end of the file
    // whatever the position. A failure leaves the position at -1.
    bool Write(int64_t position, const void* data, size_t size);
    // Writes at the current position. After a failure the position is unknown (-1) and Append
    // fails until a positioned Read or Write sets it again.
    bool Append(const void* data, size_t size);

    bool IsOpen() const { return m_Descriptor >= 0; }
    // The position after the last access; -1 after a failure.
    int64_t GetPosition() const { return m_Position; }
    // The path given to Open (as given, not made absolute); empty when closed.
    const std::string& GetPath() const { return m_Path; }
    // The platform's descriptor of the open file, -1 when closed (for locks and the like; reads
    // and writes go through File so that the position stays right).
    int GetDescriptor() const { return m_Descriptor; }
    // The file's current length in bytes, or -1 (reported) when it is closed or cannot be examined.
    int64_t GetLength() const;

    // Replaces the wait between open attempts; null puts the default (Thread::Sleep) back.
    // Returns the previous function.
    static RetryWaitFunction SetOpenRetryWait(RetryWaitFunction wait);

private:
    bool OpenOnce(const std::string& absolutePath, int mode);
    void Fail(const char* what);

    int64_t m_Position = 0;
    std::string m_Path;
    int m_Descriptor = -1;
    int m_Mode = kReadPermission;
};

// The platform stream on the absolute path with the mode's text ("rb", "wb", "r+b", "ab"), opened
// as File::Open opens (regular files only for reading), or null (not reported: the caller knows
// what the file was for).
FILE* OpenStdioFile(std::string_view path, int mode);

// Whole-file helpers. They open silently and answer false or 0 when the file cannot be opened,
// since callers use them to probe; a platform failure after the open is still reported by the
// File call that met it.

// True when the file holds at least size bytes and its first size bytes were read into buffer.
bool ReadFileIntoBuffer(std::string_view path, void* buffer, size_t size);
// True when the whole file was read into text; on failure text is empty.
bool ReadTextFile(std::string_view path, std::string& text);
// As ReadTextFile, into an array of bytes (its label is kept).
bool ReadFileIntoArray(std::string_view path, dynamic_array<uint8_t>& bytes);
// Creates or truncates the file and writes the bytes; true when all were written.
bool WriteBytesToFile(const void* data, size_t size, std::string_view path);
// The length in bytes; 0 when the file cannot be opened.
int64_t GetFileLength(std::string_view path);

// Existence tests. Symbolic links are followed: a link to a file is a file.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);

// The platform's rename of the two absolute paths; a failure is reported.
bool RenameFile(std::string_view from, std::string_view to);
