#pragma once
// The parse tree of a Quillan shader text: what the parser (QuillanParser.h) builds while it
// reduces and what the runtime build reads. The records are plain data owned top-down: the shader
// owns its sub-shaders, a sub-shader its passes, a pass its programs and texture stages, a program
// its sub-programs. Deleting the root deletes everything below it.
//
// Also here: the render state the parser accumulates (ParserShaderState, with its defaults), the
// value-or-property-reference number FloatVal, the channel-binding set with its validity rule and
// the combiner words of fixed-function texture stages.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quillan
{
class ShaderErrors;

// A number of the render state: a literal (property id -1) or a reference to a material property
// (value 0, the property's id). Enumerations are literals holding the enumeration value.
struct FloatVal
{
    float val = 0.0f;
    int32_t ref = -1;

    static FloatVal Literal(float value) { return FloatVal{value, -1}; }
    static FloatVal Property(int32_t id) { return FloatVal{0.0f, id}; }
    bool IsReference() const { return ref != -1; }
};

// A colour as written: four components, or a bracketed property name whose id is propertyID (the
// components are then literal 0).
struct ParserColor
{
    std::string name;
    FloatVal r, g, b, a;
    int32_t propertyID = -1;

    static ParserColor Literal(float red, float green, float blue, float alpha);
};

// Tag id to tag value id (ShaderTagIDFromName), ordered by tag id.
using ParserTagMap = std::map<int32_t, int32_t>;

// Adds every tag of from that is not yet in to (the tags already present keep their values).
void MergeTags(ParserTagMap& to, const ParserTagMap& from);

// Mesh channels bound to shader vertex inputs.
// Targets: 1 Vertex, 2 Color, 3 Normal, 4 TexCoord, 5-12 TexCoord0-7, 13-28 Attr0-15 (0 never bound).
// Sources: 0 vertex, 1 normal, 2 color, 3 texcoord, 4 texcoord1, 5 tangent; -1 unknown.
struct ParserBindChannels
{
    static constexpr int kTargetCount = 29;

    int32_t sourceForTarget[kTargetCount];
    uint32_t targetMask = 0;
    uint32_t sourceMask = 0;

    ParserBindChannels() { Reset(); }
    void Reset();
    // Records source -> target. With check set, a pair that IsValidChannelBinding rejects is
    // reported there and not recorded. Target 0 only marks the source as used; targets outside
    // 0-28 are ignored. The source bit is set only for sources 0-31 (an unknown source, -1, is
    // stored in its target slot and sets no source bit).
    void Bind(int source, int target, bool check, ShaderErrors* errors);
    // Copies every recorded binding of other into this set, those of an unknown source (-1)
    // included (later bindings win per target).
    void Merge(const ParserBindChannels& other);
};

// True for the pairs a fixed-function binding may use; otherwise adds "Invalid channel binding
// (%d to %d)" (line 0, an error) to errors (when not null) and answers false.
bool IsValidChannelBinding(int source, int target, ShaderErrors* errors);

// One set of stencil operations and its compare function.
struct ParserStencilOps
{
    FloatVal pass = FloatVal::Literal(0);
    FloatVal fail = FloatVal::Literal(0);
    FloatVal zFail = FloatVal::Literal(0);
    FloatVal comp = FloatVal::Literal(8);
};

// The render state of one level of the text (base, category, sub-shader, pass, material, fog or
// stencil block). Enumerations hold the scanner's token values: compare 0 off, 1 Never .. 8 Always;
// cull 0 off, 1 front, 2 back; blend factors, operations and stencil operations as scanned.
struct ParserShaderState
{
    std::string name;
    FloatVal zTest, zWrite, alphaTestFunction, alphaTestReference, shininess, cull, offsetFactor, offsetUnits;
    bool lighting = false;
    FloatVal alphaToMask;
    FloatVal srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha;
    FloatVal colorMask;
    ParserColor color, diffuse, ambient, specular, emission;
    bool separateSpecular = false;
    ParserStencilOps stencil, stencilFront, stencilBack;
    FloatVal stencilReadMask, stencilWriteMask, stencilRef;
    FloatVal fogStart, fogEnd, fogDensity;
    ParserColor fogColor;
    int32_t fogMode = -1;      // -1 global (the scene's fog), 0 off, 1 linear, 2 exp, 3 exp2
    int32_t gpuProgramID = -1;
    int32_t colorMaterial = 0; // 0 none, 1 Emission, 2 AmbientAndDiffuse
    ParserBindChannels channels;
    ParserTagMap tags;
    int32_t lod = 0;

    ParserShaderState() { SetDefaults(); }
    // The base state of a parse: ZTest LEqual, ZWrite on, cull back, blend One Zero, colour mask
    // RGBA, colours (0, 0, 0, 1), stencil Keep/Always with masks 255, fog following the global fog
    // properties, nothing bound, no tags, LOD 0.
    void SetDefaults();
};

// The options block of a texture property.
struct ParserTextureOptions
{
    std::string matrixName;
    std::string defaultTextureName;
    int32_t dimension = 5;
    int32_t texgenMode = 0;
};

struct ParserProperty
{
    enum Kind : int32_t
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4
    };
    enum Flags : uint32_t
    {
        kHideInInspector = 1,
        kPerRendererData = 2
    };

    std::string name;
    std::string description;
    std::vector<std::string> attributes; // without those turned into flags
    int32_t kind = kColor;
    uint32_t flags = 0;
    float defaults[4] = {0, 0, 0, 0}; // Range: default, minimum, maximum
    std::string textureMatrixName;
    std::string defaultTextureName;
    int32_t dimension = 5; // textures: 2 for 2D and Rect, 3 for 3D, 4 for Cube, 5 for Any
    int32_t texgenMode = 0;

    ParserProperty(std::string name, std::string description, int32_t kind, const std::vector<std::string>& attributes);
};
using ParserPropertyList = std::vector<ParserProperty>;

void AddColorProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, const float value[4]);
void AddVectorProperty(ParserPropertyList& list, std::string name, std::string description,
                       const std::vector<std::string>& attributes, const float value[4]);
void AddFloatProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value);
void AddRangeProperty(ParserPropertyList& list, std::string name, std::string description,
                      const std::vector<std::string>& attributes, float value, float minimum, float maximum);
void AddTextureProperty(ParserPropertyList& list, std::string name, std::string description,
                        const std::vector<std::string>& attributes, const ParserTextureOptions& options);

// Combiner word: bits 0-7 second source, 8-15 operation, 16-23 first source, 24-31 scale.
// Sources: 0 previous, 1 texture, 2 constant, 3 primary; +4 alpha of the source; +8 one minus.
constexpr uint32_t MakeCombiner(uint32_t first, uint32_t operation, uint32_t second, uint32_t scale)
{
    return (scale << 24) | (first << 16) | (operation << 8) | second;
}
constexpr uint32_t kCombinerAlphaBits = 0x00040004u;

struct ParserTextureStage
{
    int32_t textureProperty = -1;
    int32_t matrixProperty = -1;
    uint32_t colorCombiner = 0x01010000u; // texture, scale 1
    uint32_t alphaCombiner = 0x01050004u; // texture alpha, second source previous alpha
    ParserColor constantColor;
    bool hasConstantColor = false;
};

struct ParserVectorParam
{
    enum ValueKind : int32_t
    {
        kFloat = 0,
        kInt = 1,
        kBool = 2
    };
    std::string name;
    int32_t kind = kFloat;
    int32_t index = 0;
    int32_t dimension = 4;
};
struct ParserMatrixParam
{
    std::string name;
    int32_t index = 0;
    int32_t rows = 4;
};
struct ParserTextureParam
{
    std::string name;
    int32_t index = 0;
    int32_t samplerIndex = 0;
    int32_t dimension = 2;
};
struct ParserBufferParam
{
    std::string name;
    int32_t index = 0;
};
struct ParserConstantBuffer
{
    std::string name;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserVectorParam> vectorParams;
    int32_t size = 0;
};
struct ParserConstantBufferBinding
{
    std::string name;
    int32_t slot = 0;
};

struct ParserSubProgram
{
    std::string programText;
    ParserBindChannels channels;
    uint32_t keywordMask[2] = {0, 0};
    std::vector<ParserVectorParam> vectorParams;
    std::vector<ParserMatrixParam> matrixParams;
    std::vector<ParserTextureParam> textureParams;
    std::vector<ParserBufferParam> bufferParams;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserConstantBufferBinding> constantBufferBindings;

    ParserSubProgram();
    // Vector and matrix parameters go into the last opened constant buffer when there is one.
    void AddVectorParam(ParserVectorParam param);
    void AddMatrixParam(ParserMatrixParam param);
    void AddTextureParam(ParserTextureParam param) { textureParams.push_back(std::move(param)); }
    void AddBufferParam(ParserBufferParam param) { bufferParams.push_back(std::move(param)); }
    void AddConstantBuffer(ParserConstantBuffer buffer) { constantBuffers.push_back(std::move(buffer)); }
    void AddConstantBufferBinding(ParserConstantBufferBinding binding)
    {
        constantBufferBindings.push_back(std::move(binding));
    }
    // Rebuilds the keyword mask from the names' keyword indexes (indexes of 64 and above set nothing).
    void SetKeywords(const std::vector<std::string>& names);
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

struct ParserBasePass
{
    enum Kind : int32_t
    {
        kNormal = 0,
        kUse = 1,
        kGrab = 2
    };
    explicit ParserBasePass(int32_t passKind) : kind(passKind) {}
    virtual ~ParserBasePass() = default;
    int32_t kind;
};

// Program kinds index the program slots: 1 vertex "vp", 2 fragment "fp", 3 geometry "gp", 4 hull
// "hp", 5 domain "dp" (slot 0 is never filled).
constexpr int kProgramSlotCount = 6;

struct ParserPass final : ParserBasePass
{
    explicit ParserPass(const ParserShaderState& passState) : ParserBasePass(kNormal), state(passState) {}
    ParserShaderState state;
    std::vector<ParserTextureStage> stages;
    std::unique_ptr<ParserProgram> programs[kProgramSlotCount];
};

struct ParserUsePass final : ParserBasePass
{
    explicit ParserUsePass(std::string passName) : ParserBasePass(kUse), name(std::move(passName)) {}
    std::string name;
};

struct ParserGrabPass final : ParserBasePass
{
    ParserGrabPass() : ParserBasePass(kGrab) {}
    std::string name; // upper case
    std::string textureName;
    ParserTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

struct alignas(16) ParserShader
{
    ParserPropertyList properties;
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditor;
    std::string fallback;
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};
} // namespace Quillan
