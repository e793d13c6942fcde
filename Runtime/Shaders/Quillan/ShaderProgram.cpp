#include "Runtime/Shaders/Quillan/ShaderProgram.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <map>
#include <vector>

namespace Quillan
{
namespace
{
constexpr KeywordMask kAllKeywords = ~KeywordMask(0);

// The device programs are made on and released through; the null device while none is set (a
// tool without graphics), as program creation itself does.
GfxDevice& CurrentDevice()
{
    return IsGfxDevice() ? GetGfxDevice() : static_cast<GfxDevice&>(GetNullGfxDevice());
}

int CurrentRenderer()
{
    return IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
}

void DestroySubProgramOnDevice(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DestroySubProgram(subProgram);
    else
        delete subProgram;
}

KeywordMask MaskOf(const ParserSubProgram& parsed)
{
    return (static_cast<KeywordMask>(parsed.keywordMask[1]) << 32) | parsed.keywordMask[0];
}

KeywordMask KeywordBit(const char* name)
{
    const int index = ShaderKeywordMap::Create(name);
    return index >= 0 && index < ShaderKeywordSet::kMaxKeywords ? KeywordMask(1) << index : 0;
}

// The built-in keywords keep their indices for the life of the process (the map registers them
// first whenever it is made), so their bits are taken once.
KeywordMask ShadowsNativeBit()
{
    static const KeywordMask bit = KeywordBit("SHADOWS_NATIVE");
    return bit;
}

KeywordMask ShadowKeywordBits()
{
    static const KeywordMask bits = KeywordBit("SHADOWS_DEPTH") | KeywordBit("SHADOWS_CUBE") | KeywordBit("SHADOWS_SCREEN");
    return bits;
}

// The index of the first variant with the highest score popcount(requested & variant) -
// 16 * popcount(variant & ~requested); -1 when there are none. Made twice, for processors with a
// population-count instruction and for those without, and chosen when the library loads.
__attribute__((target_clones("popcnt", "default"))) int FindBestVariant(const KeywordMask* variants, size_t count,
                                                                         KeywordMask requested)
{
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const KeywordMask variant = variants[i];
        const int score = std::popcount(requested & variant) - 16 * std::popcount(variant & ~requested);
        if (best < 0 || score > bestScore)
        {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

bool IsGLFamilyRenderer(int renderer)
{
    return renderer == 0 || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES20Desktop ||
           renderer == kGfxRendererOpenGLES30;
}

// The bindings of the parse tree as device bindings: every recorded target with a known source,
// and the sources marked as used without a target.
void CopyParsedBindings(const ParserBindChannels& parsed, VertexChannelBindings& bindings)
{
    uint32_t boundSources = 0;
    for (int target = 1; target < ParserBindChannels::kTargetCount; ++target)
    {
        const int source = parsed.sourceForTarget[target];
        if ((parsed.targetMask & (1u << target)) == 0 || source < 0)
            continue;
        bindings.Bind(source, target);
        if (source < 32)
            boundSources |= 1u << source;
    }
    const uint32_t usedOnly = parsed.sourceMask & ~boundSources;
    for (int source = 0; source < 32; ++source)
        if ((usedOnly & (1u << source)) != 0)
            bindings.Bind(source, kVertexInputNone);
}

void AddValueParameters(GpuProgramParameters& params, const std::vector<ParserVectorParam>& vectors,
                        const std::vector<ParserMatrixParam>& matrices, int constantBufferIndex, PropertyNamesSet& use)
{
    for (const ParserVectorParam& vector : vectors)
        params.AddVectorParam(vector.index, static_cast<ShaderParamType>(vector.kind), vector.dimension, vector.name.c_str(),
                              constantBufferIndex, &use);
    for (const ParserMatrixParam& matrix : matrices)
        params.AddMatrixParam(matrix.index, matrix.name.c_str(), matrix.rows, 4, constantBufferIndex, &use);
}

int BindSlotOf(const ParserSubProgram& parsed, const std::string& bufferName)
{
    for (const ParserConstantBufferBinding& binding : parsed.constantBufferBindings)
        if (binding.name == bufferName)
            return binding.slot;
    return -1;
}

// Scratch for the value buffers of one SetGpuProgramsOnDevice call, in 16-byte blocks so that
// every slot's buffer starts 16-byte aligned. Kept between calls (main thread only) so that a
// draw does not allocate.
struct alignas(16) ValueBlock
{
    uint8_t bytes[16];
};
std::vector<ValueBlock>& ValueScratch()
{
    static std::vector<ValueBlock> scratch;
    return scratch;
}
} // namespace

// --- SubProgram ---
SubProgram::SubProgram(GpuProgram* program, bool fogVariants) : SubProgram(program, fogVariants, nullptr) {}

SubProgram::SubProgram(GpuProgram* program, bool fogVariants, VertexChannelBindings* channels)
    : ShaderSubProgram(program, new GpuProgramParameters(), channels, !fogVariants), m_FogVariants(fogVariants)
{
    if (fogVariants)
        for (int mode = 1; mode < kFogModes; ++mode)
            GetParams(mode);
}

SubProgram::~SubProgram() = default;

// --- The variant cache ---
namespace
{
struct KeywordMaskHash
{
    size_t operator()(KeywordMask mask) const
    {
        // Fold, multiply, fold: the low bits, which pick the bucket, depend on all 64.
        mask ^= mask >> 33;
        mask *= 0xff51afd7ed558ccdULL;
        mask ^= mask >> 33;
        return static_cast<size_t>(mask);
    }
};
} // namespace

struct Program::VariantCache
{
    // Open addressing with linear probing over a power-of-two array of (mask, answer), at most
    // half full; the all-ones mask marks an empty slot. Answers are only added, never removed.
    // A hit is one hash and usually one compare in one cache line, where a general hash map
    // (deleted-slot checks, probing through its own iterator) cost twice the time.
    struct Slot
    {
        KeywordMask mask;
        SubProgram* answer;
    };
    std::vector<Slot> slots = std::vector<Slot>(32, Slot {kAllKeywords, nullptr});
    size_t count = 0;
    // The last answer, in front of the table: a run of draws under one keyword set asks the same
    // mask again and again. The all-ones mask (never cached) means none.
    KeywordMask lastMask = kAllKeywords;
    SubProgram* lastAnswer = nullptr;

    // The slot holding mask, or the empty slot where it would go.
    Slot& Probe(KeywordMask mask)
    {
        const size_t wrap = slots.size() - 1;
        for (size_t index = KeywordMaskHash()(mask) & wrap;; index = (index + 1) & wrap)
        {
            Slot& slot = slots[index];
            if (slot.mask == mask || slot.mask == kAllKeywords)
                return slot;
        }
    }
    void Insert(KeywordMask mask, SubProgram* answer)
    {
        if ((count + 1) * 2 > slots.size())
        {
            std::vector<Slot> old(slots.size() * 2, Slot {kAllKeywords, nullptr});
            old.swap(slots);
            for (const Slot& slot : old)
                if (slot.mask != kAllKeywords)
                    Probe(slot.mask) = slot;
        }
        Slot& slot = Probe(mask);
        count += slot.mask == kAllKeywords ? 1 : 0;
        slot = Slot {mask, answer};
    }
};

// --- Program ---
Program::Program(int slot, int gpuProgramID) : m_Cache(new VariantCache()), m_GpuProgramID(gpuProgramID), m_Slot(slot) {}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroySubProgramOnDevice(subProgram);
    m_SubPrograms.clear();
    m_KeywordMasks.clear();
    delete m_Cache;
}

void Program::AddSubProgram(SubProgram* subProgram, KeywordMask mask)
{
    if (subProgram == nullptr)
        return;
    m_HadSubPrograms = true;
    const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    if ((gpuProgram != nullptr && gpuProgram->IsSupported()) || CurrentRenderer() == kGfxRendererNull)
    {
        m_SubPrograms.push_back(subProgram);
        m_KeywordMasks.push_back(mask);
        return;
    }
    m_HadUnsupported = true;
    DestroySubProgramOnDevice(subProgram);
}

bool Program::IsUsable() const
{
    return (m_HadSubPrograms || m_GpuProgramID != -1) && !m_HadUnsupported;
}

void Program::ScanShadowKeywords()
{
    const KeywordMask shadowBits = ShadowKeywordBits();
    m_UsesShadowKeywords = false;
    for (KeywordMask mask : m_KeywordMasks)
    {
        if ((mask & shadowBits) != 0)
        {
            m_UsesShadowKeywords = true;
            return;
        }
    }
}

uint32_t Program::GetChannelMask()
{
    ScanShadowKeywords();
    uint32_t mask = 0;
    for (const SubProgram* subProgram : m_SubPrograms)
        if (const VertexChannelBindings* channels = subProgram->GetChannels())
            mask |= channels->GetChannelMask();
    return mask;
}

SubProgram* Program::GetMatchingSubProgram(KeywordMask requested)
{
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    // The all-ones mask is the cache's empty key and cannot be stored: such a request is scored
    // every time.
    const bool cacheable = requested != kAllKeywords;
    if (cacheable)
    {
        if (requested == m_Cache->lastMask)
            return m_Cache->lastAnswer;
        const VariantCache::Slot& found = m_Cache->Probe(requested);
        if (found.mask == requested)
        {
            m_Cache->lastMask = requested;
            m_Cache->lastAnswer = found.answer;
            return found.answer;
        }
    }
    const int bestIndex = FindBestVariant(m_KeywordMasks.data(), m_KeywordMasks.size(), requested);
    SubProgram* best = bestIndex >= 0 ? m_SubPrograms[bestIndex] : nullptr;
    if (cacheable)
    {
        m_Cache->Insert(requested, best);
        m_Cache->lastMask = requested;
        m_Cache->lastAnswer = best;
    }
    return best;
}

size_t Program::GetCachedMaskCount() const
{
    return m_Cache->count;
}

void Program::BindTexGenChannels(VertexChannelBindings& bindings, const PropertySheet& sheet) const
{
    for (const SubProgram* subProgram : m_SubPrograms)
    {
        const GpuProgramParameters* params = subProgram->FindParams(0);
        if (params == nullptr)
            continue;
        const std::vector<GpuProgramParameters::TextureParameter>& textures = params->GetTextureParams();
        for (size_t i = 0; i < textures.size(); ++i)
        {
            int dimension = -1;
            int texGen = -1;
            if (!sheet.GetTexEnvDimensionAndTexGen(textures[i].nameId, &dimension, &texGen))
                texGen = -1;
            switch (texGen)
            {
            case 1:
            case 4:
            case 5:
                // Sphere-map and cube reflection/normal generation read the normal.
                bindings.Bind(kShaderChannelNormal, kVertexInputNormal);
                break;
            case 2:
                // Object-linear generation reads the position, which is always bound.
                break;
            default:
                // No generation (or eye-linear, or no environment): the first texture coordinate.
                bindings.Bind(kShaderChannelTexCoord0, static_cast<int>(i) + kVertexInputTexCoord0);
                break;
            }
        }
    }
}

// --- Building ---
SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, PropertyNamesSet& use)
{
    GfxDevice& device = CurrentDevice();
    GpuProgramCreation creation;
    GpuProgram* gpuProgram = device.CreateGpuProgram(parsed.programText, creation);
    const bool fogVariants = creation.m_ProgramFlag != 0;

    // The compiler's list, when it says anything, is the list of this shader from now on.
    if (!creation.GetErrors().empty())
    {
        errors.Clear();
        for (const ::ShaderError& error : creation.GetErrors())
            errors.AddError(error.message, error.line, error.warning);
    }

    VertexChannelBindings* channels = creation.ReleaseChannels();
    if (channels == nullptr)
    {
        channels = new VertexChannelBindings();
        if (parsed.channels.targetMask != 0 || parsed.channels.sourceMask != 0)
            CopyParsedBindings(parsed.channels, *channels);
        else
            channels->Bind(kShaderChannelVertex, kVertexInputVertex);
    }

    SubProgram* subProgram = new SubProgram(gpuProgram, fogVariants, channels);
    GpuProgramParameters& params = subProgram->GetParams(0);
    if (creation.HasParams())
        params = creation.GetParams();

    AddValueParameters(params, parsed.vectorParams, parsed.matrixParams, -1, use);
    for (const ParserConstantBuffer& buffer : parsed.constantBuffers)
    {
        const int size = (buffer.size + 15) & ~15;
        const int index = params.AddConstantBuffer(buffer.name.c_str(), size, BindSlotOf(parsed, buffer.name));
        device.SetConstantBufferInfo(params.GetConstantBuffers()[index].nameId, size);
        AddValueParameters(params, buffer.vectorParams, buffer.matrixParams, index, use);
    }
    params.Finalize();
    for (const ParserTextureParam& texture : parsed.textureParams)
        params.AddTextureParam(texture.index, texture.samplerIndex, texture.name.c_str(), texture.dimension, &use);
    for (const ParserBufferParam& buffer : parsed.bufferParams)
        params.AddBufferParam(buffer.index, buffer.name.c_str(), &use);
    // Textures and buffers take no part in the sorted value lists; finalising again only marks the
    // set as prepared, so that applying fog mode 0 asks the device for nothing.
    params.Finalize();

    if (gpuProgram != nullptr && static_cast<int>(params.GetTextureParams().size()) > GetGraphicsCaps().maxTextureImageUnits)
        if (GpuProgramGL* glProgram = dynamic_cast<GpuProgramGL*>(gpuProgram))
            glProgram->MarkNotSupported();
    return subProgram;
}

Program* BuildProgram(const ParserProgram& parsed, int slot, int gpuProgramID, ShaderErrors& errors, PropertyNamesSet& use)
{
    const KeywordMask nativeShadows = ShadowsNativeBit();
    const bool anyProgramRuns = CurrentRenderer() == kGfxRendererNull;
    const bool nativeShadowMaps = GetGraphicsCaps().shadowSamplers;

    struct MaskVariants
    {
        KeywordMask mask = 0;
        std::vector<SubProgram*> supported;
        std::vector<SubProgram*> unsupported;
    };
    std::vector<MaskVariants> byMask;
    std::map<KeywordMask, size_t> indexOfMask;

    for (const std::unique_ptr<ParserSubProgram>& parsedSub : parsed.subPrograms)
    {
        if (parsedSub == nullptr)
            continue;
        const KeywordMask mask = MaskOf(*parsedSub);
        const auto inserted = indexOfMask.emplace(mask, byMask.size());
        if (inserted.second)
            byMask.push_back({mask, {}, {}});
        if ((mask & nativeShadows) != 0 && !anyProgramRuns && !nativeShadowMaps)
            continue;
        if (!IsProgramSourceSupported(parsedSub->programText.c_str()))
            continue;
        SubProgram* subProgram = BuildSubProgram(*parsedSub, errors, use);
        const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
        MaskVariants& variants = byMask[inserted.first->second];
        if (gpuProgram != nullptr && gpuProgram->IsSupported())
            variants.supported.push_back(subProgram);
        else
            variants.unsupported.push_back(subProgram);
    }

    Program* program = new Program(slot, gpuProgramID);
    for (MaskVariants& variants : byMask)
    {
        // A mask whose supported list is used drops its unsupported variants.
        std::vector<SubProgram*>& offered = variants.supported.empty() ? variants.unsupported : variants.supported;
        std::vector<SubProgram*>& dropped = variants.supported.empty() ? variants.supported : variants.unsupported;
        for (SubProgram* subProgram : offered)
            program->AddSubProgram(subProgram, variants.mask);
        for (SubProgram* subProgram : dropped)
            DestroySubProgramOnDevice(subProgram);
    }
    return program;
}

// --- Drawing ---
void SelectSubPrograms(const ShaderState& state, int shaderInstanceID, SubProgram* out[kProgramSlots])
{
    const KeywordMask keywords = GetGlobalShaderKeywords().GetMask();
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        Program* program = state.GetProgram(slot);
        out[slot] = program != nullptr ? program->GetMatchingSubProgram(keywords) : nullptr;
    }

    // A GLSL ES fragment program is one half of a program that travels in the vertex slot; alone
    // it cannot draw, so the pass draws with the error shader instead.
    const SubProgram* fragment = out[kProgramSlotFragment];
    if (out[kProgramSlotVertex] != nullptr || fragment == nullptr || fragment->GetGpuProgram() == nullptr ||
        fragment->GetGpuProgram()->GetKind() != kGpuProgramKindGLSLES)
        return;

    const ShaderAssetCalls* calls = GetShaderAssetCalls();
    const Pass* errorPass = calls != nullptr && calls->getErrorShaderPass != nullptr ? calls->getErrorShaderPass() : nullptr;
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        Program* program = errorPass != nullptr ? errorPass->GetState().GetProgram(slot) : nullptr;
        out[slot] = program != nullptr && program->GetSubProgramCount() > 0 ? program->GetSubProgram(0) : nullptr;
    }
    if (calls != nullptr && calls->addFailedShader != nullptr)
        calls->addFailedShader(shaderInstanceID);
}

void SetGpuProgramsOnDevice(GfxDevice& device, SubProgram* const programs[kProgramSlots], const PropertySheet* sheet)
{
    if (!device.IsThreadable())
    {
        GpuProgramSet set;
        for (int slot = 0; slot < kProgramSlots; ++slot)
            set.programs[slot] = programs[slot];
        device.SetShadersMainThread(set, sheet);
        return;
    }
    GfxThreadableDevice& threadable = static_cast<GfxThreadableDevice&>(device);

    int fogIndex = 0;
    if (IsGLFamilyRenderer(device.GetRenderer()))
        fogIndex = std::max(device.GetFogParams().mode, 0);
    if (fogIndex >= ShaderSubProgram::kFogModes)
        fogIndex = ShaderSubProgram::kFogModes - 1;

    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    GpuProgramParameters* params[kShaderTypeCount] = {};
    size_t offsets[kShaderTypeCount] = {};
    size_t blockCount = 0;
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        SubProgram* subProgram = programs[slot];
        if (subProgram == nullptr)
            continue;
        GpuProgramParameters* set = &subProgram->GetParams(fogIndex);
        if (set->GetStatus() != GpuProgramParameters::kStatusFinalized)
        {
            // The device makes the fog variant of the program in the set's program position. One
            // it cannot make draws without fog, with the parameters of the program without fog.
            GpuProgramSet prepare;
            prepare.programs[kShaderVertex] = subProgram;
            if (threadable.CreateShaderProgramForFog(prepare, fogIndex) != fogIndex)
                set = &subProgram->GetParams(0);
        }
        gpuPrograms[slot] = subProgram->GetGpuProgram();
        params[slot] = set;
        offsets[slot] = blockCount;
        if (set->GetValuesSize() > 0)
            blockCount += (static_cast<size_t>(set->GetValuesSize()) + sizeof(ValueBlock) - 1) / sizeof(ValueBlock);
    }

    std::vector<ValueBlock>& scratch = ValueScratch();
    if (scratch.size() < blockCount)
        scratch.resize(blockCount);
    const uint8_t* buffers[kShaderTypeCount] = {};
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        if (params[slot] == nullptr || params[slot]->GetValuesSize() <= 0)
            continue;
        uint8_t* buffer = scratch[offsets[slot]].bytes;
        params[slot]->PrepareValues(sheet, buffer, buffer, nullptr, nullptr);
        buffers[slot] = buffer;
    }
    const GpuProgramParameters* constParams[kShaderTypeCount];
    for (int slot = 0; slot < kShaderTypeCount; ++slot)
        constParams[slot] = params[slot];
    threadable.SetShadersThreadable(gpuPrograms, constParams, buffers);
}
} // namespace Quillan
