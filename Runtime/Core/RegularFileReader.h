#pragma once
// Reading a file that comes from outside (a data file, an input script, a preference file)
// without ever blocking on it: the file is opened with O_NONBLOCK, so a FIFO or a device at the
// name does not wait for a writer, and is then checked with fstat; only a regular file (a link to
// one counts) is read. The path reaches the kernel as it stands (a relative one is the working
// folder's). Every read of a data file goes through OpenRegularFile: File (File.h) opens its
// read and read-write modes with it, and ReadRegularFile reads a whole file with it.

#include <cstdint>
#include <string>

enum class RegularFileReadStatus
{
    kRead,       // the whole file is in the text
    kMissing,    // nothing at the name (or a folder on the way is missing)
    kNotRegular, // a folder, FIFO, socket or device
    kTooLarge,   // larger than the limit given
    kFailed,     // opening or reading failed otherwise (permissions, I/O)
};

// Opens the regular file at path for reading (accessMode O_RDONLY) or for reading and writing
// (O_RDWR), close-on-exec; the descriptor is back in blocking mode once it is known to be a
// regular file. On failure -1, with outStatus saying why (kMissing, kNotRegular or kFailed; never
// kRead or kTooLarge), errno the platform's error (EISDIR for a folder, EINVAL for a FIFO, socket
// or device) and outError, when given, the text ReadRegularFile would give.
int OpenRegularFile(const std::string& path, int accessMode, RegularFileReadStatus& outStatus,
                    std::string* outError = nullptr);

// What a file of the mode (st_mode) is, for messages: "a folder", "a FIFO", "a socket", "a device",
// else "no regular file".
const char* DescribeFileKind(unsigned mode);

// Reads the whole regular file at path, of at most maxBytes, into outText. On anything but kRead
// outText is empty and outError, when given, says why in the platform's words ("'/a/b' is a FIFO,
// not a regular file", "'/a/b' cannot be read: Permission denied"). Nothing is reported: the
// caller knows what the file was for.
RegularFileReadStatus ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& outText,
                                      std::string* outError = nullptr);
