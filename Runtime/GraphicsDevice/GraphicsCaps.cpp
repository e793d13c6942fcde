/*
 * Holds the record of what the graphics device can do, derives a few of its values, and prints it
 * as text. One shared record starts with default format tables and is changed in place by whoever
 * fills it. The memory, driver-version and deferred-lighting helpers compute single values from
 * system or driver data; the deferred-lighting one reads other fields, so it must run after they
 * are set. Printing walks a table of member pointers and picks the formatting by each field's
 * type.
 */
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include "Runtime/Core/FormatString.h"

#include <cctype>
#include <variant>
#include <unistd.h>

GraphicsCaps::GraphicsCaps()
{
    // Starting tables: texture formats 0 to 14 are on, and of the render texture formats only 7
    // and 9.
    for (int i = 0; i < kTextureFormatCount; ++i)
        textureFormats[i] = i <= 14;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        renderTextureFormats[i] = (i == 7 || i == 9);
}

GraphicsCaps& GetGraphicsCaps()
{
    // Built on the first call and shared by all callers, so a change made through the reference is
    // seen everywhere.
    static GraphicsCaps caps;
    return caps;
}

int GetPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell; the result 0 then means unknown, which
    // UpdateDeferredLightingCap accepts as enough memory.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying because a 32-bit long would overflow: 786432 pages of 4096 bytes
    // are 3 GB, giving 3072 MB.
    const unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return static_cast<int>(bytes / (1024ull * 1024ull));
}

// Estimates video memory as a quarter of physical memory rounded up to a power of two. 3000 MB
// rounds to 4096 and gives 1024; exactly 2048 stays and gives 512. Inputs of 1 and 2 give 0
// through the integer division.
int VideoMemoryMBFromPhysicalMemory(int physicalMemoryMB)
{
    if (physicalMemoryMB <= 0)
        return 0;
    // Past 2^30 MB the next power of two does not fit an int; no machine comes near it.
    long long power = 1;
    while (power < physicalMemoryMB)
        power <<= 1;
    return static_cast<int>(power / 4);
}

// Returns what follows the version number: "OpenGL ES 3.0 build 7" gives "build 7". Without a
// space after the number the result is "n/a"; with a space and nothing behind it, the result is
// empty.
std::string ParseDriverVersion(const std::string& versionText)
{
    // Three words separated by single spaces, then a space and the driver's own text.
    const size_t firstEnd = versionText.find(' ');
    if (firstEnd == std::string::npos || versionText.compare(0, 6, "OpenGL") != 0)
        return "n/a";
    const size_t secondStart = firstEnd + 1;
    const size_t secondEnd = versionText.find(' ', secondStart);
    // Only the first two letters are compared, so a second word such as "ES-CM" passes too. The
    // search before it ends the test early when no text follows the first space.
    if (secondEnd == std::string::npos || versionText.compare(secondStart, 2, "ES") != 0)
        return "n/a";
    const size_t thirdStart = secondEnd + 1;
    // The length test must come first, as the text may end at the second space. The cast is needed
    // because isdigit is undefined for negative char values.
    if (thirdStart >= versionText.size() || !std::isdigit(static_cast<unsigned char>(versionText[thirdStart])))
        return "n/a";
    const size_t thirdEnd = versionText.find(' ', thirdStart);
    if (thirdEnd == std::string::npos)
        return "n/a";
    return versionText.substr(thirdEnd + 1);
}

void UpdateDeferredLightingCap(GraphicsCaps& caps, int physicalMemoryMB)
{
    // An unknown amount, 0, does not rule the feature out; 512 MB passes and 400 MB does not.
    const bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
    // Render texture format 1 is off in a fresh record, so this stays false until the device's
    // formats have been filled in. The result is stored, not live: call again after changing any
    // field read here.
    caps.deferredLighting = caps.shaderLevel >= 30 && caps.renderTextures && caps.renderTextureFormats[1] &&
                            caps.depthTextureStencilAttach && caps.twoSidedStencil && enoughMemory;
}

void UpdateDeferredLightingCap(GraphicsCaps& caps)
{
    UpdateDeferredLightingCap(caps, GetPhysicalMemoryMB());
}

namespace
{
// One line of the printed record: the field's name and where the field is. The field's type says
// how its value is printed: strings quoted, ints in decimal, floats with %g, GL enums (uint32_t)
// in hexadecimal, flags as 1 or 0, format tables as the indices set.
using CapsField = std::variant<std::string GraphicsCaps::*, int GraphicsCaps::*, float GraphicsCaps::*,
                               uint32_t GraphicsCaps::*, bool GraphicsCaps::*,
                               bool (GraphicsCaps::*)[GraphicsCaps::kTextureFormatCount],
                               bool (GraphicsCaps::*)[GraphicsCaps::kRenderTextureFormatCount]>;
// The variant needs a distinct type for each alternative, so the two format counts must differ for
// the table to compile.
struct CapsLine
{
    const char* name;
    CapsField field;
};

// The printed label is the field's own identifier, so renaming a field changes the text as well. A
// new field appears in the output only once it has a line in the table.
#define ORVEL_CAPS_FIELD(name) CapsLine{#name, &GraphicsCaps::name}
// The record's lines, in the order they are printed.
const CapsLine kCapsLines[] = {
    ORVEL_CAPS_FIELD(rendererName),
    ORVEL_CAPS_FIELD(vendorName),
    ORVEL_CAPS_FIELD(versionText),
    ORVEL_CAPS_FIELD(fixedVersionText),
    ORVEL_CAPS_FIELD(driverVersionText),
    ORVEL_CAPS_FIELD(shaderLevel),
    ORVEL_CAPS_FIELD(videoMemoryMB),
    ORVEL_CAPS_FIELD(maxLights),
    ORVEL_CAPS_FIELD(maxAnisotropy),
    ORVEL_CAPS_FIELD(maxTextureUnits),
    ORVEL_CAPS_FIELD(maxTextureImageUnits),
    ORVEL_CAPS_FIELD(maxTextureCoords),
    ORVEL_CAPS_FIELD(maxTextureSize),
    ORVEL_CAPS_FIELD(maxCubemapSize),
    ORVEL_CAPS_FIELD(maxRenderTextureSize),
    ORVEL_CAPS_FIELD(maxDrawBuffers),
    ORVEL_CAPS_FIELD(anisotropicFiltering),
    ORVEL_CAPS_FIELD(mipLodBias),
    ORVEL_CAPS_FIELD(mipMaxLevel),
    ORVEL_CAPS_FIELD(fixedFunctionPasses),
    ORVEL_CAPS_FIELD(multisampleRenderTargets),
    ORVEL_CAPS_FIELD(multisampleRenderToTexture),
    ORVEL_CAPS_FIELD(blendColorFactors),
    ORVEL_CAPS_FIELD(separateAlphaBlend),
    ORVEL_CAPS_FIELD(blendSubtract),
    ORVEL_CAPS_FIELD(blendMinMax),
    ORVEL_CAPS_FIELD(blendLogicOps),
    ORVEL_CAPS_FIELD(runtimeTextureCompression),
    ORVEL_CAPS_FIELD(renderTextureMipmaps),
    ORVEL_CAPS_FIELD(textureFormats),
    ORVEL_CAPS_FIELD(renderTextureFormats),
    ORVEL_CAPS_FIELD(textures3D),
    ORVEL_CAPS_FIELD(npotTextures),
    ORVEL_CAPS_FIELD(npotRenderTextures),
    ORVEL_CAPS_FIELD(srgbTextures),
    ORVEL_CAPS_FIELD(renderTextures),
    ORVEL_CAPS_FIELD(cubemapRenderTextures),
    ORVEL_CAPS_FIELD(volumeRenderTextures),
    ORVEL_CAPS_FIELD(packedDepthStencil),
    ORVEL_CAPS_FIELD(depthTextureStencilAttach),
    ORVEL_CAPS_FIELD(depthTextures),
    ORVEL_CAPS_FIELD(depthStencilTextures),
    ORVEL_CAPS_FIELD(shadowSamplers),
    ORVEL_CAPS_FIELD(clearTargetsBeforeUse),
    ORVEL_CAPS_FIELD(bindRenderTargetsImmediately),
    ORVEL_CAPS_FIELD(twoSidedStencil),
    ORVEL_CAPS_FIELD(halfFloatVertexData),
    ORVEL_CAPS_FIELD(deferredLighting),
    ORVEL_CAPS_FIELD(noShadowCascades),
    ORVEL_CAPS_FIELD(maxVertexAttributes),
    ORVEL_CAPS_FIELD(maxVaryingVectors),
    ORVEL_CAPS_FIELD(maxSamples),
    ORVEL_CAPS_FIELD(maxVertexTextureUnits),
    ORVEL_CAPS_FIELD(maxSamplesQuery),
    ORVEL_CAPS_FIELD(halfFloatType),
    ORVEL_CAPS_FIELD(gpuPowerVR),
    ORVEL_CAPS_FIELD(gpuMali),
    ORVEL_CAPS_FIELD(gpuAdreno),
    ORVEL_CAPS_FIELD(gpuTegra),
    ORVEL_CAPS_FIELD(programBinaries),
    ORVEL_CAPS_FIELD(glsl300Shaders),
    ORVEL_CAPS_FIELD(debugMarkers),
    ORVEL_CAPS_FIELD(highpFragmentDefault),
    ORVEL_CAPS_FIELD(alternateBufferUpload),
    ORVEL_CAPS_FIELD(qcomAlphaTest),
    ORVEL_CAPS_FIELD(khrDebug),
    ORVEL_CAPS_FIELD(mappedDynamicRings),
    ORVEL_CAPS_FIELD(dropNearZeroAlphaTest),
    ORVEL_CAPS_FIELD(clientMemoryForSmallDynamicData),
    ORVEL_CAPS_FIELD(clientMemoryIndices),
    ORVEL_CAPS_FIELD(depth24),
    ORVEL_CAPS_FIELD(bufferMapping),
    ORVEL_CAPS_FIELD(bufferRangeMapping),
    ORVEL_CAPS_FIELD(discardFramebuffer),
    ORVEL_CAPS_FIELD(halfFloatLinearFiltering),
    ORVEL_CAPS_FIELD(resolveMultisample),
    ORVEL_CAPS_FIELD(multisampleRenderToTextureExt),
    ORVEL_CAPS_FIELD(ipad2ColorMaskWorkaround),
    ORVEL_CAPS_FIELD(flushAfterTextureUpload),
    ORVEL_CAPS_FIELD(textureImageCopies),
    ORVEL_CAPS_FIELD(depthNonlinear),
    ORVEL_CAPS_FIELD(nvDrawBuffers),
    ORVEL_CAPS_FIELD(maxUniformBlockSize),
    ORVEL_CAPS_FIELD(maxVertexUniformComponents),
    ORVEL_CAPS_FIELD(invalidatingBufferMaps),
    ORVEL_CAPS_FIELD(transformFeedbackSkinning),
    ORVEL_CAPS_FIELD(uniformBufferSkinning),
    ORVEL_CAPS_FIELD(noDynamicBufferMapping),
    ORVEL_CAPS_FIELD(maliEmulator),
};
#undef ORVEL_CAPS_FIELD

std::string FormatValue(const std::string& value) { return "\"" + value + "\""; }
std::string FormatValue(int value) { return FormatString("%d", value); }
std::string FormatValue(float value) { return FormatString("%g", value); }
std::string FormatValue(uint32_t value) { return FormatString("0x%X", value); }
std::string FormatValue(bool value) { return value ? "1" : "0"; }

// A format table: the indices set, or "none".
template <size_t kCount>
std::string FormatValue(const bool (&flags)[kCount])
{
    std::string list;
    for (size_t i = 0; i < kCount; ++i)
    {
        if (!flags[i])
            continue;
        // The separator goes before every index but the first, so a fresh record's render texture
        // formats print as "7 9".
        if (!list.empty())
            list += ' ';
        list += std::to_string(i);
    }
    return list.empty() ? std::string("none") : list;
}
} // namespace

std::string FormatGraphicsCaps(const GraphicsCaps& caps)
{
    std::string text;
    for (const CapsLine& line : kCapsLines)
    {
        text += line.name;
        text += ": ";
        // The lambda is instantiated for each alternative, and overload resolution on the field's
        // type selects the matching FormatValue. A new kind of field needs both a variant
        // alternative and an overload declared above.
        text += std::visit([&caps](auto field) { return FormatValue(caps.*field); }, line.field);
        text += '\n';
    }
    return text;
}

// Consults neither the record nor the device, so the answer is the same on every machine.
std::string CheckGpuSupported()
{
    return std::string();
}
