#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct ProgramBinaryCacheState
{
    bool enabled = false;
    std::string folder;
    std::string folderOverride;
    std::string renderer;
    std::string version;
    // The folders whose refusal was reported: said once, not at every device start.
    std::set<std::string> reportedRefusals;
};

ProgramBinaryCacheState& State()
{
    static ProgramBinaryCacheState state;
    return state;
}

std::string GLString(GLenum name)
{
    const GLubyte* text = g_GL.GetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Digest input: each part with its length in front, so ("ab", "c") and ("a", "bc") differ.
void AppendPart(std::string& input, const std::string& part)
{
    const uint64_t length = part.size();
    input.append(reinterpret_cast<const char*>(&length), sizeof(length));
    input.append(part);
}

// Makes the cache folder when it is missing and checks that it is a folder of its own: a symbolic
// link there (or anything that is no folder) is refused, once per path with a warning, as the
// bundle cache refuses its root, since the cache writes and deletes files inside it.
bool CheckProgramCacheFolder(const std::string& folder, ProgramBinaryCacheState& state)
{
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT && !CreateDirectoryRecursive(folder))
        return false;
    const char* refusal = nullptr;
    if (lstat(folder.c_str(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        refusal = "is a symbolic link";
    else if (!S_ISDIR(info.st_mode))
        refusal = "is not a folder";
    if (refusal == nullptr)
        return true;
    if (state.reportedRefusals.insert(folder).second)
        ORVEL_WARNING("Program-binary cache: %s %s; the cache does not use it, so no program binary is stored or "
                      "loaded there and programs are compiled from source",
                      folder.c_str(), refusal);
    return false;
}

// The smallest valid file: a format word and one byte of binary.
constexpr size_t kMinimumFileSize = sizeof(uint32_t) + 1;
constexpr int64_t kMaximumFileSize = 64 << 20;
} // namespace

bool InitProgramBinaryCache()
{
    ProgramBinaryCacheState& state = State();
    state.enabled = false;
    state.folder.clear();

    state.renderer = GLString(GL_RENDERER);
    state.version = GLString(GL_VERSION);
    // Drivers known to hand back binaries they cannot load again.
    if (state.renderer.find("Immersion") != std::string::npos || state.renderer.find("GC1000") != std::string::npos)
        return false;
    const GLESEntryPoints& entries = GLESEntries();
    if (entries.glGetProgramBinary == nullptr || entries.glProgramBinary == nullptr)
        return false;
    GLint formats = 0;
    g_GL.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
        return false;

    std::string folder = state.folderOverride;
    if (folder.empty())
    {
        const std::string caches = GetTemporaryCachePath();
        if (caches.empty())
            return false;
        folder = caches + "/OrvelShaderCache";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!CheckProgramCacheFolder(folder, state))
        return false;
    state.folder = folder + "/";
    state.enabled = true;
    return true;
}

bool IsProgramBinaryCacheEnabled()
{
    return State().enabled;
}

void ShutdownProgramBinaryCache()
{
    State().enabled = false;
    State().folder.clear();
}

void SetProgramBinaryCacheFolderOverride(const std::string& folder)
{
    State().folderOverride = folder;
}

const std::string& GetProgramBinaryCacheFolder()
{
    return State().folder;
}

std::string ComputeProgramBinaryKey(const std::string& vertexText, const std::string& fragmentText,
                                    const std::string& renderer, const std::string& version)
{
    std::string input;
    input.reserve(vertexText.size() + fragmentText.size() + renderer.size() + version.size() + 32);
    AppendPart(input, vertexText);
    AppendPart(input, fragmentText);
    AppendPart(input, renderer);
    AppendPart(input, version);
    // Two independent 64-bit digests make the 128 bits of the 32-character name.
    uint64_t digest[2] = {MurmurHash64(input.data(), input.size(), 0x6F7276656C534843ull),
                          MurmurHash64(input.data(), input.size(), 0x9E3779B97F4A7C15ull)};
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = uint8_t(digest[i / 8] >> (8 * (i % 8)));
    char hex[32];
    BytesToHex(bytes, sizeof(bytes), hex);
    return std::string(hex, sizeof(hex));
}

std::string ComputeProgramBinaryKey(const std::string& vertexText, const std::string& fragmentText)
{
    return ComputeProgramBinaryKey(vertexText, fragmentText, State().renderer, State().version);
}

bool ParseProgramBinaryFile(const uint8_t* data, size_t size, uint32_t& format, const uint8_t*& binary,
                            size_t& binaryLength)
{
    if (data == nullptr || size < kMinimumFileSize)
        return false;
    std::memcpy(&format, data, sizeof(format));
    binary = data + sizeof(uint32_t);
    binaryLength = size - sizeof(uint32_t);
    // The driver takes the length as a GLsizei.
    return binaryLength <= size_t(INT32_MAX);
}

bool LoadProgramBinary(unsigned program, const std::string& key)
{
    ProgramBinaryCacheState& state = State();
    const GLESEntryPoints& entries = GLESEntries();
    if (!state.enabled || entries.glProgramBinary == nullptr || key.empty())
        return false;
    const std::string path = state.folder + key;
    if (!FileExists(path))
        return false;
    // A program binary is kilobytes; a file far beyond that is not one of ours and is not read.
    if (GetFileLength(path) > kMaximumFileSize)
    {
        ::unlink(path.c_str());
        return false;
    }
    dynamic_array<uint8_t> bytes;
    if (!ReadFileIntoArray(path, bytes))
        return false;
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t length = 0;
    if (!ParseProgramBinaryFile(bytes.data(), bytes.size(), format, binary, length))
    {
        ::unlink(path.c_str());
        return false;
    }
    entries.glProgramBinary(program, format, binary, GLsizei(length));
    GLint linked = GL_FALSE;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        // A stale or damaged binary: drop it, the program is compiled and stored again.
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

void StoreProgramBinary(unsigned program, const std::string& key)
{
    ProgramBinaryCacheState& state = State();
    const GLESEntryPoints& entries = GLESEntries();
    if (!state.enabled || entries.glGetProgramBinary == nullptr || key.empty())
        return;
    GLint length = 0;
    g_GL.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;
    std::vector<uint8_t> file(sizeof(uint32_t) + size_t(length));
    GLsizei written = 0;
    GLenum format = 0;
    entries.glGetProgramBinary(program, length, &written, &format, file.data() + sizeof(uint32_t));
    if (written <= 0 || written > length)
        return;
    const uint32_t format32 = format;
    std::memcpy(file.data(), &format32, sizeof(format32));
    file.resize(sizeof(uint32_t) + size_t(written));

    // Through the atomic writer: a fresh temporary file beside the final name, renamed over it, so
    // that another process (or a crash half-way) never leaves a truncated file under the key, and
    // a link at either name is replaced, never written through.
    WriteFileAtomically(state.folder + key, file.data(), file.size());
}
