#pragma once
// The render state of a normal pass: blending, alpha test, depth test and write, culling, depth
// offset, stencil, fog, fixed-function lighting and material colours, and the pass's programs.
// Any number may name a material property instead of a literal (FloatVal), so one pass draws
// differently for different materials. The device state objects are cached per key (the
// material's state hash, or the hash of the values of the properties the state reads).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"

class VertexChannelBindings;
struct PropertyNamesSet;

namespace Quillan
{
class PropertySheet;

// The literal, or the float resolved for its property (the sheet, the global sheet, the device's
// built-ins, 0).
float EvaluateFloat(const FloatVal& value, const PropertySheet* sheet);

struct VectorVal
{
    FloatVal val[4];
    int32_t ref = -1; // whole-vector property, -1 none

    // A set whole-vector id keeps only that id (components literal 0); otherwise each component
    // keeps its literal only when it names no property.
    static VectorVal FromParserColor(const ParserColor& color);
    static VectorVal Literal(float x, float y, float z, float w);
    void Evaluate(const PropertySheet* sheet, float out[4]) const;
};

// Inserts an ordinary property id (not -1, below 0x40000000) into the pass's use set, counting
// its size once, and appends it to the subshader's state property ids unless present.
void RecordPropertyUse(int id, int size, PropertyNamesSet& use, std::vector<int>& subShaderStateIds);
// 0 for an empty list; otherwise MurmurHash2A (seed 0x9747b28c) of the first 4 bytes of each
// property's resolved value, in list order.
uint32_t ComputeStatePropertiesHash(const std::vector<int>& ids, const PropertySheet* sheet);

struct StencilSet
{
    FloatVal comparison = FloatVal::Literal(8);
    FloatVal pass = FloatVal::Literal(0);
    FloatVal fail = FloatVal::Literal(0);
    FloatVal depthFail = FloatVal::Literal(0);

    // Exactly the defaults as literals.
    bool IsUnset() const;
};

class ShaderState
{
public:
    struct CacheEntry
    {
        uint32_t key = 0;
        const DeviceBlendState* blend = nullptr;
        const DeviceDepthState* depth = nullptr;
        const DeviceRasterState* raster = nullptr;
        const DeviceStencilState* stencil = nullptr;
    };

    ShaderState() = default;
    // Releases the programs.
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Makes sure a cache entry for key exists, its objects made from the values evaluated with
    // sheet.
    void GetOrCreateStateObjects(uint32_t key, const PropertySheet* sheet);
    // Collects the properties the cached values read (and whether one is not a declared float of
    // the shader) and appends them to the shader's state property ids.
    void CollectStatePropertyIds(const PropertySheet& defaults, std::vector<int>& shaderStateIds);
    // Fog, programs, fixed-function lighting, material, colour, then the cached state objects of
    // the key; answers the vertex sub-program's channel bindings, or null.
    const VertexChannelBindings* Apply(uint32_t key, const PropertySheet* sheet, int shaderInstanceID);
    // Whether the device can honour the state (the blend object of the first entry).
    bool IsSupported() const;
    // Stores a usable program in its slot (one more reference) or marks the state as having an
    // unsupported program.
    void SetProgram(int slot, Program* program);
    Program* GetProgram(int slot) const { return m_Programs[slot]; }
    // Releases the six programs.
    void ReleasePrograms();
    // Forgets the cached device objects (the device owns and shares them); the keys stay, and each
    // entry's objects are made again when it is next used.
    void ReleaseDeviceResources();
    bool UsesShadowKeywords() const;
    bool HasUnsupportedProgram() const { return m_HasUnsupportedProgram; }
    bool HasVertexProgram() const { return m_Programs[kProgramSlotVertex] != nullptr; }
    const std::vector<CacheEntry>& GetCache() const { return m_Cache; }
    const std::vector<int>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    bool DependsOnUndeclaredProperties() const { return m_DependsOnUndeclared; }

    // The values, in the order of the stored state; filled by BuildShaderState.
    FloatVal alphaTestReference = FloatVal::Literal(0);
    FloatVal shininess = FloatVal::Literal(0);
    VectorVal color = VectorVal::Literal(0, 0, 0, 1);
    VectorVal diffuse = VectorVal::Literal(0, 0, 0, 1);
    VectorVal ambient = VectorVal::Literal(0, 0, 0, 1);
    VectorVal specular = VectorVal::Literal(0, 0, 0, 1);
    VectorVal emission = VectorVal::Literal(0, 0, 0, 1);
    FloatVal stencilReference = FloatVal::Literal(0);
    bool lighting = false;
    bool separateSpecular = false;
    FloatVal fogStart = FloatVal::Literal(0);
    FloatVal fogEnd = FloatVal::Literal(1);
    FloatVal fogDensity = FloatVal::Literal(1);
    VectorVal fogColor = VectorVal::Literal(0, 0, 0, 0);
    int32_t fogMode = 0; // -1 the scene's
    int32_t colorMaterial = 0;
    FloatVal srcBlend = FloatVal::Literal(0), destBlend = FloatVal::Literal(0);
    FloatVal srcBlendAlpha = FloatVal::Literal(0), destBlendAlpha = FloatVal::Literal(0);
    FloatVal blendOp = FloatVal::Literal(0), blendOpAlpha = FloatVal::Literal(0);
    FloatVal colorMask = FloatVal::Literal(0);
    FloatVal alphaTestFunction = FloatVal::Literal(0);
    FloatVal alphaToMask = FloatVal::Literal(0);
    FloatVal depthWrite = FloatVal::Literal(0);
    FloatVal depthTest = FloatVal::Literal(0);
    FloatVal cull = FloatVal::Literal(0);
    FloatVal offsetUnits = FloatVal::Literal(0);
    FloatVal offsetFactor = FloatVal::Literal(0);
    FloatVal stencilReadMask = FloatVal::Literal(255);
    FloatVal stencilWriteMask = FloatVal::Literal(255);
    StencilSet stencil, stencilFront, stencilBack;

private:
    friend void BuildShaderState(const ParserShaderState& parsed, ShaderState& state, PropertyNamesSet& use,
                                 std::vector<int>& subShaderStateIds);
    // Fills the entry's four objects from the values evaluated with sheet.
    void MakeStateObjects(CacheEntry& entry, const PropertySheet* sheet);

    std::vector<CacheEntry> m_Cache;
    Program* m_Programs[kProgramSlots] = {};
    bool m_HasUnsupportedProgram = false;
    std::vector<int> m_StatePropertyIds;
    bool m_DependsOnUndeclared = false;
    // The blend values the first entry was made from, for IsSupported.
    BlendStateDesc m_FirstBlend;
    bool m_HasFirstBlend = false;
};

// Copies the parsed state into state, records the properties its per-apply values read, and makes
// the first cache entry (key 0) from the global sheet.
void BuildShaderState(const ParserShaderState& parsed, ShaderState& state, PropertyNamesSet& use,
                      std::vector<int>& subShaderStateIds);
} // namespace Quillan
