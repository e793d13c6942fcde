#pragma once
// Reading a whole input file that the user names (an input script, a preference file) without ever
// blocking on it: the file is opened with O_NONBLOCK, so a FIFO or a device at the name does not
// wait for a writer, and is then checked with fstat; only a regular file (a link to one counts) is
// read. The path reaches the kernel as it stands (a relative one is the working folder's).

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

// Reads the whole regular file at path, of at most maxBytes, into outText. On anything but kRead
// outText is empty and outError, when given, says why in the platform's words ("'/a/b' is a FIFO,
// not a regular file", "'/a/b' cannot be read: Permission denied"). Nothing is reported: the
// caller knows what the file was for.
RegularFileReadStatus ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& outText,
                                      std::string* outError = nullptr);
