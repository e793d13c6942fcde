#pragma once
// The device's shared enumerations and state descriptors. The values are the engine's own; each
// back end converts them to its API's enums (the GLES devices through their render-state tables).
// A descriptor is plain data: two descriptors with equal bytes describe the same state, so the
// devices intern them by value (CreateBlendState and its siblings hand out one object per distinct
// descriptor).
//
// Out-of-range values (from a corrupt material or a bad script call) are the back ends' to reject:
// every enumeration below has a kCount/kLast bound to check against.

#include <cstdint>

// Texture identifiers: small engine-side numbers for textures, mapped to the API's names by the
// device (TextureIdMap). 0 is no texture.
struct TextureID
{
    int32_t m_ID = 0;

    constexpr TextureID() = default;
    constexpr explicit TextureID(int32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const TextureID& other) const { return m_ID == other.m_ID; }
    constexpr bool operator!=(const TextureID& other) const { return m_ID != other.m_ID; }
    constexpr bool operator<(const TextureID& other) const { return m_ID < other.m_ID; }
};

// Depth, stencil and alpha test. 0 turns the test off (for the depth test: no depth test at all;
// for the alpha test: no alpha test), which is not the same as kFuncNever.
enum CompareFunction : int32_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
    kFuncCount = 9
};

enum StencilOp : int32_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
    kStencilOpCount = 8
};

enum BlendMode : int32_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
    kBlendModeCount = 11
};

enum BlendOp : int32_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpCount = 5
};

enum ColorWriteMask : int32_t
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15
};

enum CullMode : int32_t
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
    kCullCount = 3
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
    kPrimitiveTypeCount = 6
};

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    // Asked of a property sheet: any dimension will do.
    kTexDimAny = 5
};

enum TexGenMode : int32_t
{
    kTexGenNone = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
    kTexGenCount = 6
};

// The six program positions of a pass. A combined GLSL ES program travels in the vertex position;
// fixed-function texture binding uses the fragment type.
enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6
};

// Given with a world matrix: bits 0-1 the normalisation the vertex normals need, bit 2 an odd
// number of negative scale axes (the front face flips).
enum GfxTransformType : int32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kNormalizationMask = 3,
    kOddNegativeScaleTransform = 4
};

enum NormalizationMode : int32_t
{
    kNormalizationDisabled = 0,
    kNormalizationScale = 1,
    kNormalizationFull = 2
};

enum ClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7
};

enum FogMode : int32_t
{
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
    kFogModeCount = 4
};

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

// The renderer kinds a device reports; program creation and the fog variants key on them.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES20Desktop = 10,
    kGfxRendererOpenGLES30 = 11
};

struct BlendStateDesc
{
    int32_t srcBlend = kBlendOne;
    int32_t dstBlend = kBlendZero;
    int32_t srcBlendAlpha = kBlendOne;
    int32_t dstBlendAlpha = kBlendZero;
    int32_t blendOp = kBlendOpAdd;
    int32_t blendOpAlpha = kBlendOpAdd;
    int32_t renderTargetWriteMask = kColorWriteAll;
    int32_t alphaTest = kFuncDisabled;
    // Set by the pass state from a material property; the GLES devices do not read it.
    int32_t alphaToMask = 0;

    // Blending is off when colour and alpha both take one of the source and none of the destination.
    bool IsBlendingOff() const
    {
        return srcBlend == kBlendOne && dstBlend == kBlendZero && srcBlendAlpha == kBlendOne && dstBlendAlpha == kBlendZero;
    }
    bool operator==(const BlendStateDesc&) const = default;
};

struct DepthStateDesc
{
    bool depthWrite = true;
    int32_t depthFunc = kFuncLEqual;

    bool operator==(const DepthStateDesc&) const = default;
};

struct StencilStateDesc
{
    bool stencilEnable = false;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    int32_t stencilFuncFront = kFuncAlways;
    int32_t stencilPassOpFront = kStencilOpKeep;
    int32_t stencilFailOpFront = kStencilOpKeep;
    int32_t stencilZFailOpFront = kStencilOpKeep;
    int32_t stencilFuncBack = kFuncAlways;
    int32_t stencilPassOpBack = kStencilOpKeep;
    int32_t stencilFailOpBack = kStencilOpKeep;
    int32_t stencilZFailOpBack = kStencilOpKeep;

    bool operator==(const StencilStateDesc&) const = default;
};

struct RasterStateDesc
{
    int32_t cullMode = kCullBack;
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;

    bool operator==(const RasterStateDesc&) const = default;
};

// The interned state objects. Each holds its descriptor first; a back end derives its own record
// (with the API values worked out once) and hands out pointers to it that live as long as the
// device, so the setters compare pointers only.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
};
struct DeviceDepthState
{
    DepthStateDesc sourceState;
};
struct DeviceStencilState
{
    StencilStateDesc sourceState;
};
struct DeviceRasterState
{
    RasterStateDesc sourceState;
};

struct VertexLightDesc
{
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // position, or direction for a directional light; [3] is padding
    float spotDirection[4] = {0.0f, 0.0f, 1.0f, 0.0f}; // [3] is padding
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f; // degrees; 0 or less: not a spot light
    int32_t type = kLightPoint;
};

struct FogParams
{
    int32_t mode = kFogUnknown;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

// A texture unit ready for the device: what a texture environment of the shader language becomes
// once its property sheet has been consulted (80 bytes, the size the program value buffers reserve
// for a texture parameter).
struct TextureUnitBinding
{
    enum : uint16_t
    {
        kDimensionMask = 0x000F,
        kTexGenShift = 4,
        kTexGenMask = 0x00F0,
        kIdentityMatrixBit = 0x0100
    };

    TextureID texture;
    int32_t secondWord = 0;
    float mipBias = 0.0f;
    uint16_t flags = 0;
    uint16_t pad = 0;
    float matrix[16] = {};

    int GetDimension() const { return flags & kDimensionMask; }
    int GetTexGen() const { return (flags & kTexGenMask) >> kTexGenShift; }
    bool IsIdentityMatrix() const { return (flags & kIdentityMatrixBit) != 0; }
    void SetFlags(int dimension, int texGen, bool identity)
    {
        flags = static_cast<uint16_t>((dimension & kDimensionMask) | ((texGen << kTexGenShift) & kTexGenMask) |
                                      (identity ? kIdentityMatrixBit : 0));
    }
};
static_assert(sizeof(TextureUnitBinding) == 80, "a texture parameter takes 80 bytes of a value buffer");

// Per-draw material property overrides (a property block): records into one float array.
struct MaterialPropertyRecord
{
    int32_t nameId = -1;
    uint8_t rows = 1;
    uint8_t columns = 1;
    uint16_t arraySize = 1;
    int32_t offset = 0; // index of the first float in the block's values
    int32_t texDimension = 0; // 0 for a value; a texture dimension for a texture property
};

struct MaterialPropertyBlockView
{
    const MaterialPropertyRecord* records = nullptr;
    int recordCount = 0;
    const float* values = nullptr;
    int valueCount = 0;
};
