#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include "Runtime/Core/FormatString.h"

#include <cctype>
#include <unistd.h>

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i < kTextureFormatCount; ++i)
        textureFormats[i] = i <= 14;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        renderTextureFormats[i] = (i == 7 || i == 9);
}

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

int GetPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return static_cast<int>(bytes / (1024ull * 1024ull));
}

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

std::string ParseDriverVersion(const std::string& versionText)
{
    // Three words separated by single spaces, then a space and the driver's own text.
    const size_t firstEnd = versionText.find(' ');
    if (firstEnd == std::string::npos || versionText.compare(0, 6, "OpenGL") != 0)
        return "n/a";
    const size_t secondStart = firstEnd + 1;
    const size_t secondEnd = versionText.find(' ', secondStart);
    if (secondEnd == std::string::npos || versionText.compare(secondStart, 2, "ES") != 0)
        return "n/a";
    const size_t thirdStart = secondEnd + 1;
    if (thirdStart >= versionText.size() || !std::isdigit(static_cast<unsigned char>(versionText[thirdStart])))
        return "n/a";
    const size_t thirdEnd = versionText.find(' ', thirdStart);
    if (thirdEnd == std::string::npos)
        return "n/a";
    return versionText.substr(thirdEnd + 1);
}

void UpdateDeferredLightingCap(GraphicsCaps& caps, int physicalMemoryMB)
{
    const bool enoughMemory = physicalMemoryMB >= 450 || physicalMemoryMB == 0;
    caps.deferredLighting = caps.shaderLevel >= 30 && caps.renderTextures && caps.renderTextureFormats[1] &&
                            caps.depthTextureStencilAttach && caps.twoSidedStencil && enoughMemory;
}

void UpdateDeferredLightingCap(GraphicsCaps& caps)
{
    UpdateDeferredLightingCap(caps, GetPhysicalMemoryMB());
}

namespace
{
void AddLine(std::string& text, const char* name, const std::string& value)
{
    text += name;
    text += ": ";
    text += value;
    text += '\n';
}

void AddText(std::string& text, const char* name, const std::string& value)
{
    AddLine(text, name, "\"" + value + "\"");
}

std::string FormatIndices(const bool* flags, int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
    {
        if (!flags[i])
            continue;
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
    AddText(text, "rendererName", caps.rendererName);
    AddText(text, "vendorName", caps.vendorName);
    AddText(text, "versionText", caps.versionText);
    AddText(text, "fixedVersionText", caps.fixedVersionText);
    AddText(text, "driverVersionText", caps.driverVersionText);
    AddLine(text, "shaderLevel", FormatString("%d", caps.shaderLevel));
    AddLine(text, "videoMemoryMB", FormatString("%g", caps.videoMemoryMB));
    AddLine(text, "maxLights", FormatString("%d", caps.maxLights));
    AddLine(text, "maxAnisotropy", FormatString("%d", caps.maxAnisotropy));
    AddLine(text, "maxTextureUnits", FormatString("%d", caps.maxTextureUnits));
    AddLine(text, "maxTextureImageUnits", FormatString("%d", caps.maxTextureImageUnits));
    AddLine(text, "maxTextureCoords", FormatString("%d", caps.maxTextureCoords));
    AddLine(text, "maxTextureSize", FormatString("%d", caps.maxTextureSize));
    AddLine(text, "maxCubemapSize", FormatString("%d", caps.maxCubemapSize));
    AddLine(text, "maxRenderTextureSize", FormatString("%d", caps.maxRenderTextureSize));
    AddLine(text, "maxDrawBuffers", FormatString("%d", caps.maxDrawBuffers));
    AddLine(text, "anisotropicFiltering", caps.anisotropicFiltering ? "1" : "0");
    AddLine(text, "mipLodBias", caps.mipLodBias ? "1" : "0");
    AddLine(text, "mipMaxLevel", caps.mipMaxLevel ? "1" : "0");
    AddLine(text, "fixedFunctionPasses", caps.fixedFunctionPasses ? "1" : "0");
    AddLine(text, "multisampleRenderTargets", caps.multisampleRenderTargets ? "1" : "0");
    AddLine(text, "multisampleRenderToTexture", caps.multisampleRenderToTexture ? "1" : "0");
    AddLine(text, "blendColorFactors", caps.blendColorFactors ? "1" : "0");
    AddLine(text, "separateAlphaBlend", caps.separateAlphaBlend ? "1" : "0");
    AddLine(text, "blendSubtract", caps.blendSubtract ? "1" : "0");
    AddLine(text, "blendMinMax", caps.blendMinMax ? "1" : "0");
    AddLine(text, "blendLogicOps", caps.blendLogicOps ? "1" : "0");
    AddLine(text, "runtimeTextureCompression", caps.runtimeTextureCompression ? "1" : "0");
    AddLine(text, "renderTextureMipmaps", caps.renderTextureMipmaps ? "1" : "0");
    AddLine(text, "textureFormats", FormatIndices(caps.textureFormats, GraphicsCaps::kTextureFormatCount));
    AddLine(text, "renderTextureFormats", FormatIndices(caps.renderTextureFormats, GraphicsCaps::kRenderTextureFormatCount));
    AddLine(text, "textures3D", caps.textures3D ? "1" : "0");
    AddLine(text, "npotTextures", FormatString("%d", caps.npotTextures));
    AddLine(text, "npotRenderTextures", FormatString("%d", caps.npotRenderTextures));
    AddLine(text, "srgbTextures", caps.srgbTextures ? "1" : "0");
    AddLine(text, "renderTextures", caps.renderTextures ? "1" : "0");
    AddLine(text, "cubemapRenderTextures", caps.cubemapRenderTextures ? "1" : "0");
    AddLine(text, "volumeRenderTextures", caps.volumeRenderTextures ? "1" : "0");
    AddLine(text, "packedDepthStencil", caps.packedDepthStencil ? "1" : "0");
    AddLine(text, "depthTextureStencilAttach", caps.depthTextureStencilAttach ? "1" : "0");
    AddLine(text, "depthTextures", caps.depthTextures ? "1" : "0");
    AddLine(text, "depthStencilTextures", caps.depthStencilTextures ? "1" : "0");
    AddLine(text, "shadowSamplers", caps.shadowSamplers ? "1" : "0");
    AddLine(text, "clearTargetsBeforeUse", caps.clearTargetsBeforeUse ? "1" : "0");
    AddLine(text, "bindRenderTargetsImmediately", caps.bindRenderTargetsImmediately ? "1" : "0");
    AddLine(text, "twoSidedStencil", caps.twoSidedStencil ? "1" : "0");
    AddLine(text, "halfFloatVertexData", caps.halfFloatVertexData ? "1" : "0");
    AddLine(text, "deferredLighting", caps.deferredLighting ? "1" : "0");
    AddLine(text, "noShadowCascades", caps.noShadowCascades ? "1" : "0");
    AddLine(text, "maxVertexAttributes", FormatString("%d", caps.maxVertexAttributes));
    AddLine(text, "maxVaryingVectors", FormatString("%d", caps.maxVaryingVectors));
    AddLine(text, "maxSamples", FormatString("%d", caps.maxSamples));
    AddLine(text, "maxVertexTextureUnits", FormatString("%d", caps.maxVertexTextureUnits));
    AddLine(text, "maxSamplesQuery", FormatString("0x%X", caps.maxSamplesQuery));
    AddLine(text, "halfFloatType", FormatString("0x%X", caps.halfFloatType));
    AddLine(text, "gpuPowerVR", caps.gpuPowerVR ? "1" : "0");
    AddLine(text, "gpuMali", caps.gpuMali ? "1" : "0");
    AddLine(text, "gpuAdreno", caps.gpuAdreno ? "1" : "0");
    AddLine(text, "gpuTegra", caps.gpuTegra ? "1" : "0");
    AddLine(text, "programBinaries", caps.programBinaries ? "1" : "0");
    AddLine(text, "glsl300Shaders", caps.glsl300Shaders ? "1" : "0");
    AddLine(text, "debugMarkers", caps.debugMarkers ? "1" : "0");
    AddLine(text, "highpFragmentDefault", caps.highpFragmentDefault ? "1" : "0");
    AddLine(text, "alternateBufferUpload", caps.alternateBufferUpload ? "1" : "0");
    AddLine(text, "qcomAlphaTest", caps.qcomAlphaTest ? "1" : "0");
    AddLine(text, "khrDebug", caps.khrDebug ? "1" : "0");
    AddLine(text, "mappedDynamicRings", caps.mappedDynamicRings ? "1" : "0");
    AddLine(text, "dropNearZeroAlphaTest", caps.dropNearZeroAlphaTest ? "1" : "0");
    AddLine(text, "clientMemoryForSmallDynamicData", caps.clientMemoryForSmallDynamicData ? "1" : "0");
    AddLine(text, "clientMemoryIndices", caps.clientMemoryIndices ? "1" : "0");
    AddLine(text, "depth24", caps.depth24 ? "1" : "0");
    AddLine(text, "bufferMapping", caps.bufferMapping ? "1" : "0");
    AddLine(text, "bufferRangeMapping", caps.bufferRangeMapping ? "1" : "0");
    AddLine(text, "discardFramebuffer", caps.discardFramebuffer ? "1" : "0");
    AddLine(text, "halfFloatLinearFiltering", caps.halfFloatLinearFiltering ? "1" : "0");
    AddLine(text, "resolveMultisample", caps.resolveMultisample ? "1" : "0");
    AddLine(text, "multisampleRenderToTextureExt", caps.multisampleRenderToTextureExt ? "1" : "0");
    AddLine(text, "ipad2ColorMaskWorkaround", caps.ipad2ColorMaskWorkaround ? "1" : "0");
    AddLine(text, "flushAfterTextureUpload", caps.flushAfterTextureUpload ? "1" : "0");
    AddLine(text, "depthNonlinear", caps.depthNonlinear ? "1" : "0");
    AddLine(text, "nvDrawBuffers", caps.nvDrawBuffers ? "1" : "0");
    AddLine(text, "maxUniformBlockSize", FormatString("%d", caps.maxUniformBlockSize));
    AddLine(text, "maxVertexUniformComponents", FormatString("%d", caps.maxVertexUniformComponents));
    AddLine(text, "invalidatingBufferMaps", caps.invalidatingBufferMaps ? "1" : "0");
    AddLine(text, "transformFeedbackSkinning", caps.transformFeedbackSkinning ? "1" : "0");
    AddLine(text, "uniformBufferSkinning", caps.uniformBufferSkinning ? "1" : "0");
    AddLine(text, "noDynamicBufferMapping", caps.noDynamicBufferMapping ? "1" : "0");
    AddLine(text, "maliEmulator", caps.maliEmulator ? "1" : "0");
    return text;
}

std::string CheckGpuSupported()
{
    return std::string();
}
