#pragma once
// Writing a file in a user's folder so that a reader never sees it half written and nothing is
// written through a link: the bytes go to a fresh temporary file beside the final name (created
// exclusively, never following a link), are flushed to disk, and the temporary file is renamed
// over the final name. A rename replaces a symbolic link at the final name instead of writing
// into its target, and a write that fails or is killed leaves the earlier file of that name whole
// (a failed or abandoned write removes its temporary file).
//
// The temporary file is ".<name>.tmp-" and six letters or digits, and its writer holds an
// exclusive flock on it from its creation until it is renamed or removed. A write that was killed
// cannot remove its own, so each Begin removes the temporary files of its final name whose lock
// nobody holds: what a killed write left goes at the next write of that name, and a live
// writer's (in this process or another) stays.

#include <cstddef>
#include <string>
#include <string_view>

class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Removes stale temporary files of path (above) and creates its own (the folder must exist).
    // False, with GetError() set, when the final name is a folder or the temporary file cannot be
    // made.
    bool Begin(std::string_view path);
    // Appends bytes; false (and the write is abandoned) when not all could be written.
    bool Write(const void* data, size_t size);
    // Flushes and renames into place; false, with GetError() set, when either step failed, in
    // which case the final name is as it was before Begin.
    bool Commit();
    // Removes the temporary file; the final name is untouched. Called by the destructor.
    void Abandon();

    // What went wrong, in the platform's words ("cannot write <path>: No space left on device").
    const std::string& GetError() const { return m_Error; }
    bool IsOpen() const { return m_Descriptor >= 0; }

private:
    bool Fail(const char* what, const std::string& path, int error);

    std::string m_FinalPath;
    std::string m_TemporaryPath;
    std::string m_Error;
    int m_Descriptor = -1;
};

// The whole of a buffer written through an AtomicFileWriter. On failure the reason goes to error
// when one is given; nothing is reported (the caller knows what the file was for).
bool WriteFileAtomically(std::string_view path, const void* data, size_t size, std::string* error = nullptr);
