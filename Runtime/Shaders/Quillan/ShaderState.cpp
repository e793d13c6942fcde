/*
 * Turns a parsed pass state into evaluable values and device state objects, and sets them on the
 * device at each draw. BuildShaderState copies the parsed values and makes cache entry 0 from the
 * global sheet; CollectStatePropertyIds must run after it, since it reads those copies. Entries
 * are keyed by a hash of property values, so materials whose values agree share objects. Apply
 * picks or remakes an entry, while colours, fog and reference values are evaluated afresh on each
 * call. Values named by property resolve through the sheet, and what reaches an integer field of a
 * state object is clamped or truncated first.
 */
#include "Runtime/Shaders/Quillan/ShaderState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Hash.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"

namespace Quillan
{
namespace
{
constexpr uint32_t kStateHashSeed = 0x9747b28cu;
// Hash buffers up to this size live on the stack (124 blocks of 16 bytes).
constexpr size_t kStackHashBufferBytes = 124 * 16;

// An ordinary material property: not "none" (-1) and not one of the device's built-in values
// (ids with either of the two top bits set, 0x40000000 and above as unsigned).
bool IsOrdinaryProperty(int32_t id)
{
    // As unsigned, -1 is 0xFFFFFFFF and would fail the second test too, as does any other negative
    // id. The last id accepted is 0x3FFFFFFF.
    return id != -1 && static_cast<uint32_t>(id) < 0x40000000u;
}

// The float value of a property: the sheet's resolution when there is a sheet; without one the
// global sheet's; without that the device's built-in value of a built-in id, else 0.
const float* ResolveValue(int32_t id, const PropertySheet* sheet)
{
    // Static, because callers receive a pointer to it and read it after this function has
    // returned.
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (sheet == nullptr)
        sheet = PropertySheet::GetGlobal();
    ShaderPropertySource source = kPropertyNotFound;
    if (sheet != nullptr)
    {
        // Once there is a sheet, its answer is final: a null result becomes zero here, and the
        // device lookup below is not tried. The source output is required by the call but not
        // used.
        const float* value = sheet->GetValueProp(id, &source);
        return value != nullptr ? value : kZero;
    }
    if (IsGfxDevice())
    {
        // Reached only when neither the caller nor the global sheet supplied one, which is why the
        // device's existence is checked first.
        if (const float* value = GetGfxDevice().GetBuiltinParamValues().GetValueByPropertyId(id))
            return value;
    }
    return kZero;
}

const float* ResolveVector(int32_t id, const PropertySheet* sheet)
{
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (sheet == nullptr)
        sheet = PropertySheet::GetGlobal();
    ShaderPropertySource source = kPropertyNotFound;
    if (sheet != nullptr)
    {
        // The result must point at four readable floats, because VectorVal::Evaluate copies 16
        // bytes from it; ResolveValue's callers read only the first float.
        const float* value = sheet->GetVectorValueProp(id, &source);
        return value != nullptr ? value : kZero;
    }
    if (IsGfxDevice())
    {
        if (const float* value = GetGfxDevice().GetBuiltinParamValues().GetValueByPropertyId(id))
            return value;
    }
    return kZero;
}

// An evaluated float as an int32 within [low, high]. The clamp is done on the float, before the
// conversion, so that NaN (taken as the lower bound) and values beyond the int32 range never reach
// a float-to-int conversion they would make undefined.
int32_t ClampToInt(float value, int32_t low, int32_t high)
{
    // Written as a negated comparison so that NaN, which compares false with everything, takes
    // this branch. A plain "value < low" would let it through to the conversion.
    if (!(value >= static_cast<float>(low)))
        return low;
    // high + 1 is exact as a float for the bounds used here (small enumerations and INT32_MAX,
    // whose float neighbour above is 2^31); anything at or past it is the upper bound.
    if (value >= static_cast<float>(static_cast<int64_t>(high) + 1))
        return high;
    // The conversion drops the fraction: with bounds 0 and 8, 8.9 is below 9 and becomes 8, 3.7
    // becomes 3, and -0.5 has already returned 0 above.
    return std::min(static_cast<int32_t>(value), high);
}

int32_t TruncateToInt32(float value)
{
    // INT32_MIN is exactly -2^31 as a float, so the lower test is exact as well. 4e9 gives
    // 2147483647 and NaN gives INT32_MIN.
    return ClampToInt(value, INT32_MIN, INT32_MAX);
}

FloatVal CopyFloat(const FloatVal& parsed)
{
    // The runtime keeps the literal only; a property reference stores 0 beside its id.
    return parsed.ref != -1 ? FloatVal::Property(parsed.ref) : FloatVal::Literal(parsed.val);
}

StencilSet CopyStencil(const ParserStencilOps& parsed)
{
    StencilSet set;
    set.comparison = CopyFloat(parsed.comp);
    set.pass = CopyFloat(parsed.pass);
    set.fail = CopyFloat(parsed.fail);
    set.depthFail = CopyFloat(parsed.zFail);
    return set;
}

bool IsLiteral(const FloatVal& value, float literal)
{
    // A property reference never counts as a literal, even if it would resolve to the same number.
    return value.ref == -1 && value.val == literal;
}

void RecordFloat(const FloatVal& value, PropertyNamesSet& use, std::vector<int>& ids)
{
    // A literal has ref -1, which RecordPropertyUse drops, so callers need not test for it. The 4
    // is the size of one float in bytes.
    RecordPropertyUse(value.ref, 4, use, ids);
}

void RecordVector(const VectorVal& value, PropertyNamesSet& use, std::vector<int>& ids)
{
    if (value.ref != -1)
    {
        // A whole-vector property counts as one 16-byte value, and its components are skipped
        // because Evaluate ignores them too. Without one, each component may name its own 4-byte
        // property.
        RecordPropertyUse(value.ref, 16, use, ids);
        return;
    }
    for (const FloatVal& component : value.val)
        RecordFloat(component, use, ids);
}

struct EvaluatedStencil
{
    int32_t comparison, pass, fail, depthFail;
};

EvaluatedStencil EvaluateStencil(const StencilSet& set, const PropertySheet* sheet)
{
    // Material values can be any float, so the comparison is held to 0-8 and the three operations
    // to 0-7 before they reach the descriptor.
    return {ClampToInt(EvaluateFloat(set.comparison, sheet), 0, 8), ClampToInt(EvaluateFloat(set.pass, sheet), 0, 7),
            ClampToInt(EvaluateFloat(set.fail, sheet), 0, 7), ClampToInt(EvaluateFloat(set.depthFail, sheet), 0, 7)};
}

// The blend description of the state's values evaluated with sheet.
BlendStateDesc MakeBlendDesc(const ShaderState& state, const PropertySheet* sheet)
{
    // Out-of-range material values are pulled to the nearest bound instead of being passed on: a
    // blend factor of 12 becomes 10, and a colour mask of -1 becomes 0, which writes no channel.
    BlendStateDesc blend;
    blend.srcBlend = ClampToInt(EvaluateFloat(state.srcBlend, sheet), 0, 10);
    blend.dstBlend = ClampToInt(EvaluateFloat(state.destBlend, sheet), 0, 10);
    blend.srcBlendAlpha = ClampToInt(EvaluateFloat(state.srcBlendAlpha, sheet), 0, 10);
    blend.dstBlendAlpha = ClampToInt(EvaluateFloat(state.destBlendAlpha, sheet), 0, 10);
    blend.blendOp = ClampToInt(EvaluateFloat(state.blendOp, sheet), 0, 20);
    blend.blendOpAlpha = ClampToInt(EvaluateFloat(state.blendOpAlpha, sheet), 0, 20);
    blend.renderTargetWriteMask = ClampToInt(EvaluateFloat(state.colorMask, sheet), 0, 15);
    blend.alphaTest = ClampToInt(EvaluateFloat(state.alphaTestFunction, sheet), 0, 8);
    // A switch rather than a number: any non-zero value turns it on, so 0.5 counts as on where
    // truncation would have made it 0.
    blend.alphaToMask = EvaluateFloat(state.alphaToMask, sheet) != 0.0f ? 1 : 0;
    return blend;
}
} // namespace

float EvaluateFloat(const FloatVal& value, const PropertySheet* sheet)
{
    if (value.ref == -1)
        return value.val;
    // Only the first component is used, so a state value that names a vector property reads its x.
    return ResolveValue(value.ref, sheet)[0];
}

VectorVal VectorVal::FromParserColor(const ParserColor& color)
{
    VectorVal out;
    if (color.propertyID != -1)
    {
        out.ref = color.propertyID;
        // The parsed components are dropped here, so a property named by one of them is neither
        // evaluated nor recorded once the whole vector has an id.
        for (FloatVal& component : out.val)
            component = FloatVal::Literal(0);
        return out;
    }
    out.val[0] = CopyFloat(color.r);
    out.val[1] = CopyFloat(color.g);
    out.val[2] = CopyFloat(color.b);
    out.val[3] = CopyFloat(color.a);
    return out;
}

VectorVal VectorVal::Literal(float x, float y, float z, float w)
{
    VectorVal out;
    out.val[0] = FloatVal::Literal(x);
    out.val[1] = FloatVal::Literal(y);
    out.val[2] = FloatVal::Literal(z);
    out.val[3] = FloatVal::Literal(w);
    return out;
}

void VectorVal::Evaluate(const PropertySheet* sheet, float out[4]) const
{
    if (ref != -1)
    {
        // Copies the values out, so the caller's array does not depend on the sheet's storage
        // afterwards.
        std::memcpy(out, ResolveVector(ref, sheet), 4 * sizeof(float));
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateFloat(val[i], sheet);
}

void RecordPropertyUse(int id, int size, PropertyNamesSet& use, std::vector<int>& subShaderStateIds)
{
    if (!IsOrdinaryProperty(id))
        return;
    // The insert reports success only for a new id, so an id recorded twice with size 4 adds 4
    // bytes, not 8. The size given first is the one counted.
    if (use.names.insert(id).second)
        use.valueBytes += size;
    // Checked separately from the use set, since the two collections are independent and an id may
    // be new to one but not the other. First-seen order is kept, and that order matters to any
    // hash taken over the list.
    if (std::find(subShaderStateIds.begin(), subShaderStateIds.end(), id) == subShaderStateIds.end())
        subShaderStateIds.push_back(id);
}

uint32_t ComputeStatePropertiesHash(const std::vector<int>& ids, const PropertySheet* sheet)
{
    // Zero is also the key BuildShaderState gives the first entry, so a state that reads no
    // properties lands on that entry.
    if (ids.empty())
        return 0;
    // Four bytes per id, so the 1984-byte stack buffer holds 496 ids; the 497th moves the whole
    // buffer to the heap.
    const size_t bytes = ids.size() * 4;
    alignas(16) uint8_t stackBuffer[kStackHashBufferBytes];
    uint8_t* buffer = stackBuffer;
    if (bytes > sizeof(stackBuffer))
        buffer = static_cast<uint8_t*>(MallocWithLabel(bytes, kDefaultMemoryAlignment, kMemTempAlloc));
    // Hashes the first float only, the part EvaluateFloat reads. The bytes are compared, not the
    // numbers, so 0.0 and -0.0 give different keys; that costs an extra cache entry but does not
    // change the state drawn.
    for (size_t i = 0; i < ids.size(); ++i)
        std::memcpy(buffer + i * 4, ResolveValue(ids[i], sheet), 4);
    const uint32_t hash = MurmurHash2A(buffer, bytes, kStateHashSeed);
    if (buffer != stackBuffer)
        FreeWithLabel(buffer, kMemTempAlloc);
    return hash;
}

bool StencilSet::IsUnset() const
{
    // One property reference among the four is enough to make the set count as set, whatever it
    // resolves to, so the stencil test is then enabled for every material.
    return IsLiteral(comparison, 8.0f) && IsLiteral(pass, 0.0f) && IsLiteral(fail, 0.0f) && IsLiteral(depthFail, 0.0f);
}

ShaderState::~ShaderState()
{
    // Only program references are given back; the cached state objects belong to the device.
    ReleasePrograms();
}

void ShaderState::GetOrCreateStateObjects(uint32_t key, const PropertySheet* sheet)
{
    // Only the key is compared, never the values, so a caller must pass a key that stands for what
    // the sheet resolves to. An existing entry keeps its objects even if the sheet differs.
    for (CacheEntry& entry : m_Cache)
    {
        if (entry.key == key)
        {
            // The four objects are set and cleared together, so a null blend object means that all
            // of them were forgotten.
            if (entry.blend == nullptr)
                MakeStateObjects(entry, sheet);
            return;
        }
    }
    CacheEntry entry;
    entry.key = key;
    // Pushed before its objects are made, because MakeStateObjects recognises the first entry by
    // its address in m_Cache. The push may move the existing entries, so no pointer or reference
    // to one may be held across this call.
    m_Cache.push_back(entry);
    MakeStateObjects(m_Cache.back(), sheet);
}

void ShaderState::MakeStateObjects(CacheEntry& entry, const PropertySheet* sheet)
{
    // Each property-capable value read in this function must also be listed in
    // CollectStatePropertyIds. Otherwise two materials that differ only in that value would get
    // the same key and share one set of objects.
    const BlendStateDesc blend = MakeBlendDesc(*this, sheet);

    DepthStateDesc depth;
    depth.depthWrite = EvaluateFloat(depthWrite, sheet) != 0.0f;
    depth.depthFunc = ClampToInt(EvaluateFloat(depthTest, sheet), 0, 8);

    RasterStateDesc raster;
    raster.cullMode = ClampToInt(EvaluateFloat(cull, sheet), 0, 2);
    // The units lose their fraction toward zero (-1.7 becomes -1), while the slope factor below
    // keeps it.
    raster.depthBias = static_cast<float>(TruncateToInt32(EvaluateFloat(offsetUnits, sheet)));
    raster.slopeScaledDepthBias = EvaluateFloat(offsetFactor, sheet);

    StencilStateDesc stencilDesc;
    stencilDesc.stencilEnable = false;
    // Keeps the low eight bits instead of clamping: -1 gives 255 and 256 gives 0.
    stencilDesc.readMask = static_cast<uint8_t>(TruncateToInt32(EvaluateFloat(stencilReadMask, sheet)) & 0xFF);
    stencilDesc.writeMask = static_cast<uint8_t>(TruncateToInt32(EvaluateFloat(stencilWriteMask, sheet)) & 0xFF);
    // The general set applies to the faces that are drawn: the back faces when the front ones are
    // culled, otherwise the front faces.
    const StencilSet* front = &stencilFront;
    const StencilSet* back = &stencilBack;
    // A general set replaces the chosen face's own set as a whole; the two are not merged field by
    // field. The other face keeps its own set.
    if (!stencil.IsUnset())
    {
        if (raster.cullMode == kCullFront)
            back = &stencil;
        else
            front = &stencil;
    }
    // Either face alone switches the stencil test on. A face whose set is unset keeps the
    // descriptor's default operations.
    if (!front->IsUnset())
    {
        const EvaluatedStencil ops = EvaluateStencil(*front, sheet);
        stencilDesc.stencilEnable = true;
        stencilDesc.stencilFuncFront = ops.comparison;
        stencilDesc.stencilPassOpFront = ops.pass;
        stencilDesc.stencilFailOpFront = ops.fail;
        stencilDesc.stencilZFailOpFront = ops.depthFail;
    }
    if (!back->IsUnset())
    {
        const EvaluatedStencil ops = EvaluateStencil(*back, sheet);
        stencilDesc.stencilEnable = true;
        stencilDesc.stencilFuncBack = ops.comparison;
        stencilDesc.stencilPassOpBack = ops.pass;
        stencilDesc.stencilFailOpBack = ops.fail;
        stencilDesc.stencilZFailOpBack = ops.depthFail;
    }

    GfxDevice& device = GetGfxDevice();
    entry.blend = device.CreateBlendState(blend);
    entry.depth = device.CreateDepthState(depth);
    entry.raster = device.CreateRasterState(raster);
    entry.stencil = device.CreateStencilState(stencilDesc);
    // True also when the first entry is remade, so the recorded blend values follow it. Entries
    // for other keys leave them alone, which makes the support check independent of the material
    // being drawn.
    if (&entry == &m_Cache.front())
    {
        // The support check reads the blend values of the first entry as this state asked for
        // them: a device may replace values it cannot honour in the object it hands out.
        m_FirstBlend = blend;
        m_HasFirstBlend = true;
    }
}

void ShaderState::CollectStatePropertyIds(const PropertySheet& defaults, std::vector<int>& shaderStateIds)
{
    // Starting afresh lets the collection be repeated without keeping ids from an earlier run.
    m_StatePropertyIds.clear();
    m_DependsOnUndeclared = false;
    // These are the values MakeStateObjects evaluates. The alpha test and stencil references are
    // left out because Apply passes them when it binds the objects, so they need no place in the
    // key.
    const FloatVal* const values[] = {
        &alphaTestFunction, &srcBlend, &destBlend, &srcBlendAlpha, &destBlendAlpha, &colorMask,
        &alphaToMask, &blendOp, &blendOpAlpha, &depthWrite, &depthTest, &cull, &offsetUnits,
        &offsetFactor, &stencilReadMask, &stencilWriteMask,
        &stencil.comparison, &stencil.pass, &stencil.fail, &stencil.depthFail,
        &stencilFront.comparison, &stencilFront.pass, &stencilFront.fail, &stencilFront.depthFail,
        &stencilBack.comparison, &stencilBack.pass, &stencilBack.fail, &stencilBack.depthFail};
    const PropertySheet::Floats& declared = defaults.GetFloats();
    for (const FloatVal* value : values)
    {
        const int32_t id = value->ref;
        if (!IsOrdinaryProperty(id))
            continue;
        if (std::find(m_StatePropertyIds.begin(), m_StatePropertyIds.end(), id) == m_StatePropertyIds.end())
            m_StatePropertyIds.push_back(id);
        // Looks among the declared floats only. One missing id makes Apply ignore the key it is
        // given and hash this state's own properties instead.
        if (declared.find(id) == declared.end())
            m_DependsOnUndeclared = true;
    }
    for (int id : m_StatePropertyIds)
    {
        if (std::find(shaderStateIds.begin(), shaderStateIds.end(), id) == shaderStateIds.end())
            shaderStateIds.push_back(id);
    }
}

const VertexChannelBindings* ShaderState::Apply(uint32_t key, const PropertySheet* sheet, int shaderInstanceID)
{
    GfxDevice& device = GetGfxDevice();

    // Fog comes first: the programs pick their parameter set by the device's current fog mode.
    const int mode = fogMode == -1 ? GetSceneFogMode() : fogMode;
    // Fog values are evaluated only when fog is on. The other branch disables it explicitly, so
    // that a pass without fog does not inherit what an earlier pass enabled.
    if (mode != kFogDisabled)
    {
        FogParams fog;
        fog.mode = mode;
        fogColor.Evaluate(sheet, fog.color);
        fog.start = EvaluateFloat(fogStart, sheet);
        fog.end = EvaluateFloat(fogEnd, sheet);
        fog.density = EvaluateFloat(fogDensity, sheet);
        device.EnableFog(fog);
    }
    else
    {
        device.DisableFog();
    }

    // Cleared first, so a slot that receives no variant, and slot 0, which is never filled, is
    // null.
    SubProgram* programs[kProgramSlots] = {};
    SelectSubPrograms(*this, shaderInstanceID, programs);
    SetGpuProgramsOnDevice(device, programs, sheet);

    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    // Tests the stored program, not the variant just selected, so the material is still sent when
    // the vertex program has no matching variant.
    if (lighting || HasVertexProgram())
    {
        float ambientValue[4], diffuseValue[4], specularValue[4], emissionValue[4];
        ambient.Evaluate(sheet, ambientValue);
        diffuse.Evaluate(sheet, diffuseValue);
        specular.Evaluate(sheet, specularValue);
        emission.Evaluate(sheet, emissionValue);
        device.SetMaterial(ambientValue, diffuseValue, specularValue, emissionValue, EvaluateFloat(shininess, sheet));
    }
    float colorValue[4];
    color.Evaluate(sheet, colorValue);
    device.SetColor(colorValue);

    // Entry 0 is made at build time from the global sheet (and made again from it when the
    // device objects were forgotten); any other entry is remade from the sheet that draws with
    // its key, the values its key stands for.
    if (m_Cache.empty())
        GetOrCreateStateObjects(0, PropertySheet::GetGlobal());
    if (m_DependsOnUndeclared)
    {
        // The id list cannot be empty here, since the flag is set only for an id that was also
        // collected. The call below may grow m_Cache, so the entry pointer is taken after it.
        key = ComputeStatePropertiesHash(m_StatePropertyIds, sheet);
        GetOrCreateStateObjects(key, sheet);
    }
    // A key without an entry draws with the first one; nothing is created for it here. Unless the
    // key was computed just above, its entry must have been made beforehand through
    // GetOrCreateStateObjects. The cache cannot be empty at this point.
    CacheEntry* entry = &m_Cache.front();
    for (CacheEntry& candidate : m_Cache)
    {
        if (candidate.key == key)
        {
            entry = &candidate;
            break;
        }
    }
    // The first entry is remade from the global sheet even when it was reached as the fallback for
    // another key. Using the drawing sheet would leave one material's values in an entry that
    // others share.
    if (entry->blend == nullptr)
        MakeStateObjects(*entry, entry == &m_Cache.front() ? PropertySheet::GetGlobal() : sheet);
    // The reference value travels beside the object, so materials that differ only in it share one
    // cache entry. The stencil reference below works the same way.
    device.SetBlendState(entry->blend, EvaluateFloat(alphaTestReference, sheet));
    device.SetDepthState(entry->depth);
    device.SetRasterState(entry->raster);
    device.SetStencilState(entry->stencil, TruncateToInt32(EvaluateFloat(stencilReference, sheet)));

    SubProgram* vertex = programs[kProgramSlotVertex];
    return vertex != nullptr ? vertex->GetChannels() : nullptr;
}

bool ShaderState::IsSupported() const
{
    // A rejected program decides the answer at once, whatever the blend values are.
    if (m_HasUnsupportedProgram)
        return false;
    if (!m_HasFirstBlend)
        return true; // never built: nothing asked of the device
    const BlendStateDesc& blend = m_FirstBlend;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Counts only a side's own colour used as its factor: source colour on the source, destination
    // colour on the destination. A source factor of destination colour does not need this
    // capability.
    const bool colorFactors = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
                              blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (colorFactors && !caps.blendColorFactors)
        return false;
    // Without separate alpha blending, the alpha factors and operation must equal the colour ones.
    // A pass that sets them to the same values still passes.
    if (!caps.separateAlphaBlend && (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend ||
                                     blend.blendOpAlpha != blend.blendOp))
        return false;
    const auto isSubtract = [](int op) { return op == kBlendOpSub || op == kBlendOpRevSub; };
    const auto isMinMax = [](int op) { return op == kBlendOpMin || op == kBlendOpMax; };
    // One subtracting operation, in colour or in alpha, is enough to need the capability; minimum
    // and maximum are tested the same way below.
    if ((isSubtract(blend.blendOp) || isSubtract(blend.blendOpAlpha)) && !caps.blendSubtract)
        return false;
    if ((isMinMax(blend.blendOp) || isMinMax(blend.blendOpAlpha)) && !caps.blendMinMax)
        return false;
    // Logical operations replace the whole colour write, so only the colour operation counts.
    if (blend.blendOp >= 5 && blend.blendOp <= 20 && !caps.blendLogicOps)
        return false;
    return true;
}

void ShaderState::SetProgram(int slot, Program* program)
{
    // A rejected program leaves the slot's current one in place. The mark stays: neither a later
    // accepted program nor ReleasePrograms clears it.
    if (program == nullptr || !program->IsUsable() || slot < 0 || slot >= kProgramSlots)
    {
        m_HasUnsupportedProgram = true;
        return;
    }
    // The new reference is taken before the old one is released, so storing the program that
    // already fills the slot cannot drop its count to zero in between. The caller keeps its own
    // reference.
    program->AddRef();
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
}

void ShaderState::ReleasePrograms()
{
    // Iterates by reference so that each slot is really nulled. A second call, such as the
    // destructor's after an explicit release, then finds nothing to release.
    for (Program*& program : m_Programs)
    {
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
    }
}

// The recorded first blend values are kept as well, so IsSupported goes on answering from them
// until the first entry is remade. Entry order is unchanged, which keeps entry 0 at the front.
void ShaderState::ReleaseDeviceResources()
{
    // The keys stay: each entry's objects are made again, on the device of the time, when a draw
    // next uses the entry.
    for (CacheEntry& entry : m_Cache)
        entry = CacheEntry{entry.key, nullptr, nullptr, nullptr, nullptr};
}

bool ShaderState::UsesShadowKeywords() const
{
    // Reads a flag that each program refreshes in GetChannelMask, so the answer is only as recent
    // as that call.
    for (const Program* program : m_Programs)
    {
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    }
    return false;
}

void BuildShaderState(const ParserShaderState& parsed, ShaderState& state, PropertyNamesSet& use,
                      std::vector<int>& subShaderStateIds)
{
    // Needed when a state is built again: an old entry with key 0 would be found by the last call
    // below and keep objects made from the previous values.
    state.m_Cache.clear();
    state.m_HasFirstBlend = false;

    state.alphaTestReference = CopyFloat(parsed.alphaTestReference);
    state.shininess = CopyFloat(parsed.shininess);
    state.color = VectorVal::FromParserColor(parsed.color);
    state.diffuse = VectorVal::FromParserColor(parsed.diffuse);
    state.ambient = VectorVal::FromParserColor(parsed.ambient);
    state.specular = VectorVal::FromParserColor(parsed.specular);
    state.emission = VectorVal::FromParserColor(parsed.emission);
    state.stencilReference = CopyFloat(parsed.stencilRef);
    state.lighting = parsed.lighting;
    state.separateSpecular = parsed.separateSpecular;
    state.fogStart = CopyFloat(parsed.fogStart);
    state.fogEnd = CopyFloat(parsed.fogEnd);
    state.fogDensity = CopyFloat(parsed.fogDensity);
    state.fogColor = VectorVal::FromParserColor(parsed.fogColor);
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;
    state.srcBlend = CopyFloat(parsed.srcBlend);
    state.destBlend = CopyFloat(parsed.destBlend);
    state.srcBlendAlpha = CopyFloat(parsed.srcBlendAlpha);
    state.destBlendAlpha = CopyFloat(parsed.destBlendAlpha);
    state.blendOp = CopyFloat(parsed.blendOp);
    state.blendOpAlpha = CopyFloat(parsed.blendOpAlpha);
    state.colorMask = CopyFloat(parsed.colorMask);
    state.alphaTestFunction = CopyFloat(parsed.alphaTestFunction);
    state.alphaToMask = CopyFloat(parsed.alphaToMask);
    state.depthWrite = CopyFloat(parsed.zWrite);
    state.depthTest = CopyFloat(parsed.zTest);
    state.cull = CopyFloat(parsed.cull);
    state.offsetUnits = CopyFloat(parsed.offsetUnits);
    state.offsetFactor = CopyFloat(parsed.offsetFactor);
    state.stencilReadMask = CopyFloat(parsed.stencilReadMask);
    state.stencilWriteMask = CopyFloat(parsed.stencilWriteMask);
    state.stencil = CopyStencil(parsed.stencil);
    state.stencilFront = CopyStencil(parsed.stencilFront);
    state.stencilBack = CopyStencil(parsed.stencilBack);

    // The values Apply evaluates at every draw (the cached state objects are keyed separately).
    RecordFloat(state.shininess, use, subShaderStateIds);
    RecordVector(state.color, use, subShaderStateIds);
    RecordVector(state.diffuse, use, subShaderStateIds);
    RecordVector(state.ambient, use, subShaderStateIds);
    RecordVector(state.specular, use, subShaderStateIds);
    RecordVector(state.emission, use, subShaderStateIds);
    RecordFloat(state.fogStart, use, subShaderStateIds);
    RecordFloat(state.fogEnd, use, subShaderStateIds);
    RecordFloat(state.fogDensity, use, subShaderStateIds);
    RecordVector(state.fogColor, use, subShaderStateIds);
    RecordFloat(state.alphaTestReference, use, subShaderStateIds);
    RecordFloat(state.stencilReference, use, subShaderStateIds);

    // Comes last because it evaluates the values copied above. It runs even when they name
    // properties, since Apply falls back on this entry and IsSupported judges the state by its
    // blend values.
    state.GetOrCreateStateObjects(0, PropertySheet::GetGlobal());
}
} // namespace Quillan
