// Fuzzes the GLSL ES program text handling that shader data reaches (splitting a program into its
// stages, the precision insertion, the fog edit) and the program-binary cache's file reader, and
// checks the properties each promises. No GL is needed: these are the parts that run before a
// text reaches the driver, and the cache file's contents are checked before the driver sees them.
//
// Input: byte 0 picks the fog mode (0..3) and whether there is room for two varyings; the rest is
// split at the first 0 byte into a vertex and a fragment text (no 0 byte: both the same text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"
#include "Runtime/GraphicsDevice/GLES/GlslProgramText.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"

namespace
{
void FuzzCacheFile(const uint8_t* data, size_t size)
{
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t length = 0;
    const bool accepted = ParseProgramBinaryFile(data, size, format, binary, length);
    FuzzCheck(accepted == (size >= 5));
    if (accepted)
    {
        // The binary lies inside the file, behind the format word, and is never empty.
        FuzzCheck(binary == data + 4);
        FuzzCheck(length == size - 4 && length > 0);
    }
}

void FuzzSplit(const std::string& source)
{
    std::string vertex, fragment;
    SplitGlslProgramText(source, vertex, fragment);
    // Splitting only removes text.
    FuzzCheck(vertex.size() <= source.size() && fragment.size() <= source.size());
    std::string rest;
    const std::string section = ExtractSection(source, "FRAGMENT", rest);
    FuzzCheck(section.size() + rest.size() <= source.size());

    const std::string withPrecision = AddFragmentPrecision(fragment, (source.size() & 1) != 0);
    FuzzCheck(withPrecision.size() > fragment.size());
    // The leading directives stay in front.
    const size_t head = SkipPreprocessorAndSpace(fragment, 0);
    FuzzCheck(withPrecision.compare(0, head, fragment, 0, head) == 0);
}

void FuzzFogPatch(std::string vertex, std::string fragment, int mode, bool room)
{
    const std::string originalVertex = vertex;
    const int version = GetGlslVersion(vertex);
    FuzzCheck(version >= 0);
    (void)HasRoomForFogVaryings(vertex, 8);
    if (!PatchFog(vertex, fragment, mode, room))
        return;
    // A successful edit adds the fog uniform and the output's final write, and keeps what stood
    // before the first non-directive line.
    FuzzCheck(vertex.find("_orvel_FogParams") != std::string::npos);
    FuzzCheck(fragment.find("_patchFragColor") != std::string::npos);
    // (The fog code follows the first gl_Position statement wherever it stands, so the head is
    // only kept when that statement lies behind it.)
    const size_t head = SkipPreprocessorAndSpace(originalVertex, 0);
    if (originalVertex.find("gl_Position") >= head)
        FuzzCheck(vertex.compare(0, head, originalVertex, 0, head) == 0);
    FuzzCheck(fragment.rfind('}') != std::string::npos);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartRuntimeForFuzzing(), true);
    (void)started;
    FuzzCacheFile(data, size);
    if (size == 0)
        return 0;
    const int mode = data[0] & 3;
    const bool room = (data[0] & 4) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\0');
    const std::string vertex = split == std::string::npos ? text : text.substr(0, split);
    const std::string fragment = split == std::string::npos ? text : text.substr(split + 1);
    FuzzSplit(text);
    FuzzFogPatch(vertex, fragment, mode, room);
    return 0;
}
