#pragma once
// GraphicsCaps: the process-wide capability record of the graphics device. It is built with the
// defaults below at static initialisation, filled once by the device creation (the OpenGL ES 2.0
// or 3.0 capability routine, GLES/GLESCapabilities.h), completed by UpdateDeferredLightingCap, and
// only read afterwards. Every rendering subsystem reads it to choose formats, limits and
// work-arounds, so fields a creation path leaves alone keep the defaults given here.
//
// Flags are one byte (bool), counts signed 32-bit, GL enums unsigned. Main thread only.

#include <cstdint>
#include <string>

struct GraphicsCaps
{
    static const int kTextureFormatCount = 60;
    static const int kRenderTextureFormatCount = 20;

    GraphicsCaps();

    std::string rendererName;
    std::string vendorName;
    std::string versionText;
    std::string fixedVersionText;
    std::string driverVersionText;

    int shaderLevel = 20;
    float videoMemoryMB = 16.0f;
    int maxLights = 8;
    int maxAnisotropy = 1;
    int maxTextureUnits = 8;
    int maxTextureImageUnits = 1;
    int maxTextureCoords = 1;
    int maxTextureSize = 256;
    int maxCubemapSize = 64;
    int maxRenderTextureSize = 128;
    int maxDrawBuffers = 1;

    bool anisotropicFiltering = false;
    bool mipLodBias = false;
    bool mipMaxLevel = false;
    bool fixedFunctionPasses = true;
    bool multisampleRenderTargets = false;
    bool multisampleRenderToTexture = false;
    bool blendColorFactors = false;
    bool separateAlphaBlend = false;
    bool blendSubtract = false;
    bool blendMinMax = false;
    bool blendLogicOps = false;
    bool runtimeTextureCompression = false;
    bool renderTextureMipmaps = false;

    // Index = texture format number (formats 0 to 14 supported by default).
    bool textureFormats[kTextureFormatCount];
    // Index = render-texture format number (formats 7 and 9 by default).
    bool renderTextureFormats[kRenderTextureFormatCount];

    bool textures3D = false;
    // 0 none, 1 restricted (no mip maps, clamp only), 2 full.
    int npotTextures = 0;
    int npotRenderTextures = 0;
    bool srgbTextures = false;
    bool renderTextures = false;
    bool cubemapRenderTextures = false;
    bool volumeRenderTextures = false;
    bool packedDepthStencil = false;
    bool depthTextureStencilAttach = false;
    bool depthTextures = false;
    bool depthStencilTextures = false;
    bool shadowSamplers = false;
    bool clearTargetsBeforeUse = false;
    bool bindRenderTargetsImmediately = false;
    bool twoSidedStencil = false;
    bool halfFloatVertexData = false;
    bool deferredLighting = false;
    bool noShadowCascades = false;
    // Shadows: the device collects screen-space shadows itself (neither OpenGL ES device does);
    // native shadow maps (shadowSamplers) are not used for spot lights; shadow maps are never
    // filtered bilinearly; soft shadows are refused (the OpenGL ES 2.0 device).
    bool screenSpaceShadows = false;
    bool noNativeShadowMapsForSpot = false;
    bool noBilinearShadowMaps = false;
    bool noSoftShadows = false;

    int maxVertexAttributes = 0;
    int maxVaryingVectors = 0;
    int maxSamples = 0;
    int maxVertexTextureUnits = 0;
    uint32_t maxSamplesQuery = 0;
    uint32_t halfFloatType = 0;

    // Vendor flags from the renderer string. gpuPowerVR is forced on by both creation paths, so
    // its rules hold on every device (Mesa included).
    bool gpuPowerVR = false;
    bool gpuMali = false;
    bool gpuAdreno = false;
    bool gpuTegra = false;

    bool programBinaries = false;
    bool glsl300Shaders = false;
    bool debugMarkers = false;
    // Fragment programs get "precision highp float;" when set, else mediump.
    bool highpFragmentDefault = false;
    bool alternateBufferUpload = false;
    bool qcomAlphaTest = false;
    bool khrDebug = false;
    bool mappedDynamicRings = false;
    bool dropNearZeroAlphaTest = false;
    bool clientMemoryForSmallDynamicData = false;
    bool clientMemoryIndices = false;
    bool depth24 = false;
    bool bufferMapping = false;
    bool bufferRangeMapping = false;
    bool discardFramebuffer = false;
    bool halfFloatLinearFiltering = false;
    bool resolveMultisample = false;
    bool multisampleRenderToTextureExt = false;
    bool ipad2ColorMaskWorkaround = false;
    bool flushAfterTextureUpload = false;
    // Textures are updated through their in-memory image and uploaded whole, not by sub-rectangle
    // uploads (the dynamic fonts consult it).
    bool textureImageCopies = false;
    bool depthNonlinear = false;
    bool nvDrawBuffers = false;

    // OpenGL ES 3.0 only.
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    bool invalidatingBufferMaps = false;
    bool transformFeedbackSkinning = false;
    bool uniformBufferSkinning = false;
    bool noDynamicBufferMapping = false;
    bool maliEmulator = false;
};

// The one record. A reference to a static instance, so it exists before any creation code runs.
GraphicsCaps& GetGraphicsCaps();
#define gGraphicsCaps (GetGraphicsCaps())

// The physical memory of the machine in MB (0 when it cannot be read).
int GetPhysicalMemoryMB();

// The video-memory estimate from the physical memory: the smallest power of two not below it,
// divided by 4; 0 for 0 MB.
int VideoMemoryMBFromPhysicalMemory(int physicalMemoryMB);

// The driver version behind "OpenGL ES <digit>... ": everything after the third word when the
// words are "OpenGL*", "ES*" and one starting with a digit and a space follows; else "n/a".
std::string ParseDriverVersion(const std::string& versionText);

// Sets deferredLighting from the finished record (run once the device exists). The physical
// memory argument is the MB count the rule compares against 450 (0 counts as enough).
void UpdateDeferredLightingCap(GraphicsCaps& caps, int physicalMemoryMB);
void UpdateDeferredLightingCap(GraphicsCaps& caps);

// The record as text, one "name: value" line per field (the format lists as the indices set).
std::string FormatGraphicsCaps(const GraphicsCaps& caps);

// Why the GPU cannot run the engine: always empty, every GPU that produced a device is accepted.
std::string CheckGpuSupported();
