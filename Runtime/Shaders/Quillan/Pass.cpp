/*
 * Prepares passes for drawing and puts them on the device. Tags are packed into a light mode and
 * option bits, IsSupported builds the fixed-function combiners, and GetChannelMask settles the
 * vertex channels that ApplyPass may hand back for the draw. A grab pass takes another path:
 * ApplyPass copies the frame into a temporary buffer and binds it as a global texture. Grab
 * textures, the grab call table and the applied-pass counters are process-wide; the combiners and
 * channels belong to the pass. Texture lookups fall back to the global property sheet when no
 * usable sheet is passed.
 */
#include "Runtime/Shaders/Quillan/Pass.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

namespace Quillan
{
namespace
{
constexpr uint32_t kHashSeed = 0x9747b28cu;
// Hash buffers up to this size are built on the stack.
constexpr size_t kStackHashBufferSize = 124 * 16;

// Indexed by LightMode value, so the order must follow the enum: ParseTags stores the index of the
// matching name as the light mode.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS",      "VERTEX",        "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD",  "PREPASSBASE",   "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};

int TagValue(const ParserTagMap& tags, const char* key)
{
    // Uses find rather than operator[], so asking for an absent tag adds no entry to the map.
    const auto found = tags.find(ShaderTagIDFromName(key));
    return found == tags.end() ? -1 : found->second;
}

// The sheets handed through the device interface are the runtime's own; anything else resolves
// as if no sheet were given.
const PropertySheet* AsPropertySheet(const ShaderPropertySheet* sheet)
{
    return dynamic_cast<const PropertySheet*>(sheet);
}

TexEnv* FindTexEnvForStage(int property, const PropertySheet* sheet)
{
    if (sheet == nullptr)
        sheet = PropertySheet::GetGlobal();
    if (sheet != nullptr)
        return sheet->GetTexEnvForParameter(property, kTexDimAny, nullptr);
    return TexEnv::GetDefault(kTexDimAny);
}

int StageTexGen(int property, const PropertySheet* sheet)
{
    // Both outputs start at -1, so a lookup that writes nothing yields -1; kTexGenNone is the
    // answer only when there is neither a given nor a global sheet.
    int dimension = -1;
    int texGen = -1;
    if (sheet != nullptr)
        sheet->GetTexEnvDimensionAndTexGen(property, &dimension, &texGen);
    else if (const PropertySheet* global = PropertySheet::GetGlobal())
        global->GetTexEnvDimensionAndTexGen(property, &dimension, &texGen);
    else
        texGen = kTexGenNone;
    return texGen;
}

// Column-major 4x4 product a x b (b applied first).
void MultiplyMatrices(const float a[16], const float b[16], float out[16])
{
    // The output is written while the inputs are still being read, so out must not overlap a or b.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
}

int RoundToInt(float value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut towards
    // zero and treat the two sides of zero differently.
    return static_cast<int>(std::floor(value + 0.5f));
}

// --- Process-wide grab state ---
struct NamedGrab
{
    int name;
    void* texture;
};
const GrabPassCalls* g_GrabCalls = nullptr;
void* g_UnnamedGrab = nullptr;
// Holds one entry per grab name. A linear search finds the entry, and a dead texture is replaced
// in place.
std::vector<NamedGrab> g_NamedGrabs;
} // namespace

const char* GetLightModeName(int lightMode)
{
    if (lightMode < 0 || lightMode >= kLightModeCount)
        return nullptr;
    return kLightModeNames[lightMode];
}

void SetGrabPassCalls(const GrabPassCalls* calls)
{
    // Only the pointer is kept, so the table must stay valid until another is set. With null, grab
    // passes do nothing.
    g_GrabCalls = calls;
}

void ReleaseGrabTextures()
{
    // The lists are emptied even when nothing can be returned to the pool, so the next grab pass
    // of a given name takes a fresh buffer and copies the frame again.
    const bool canRelease = g_GrabCalls != nullptr && g_GrabCalls->releaseTempBuffer != nullptr;
    if (g_UnnamedGrab != nullptr && canRelease)
        g_GrabCalls->releaseTempBuffer(g_UnnamedGrab);
    g_UnnamedGrab = nullptr;
    if (canRelease)
        for (const NamedGrab& grab : g_NamedGrabs)
            if (grab.texture != nullptr)
                g_GrabCalls->releaseTempBuffer(grab.texture);
    g_NamedGrabs.clear();
}

void ResetGrabTextures()
{
    g_UnnamedGrab = nullptr;
    g_NamedGrabs.clear();
    // clear keeps the vector's capacity; this asks for the storage itself to be given up too.
    g_NamedGrabs.shrink_to_fit();
}

// --- PassTextureStage ---
PassTextureStage::PassTextureStage()
{
    // The same defaults as ParserTextureStage. Taken apart, 0x01050004 is scale 1, first source 5
    // (texture 1 plus 4 for alpha), operation 0, second source 4 (previous 0 plus 4 for alpha).
    colorCombiner = 0x01010000u;
    alphaCombiner = 0x01050004u;
}

void PassTextureStage::PrepareData(const ShaderPropertySheet* sheet, TextureUnitBinding& binding) const
{
    // A sheet of another type becomes null here. The lookup then uses the global sheet, while
    // PrepareData still receives the null. When no texture binding is found, the unit binding is
    // left as the caller passed it.
    const PropertySheet* own = AsPropertySheet(sheet);
    if (TexEnv* texEnv = FindTexEnvForStage(textureProperty, own))
        texEnv->PrepareData(textureProperty, matrixProperty, own, binding);
}

void PassTextureStage::ResolveConstantColor(const ShaderPropertySheet* sheet, float color[4]) const
{
    constantColor.Evaluate(AsPropertySheet(sheet), color);
}

// --- Pass ---
Pass::Pass(int kind) : m_Kind(kind) {}

Pass::~Pass()
{
    // The device's combiner record names the stages: it goes first.
    ReleaseDeviceResources();
    m_Stages.clear();
}

void Pass::Release()
{
    // The count starts at 1 for the creator, so a pass that was never retained dies at its first
    // Release. Nothing may touch the object after this call unless the caller holds another
    // reference.
    if (--m_RefCount == 0)
        delete this;
}

int Pass::GetTag(int tagID) const
{
    const auto found = m_Tags.find(tagID);
    return found == m_Tags.end() ? -1 : found->second;
}

// Packs the light mode into bits 16 and up, and the options into the low 16 bits. A shadow caster
// (8) that requires soft vegetation (1) is stored as 0x00080001, which GetLightMode and
// GetRequiredOptions split again. Run it again after the tags change, and also after the lighting
// flag changes, because without a LIGHTMODE tag that flag chooses between Vertex and Always.
int Pass::ParseTags()
{
    int lightMode;
    const int lightModeValue = TagValue(m_Tags, "LIGHTMODE");
    if (lightModeValue != -1)
    {
        lightMode = -1;
        const char* text = GetShaderTagName(lightModeValue);
        for (int mode = 0; mode < kLightModeCount; ++mode)
            if (StrICmp(text, kLightModeNames[mode]) == 0)
            {
                lightMode = mode;
                break;
            }
        if (lightMode == -1)
        {
            ORVEL_ERROR("Invalid lightMode: %s", text);
            // The stored mode has to be a valid index: -1 shifted left by 16 would fill the upper
            // half and read back from GetLightMode as 255.
            lightMode = kLightModeAlways;
        }
    }
    else
        lightMode = m_State.lighting ? kLightModeVertex : kLightModeAlways;

    uint32_t options = 0;
    const int optionsValue = TagValue(m_Tags, "REQUIREOPTIONS");
    if (optionsValue != -1)
    {
        // A substring test on the lower-cased value, so the option is found among other words and
        // in any case; words it doesn't know are ignored.
        if (ToLower(GetShaderTagName(optionsValue)).find("softvegetation") != std::string::npos)
            options |= kPassOptionSoftVegetation;
    }
    m_LightModeAndOptions = options | (static_cast<uint32_t>(lightMode) << 16);
    return lightMode;
}

bool Pass::IsSupported(const PropertySheet* sheet)
{
    if (m_Kind == kGrab)
        return gGraphicsCaps.renderTextures && gGraphicsCaps.npotRenderTextures >= 1;

    if (!m_State.IsSupported())
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' shader state not supported\n",
                       GetCurrentShaderName().c_str(), m_Name.c_str());
        return false;
    }
    // Combiners that already exist prove the stages were accepted before. They are kept whatever
    // sheet is passed now, until ReleaseDeviceResources drops them.
    if (m_Combiners != nullptr)
        return true;
    if (!CreateCombiners(sheet))
    {
        PrintToConsole("WARNING: Shader Unsupported: '%s' - Invalid texture combiner\n", GetCurrentShaderName().c_str());
        return false;
    }
    return true;
}

bool Pass::CreateCombiners(const PropertySheet* sheet)
{
    // The pointer array is temporary, but it points at the elements of m_Stages, which the
    // device's record goes on naming. Adding or removing stages while m_Combiners is set would
    // leave that record pointing at moved or destroyed stages.
    std::vector<const TextureCombinerStage*> stages;
    stages.reserve(m_Stages.size());
    for (const PassTextureStage& stage : m_Stages)
        stages.push_back(&stage);
    const bool usesVertexColorOrLighting = m_State.lighting || m_State.HasVertexProgram() ||
                                           m_Channels.GetChannelOfInput(kVertexInputColor) != -1 ||
                                           m_State.colorMaterial != 0;
    m_Combiners = GetGfxDevice().CreateTextureCombiners(static_cast<int>(stages.size()), stages.data(), sheet,
                                                        usesVertexColorOrLighting, m_State.separateSpecular);
    return m_Combiners != nullptr;
}

// Settles m_Channels as well as answering the mask, so it has to run before a draw that uses the
// bindings ApplyPass returns. The result can depend on the sheet, through the texgen modes of the
// stages.
uint32_t Pass::GetChannelMask(const PropertySheet* sheet)
{
    const int stageCount = static_cast<int>(m_Stages.size());
    if (!m_HasExplicitChannels)
    {
        // Generated bindings start from empty at each call, so channels needed under an earlier
        // sheet or state don't linger.
        m_Channels = VertexChannelBindings();
        m_Channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        if (m_State.lighting)
            m_Channels.Bind(kShaderChannelNormal, kVertexInputNormal);
        if (m_State.colorMaterial != 0)
            m_Channels.Bind(kShaderChannelColor, kVertexInputColor);
        for (int i = 0; i < stageCount; ++i)
        {
            // Texgen modes computed from the normal need the normal channel, and object texgen
            // needs only the position bound above. The remaining modes read the mesh's first
            // texture coordinates into the stage's own unit: stage 2 binds TexCoord0 to
            // kVertexInputTexCoord0 + 2.
            switch (StageTexGen(m_Stages[i].textureProperty, sheet))
            {
            case kTexGenSphereMap:
            case kTexGenCubeReflect:
            case kTexGenCubeNormal: m_Channels.Bind(kShaderChannelNormal, kVertexInputNormal); break;
            case kTexGenObject: break;
            default: m_Channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0 + i); break;
            }
        }
        Program* fragment = m_State.GetProgram(kProgramSlotFragment);
        // Only a fragment program running without a vertex program gets channels for its texgen
        // textures here.
        const PropertySheet* texGenSheet = sheet != nullptr ? sheet : PropertySheet::GetGlobal();
        if (fragment != nullptr && !m_State.HasVertexProgram() && texGenSheet != nullptr)
            fragment->BindTexGenChannels(m_Channels, *texGenSheet);
    }
    else
    {
        if (m_State.HasVertexProgram())
            m_Channels.Unbind(kVertexInputUnused);
        else
        {
            // A channel bound to kVertexInputUnused stands for all texture units. It is spread
            // over the stages without texgen and then removed, so the spreading happens once, with
            // the sheet of that first call; later calls find no placeholder and keep the result.
            // With a vertex program it is dropped without spreading.
            const int allTexCoords = m_Channels.GetChannelOfInput(kVertexInputUnused);
            if (allTexCoords >= 0 && (m_Channels.GetInputMask() & (1u << kVertexInputUnused)) != 0)
            {
                for (int i = 0; i < stageCount; ++i)
                    if (StageTexGen(m_Stages[i].textureProperty, sheet) == kTexGenNone)
                        m_Channels.Bind(allTexCoords, kVertexInputTexCoord0 + i);
                m_Channels.Unbind(kVertexInputUnused);
            }
        }
        // The position is bound even when the explicit bindings leave it out.
        m_Channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    }
    return m_Channels.GetChannelMask() | m_ExtraChannelMask;
}

namespace
{
// Passes applied so far, and the count at which the last pass meant for immediate mode was applied
// (none yet).
uint64_t s_AppliedPassCount = 0;
// Differs from the starting count of 0, so before the first mark no pass counts as meant for
// immediate mode.
uint64_t s_ImmediateModePassCount = UINT64_MAX;
} // namespace

// Call it right after the ApplyPass it refers to. If that call brought the count to 5, 5 is stored
// and the test below holds until another ApplyPass makes it 6.
void MarkLastAppliedPassForImmediateMode() { s_ImmediateModePassCount = s_AppliedPassCount; }

bool IsLastAppliedPassForImmediateMode() { return s_ImmediateModePassCount == s_AppliedPassCount; }

const VertexChannelBindings* Pass::ApplyPass(uint32_t stateHash, const PropertySheet* sheet, int shaderInstanceID)
{
    // Counted before the kind is tested, so a grab pass also ends immediate mode, even one that
    // returns early.
    ++s_AppliedPassCount;
    if (m_Kind == kGrab)
        return ApplyGrabPass();

    // Must come before the IsShaderActive test: the combiners are set only if the state just
    // applied left no fragment shader active.
    const VertexChannelBindings* programChannels = m_State.Apply(stateHash, sheet, shaderInstanceID);
    GfxDevice& device = GetGfxDevice();
    // The combiner is made again here after the device resources were released.
    if (!device.IsShaderActive(kShaderFragment) && (m_Combiners != nullptr || CreateCombiners(sheet)))
        device.SetTextureCombiners(m_Combiners, sheet);
    // Bindings supplied by the state win. Otherwise the pointer leads into this pass, so it is
    // valid only while the pass lives, and a later GetChannelMask changes what it shows.
    return programChannels != nullptr ? programChannels : &m_Channels;
}

// Answers null on all paths, since a grab pass draws nothing; a missing camera, call or buffer
// just ends it early.
const VertexChannelBindings* Pass::ApplyGrabPass()
{
    const GrabPassCalls* calls = g_GrabCalls;
    if (calls == nullptr || calls->getCurrentCamera == nullptr || calls->getTempBuffer == nullptr)
        return nullptr;
    GrabPassCalls::CameraInfo camera{};
    if (!calls->getCurrentCamera(camera))
        return nullptr;

    int width = 0;
    int height = 0;
    if (calls->getActiveRenderTextureSize == nullptr || !calls->getActiveRenderTextureSize(width, height))
    {
        // With no active render texture size to go by, the camera's viewport width and height are
        // rounded to the nearest pixel, so 1279.6 becomes 1280.
        width = static_cast<int>(camera.screenViewport[2] + 0.5f);
        height = static_cast<int>(camera.screenViewport[3] + 0.5f);
    }
    constexpr int kDepthFormat = 2;
    const int colorFormat = camera.hdr ? 9 : 7;

    void* texture = nullptr;
    bool fill = false;
    if (m_GrabTextureName == -1)
    {
        // An unnamed grab copies the frame afresh each time. The previous buffer goes back first,
        // so at most one unnamed buffer is held.
        if (g_UnnamedGrab != nullptr && calls->releaseTempBuffer != nullptr)
            calls->releaseTempBuffer(g_UnnamedGrab);
        g_UnnamedGrab = calls->getTempBuffer(width, height, kDepthFormat, colorFormat);
        texture = g_UnnamedGrab;
        fill = true;
    }
    else
    {
        // A named grab is shared: the first pass using the name copies the frame, and later ones
        // reuse that image until ReleaseGrabTextures or until the texture dies. A null left by a
        // failed allocation counts as not alive, so the next pass tries again.
        NamedGrab* listed = nullptr;
        for (NamedGrab& grab : g_NamedGrabs)
            if (grab.name == m_GrabTextureName)
            {
                listed = &grab;
                break;
            }
        const bool alive = listed != nullptr && listed->texture != nullptr &&
                           (calls->isAlive == nullptr || calls->isAlive(listed->texture));
        if (alive)
            texture = listed->texture;
        else
        {
            texture = calls->getTempBuffer(width, height, kDepthFormat, colorFormat);
            if (listed != nullptr)
                listed->texture = texture; // the old one is no longer alive: nothing to return
            else
                g_NamedGrabs.push_back(NamedGrab{m_GrabTextureName, texture});
            fill = true;
        }
    }
    if (texture == nullptr)
        return nullptr;

    if (fill && calls->grabPixels != nullptr)
    {
        // The edges are rounded, not the size, so rectangles that share an edge meet without a
        // gap. With x 0.4 and width 100.3, left is 0 and right is 101, giving width 101, where
        // rounding the width alone would give 100.
        const int left = RoundToInt(camera.targetRect[0]);
        const int bottom = RoundToInt(camera.targetRect[1]);
        const int right = RoundToInt(camera.targetRect[0] + camera.targetRect[2]);
        const int top = RoundToInt(camera.targetRect[1] + camera.targetRect[3]);
        calls->grabPixels(texture, left, bottom, right - left, top - bottom);
    }

    if (calls->bindToGlobal != nullptr)
    {
        // The name of a named grab is itself a property id, so the texture is bound under it
        // directly.
        const int property = m_GrabTextureName == -1 ? FastPropertyName("_GrabTexture").index : m_GrabTextureName;
        if (TexEnv* binding = calls->bindToGlobal(texture, property))
        {
            const GfxDevice& device = GetGfxDevice();
            // The sign decides which way up the image is read: with 0.5, clip y of -1 to 1 maps to
            // 0 to 1; with -0.5 it maps to 1 to 0.
            float flip;
            if (device.GetInvertProjectionMatrix())
                flip = 0.5f;
            else
                flip = device.UsesOpenGLTextureCoords() ? 0.5f : -0.5f;
            // Column-major, with the offsets in the last column: clip x of -1 becomes 0 and 1
            // becomes 1. The projection is applied first, so the eye-space positions from
            // eye-linear texgen end up as texture coordinates of the grabbed image.
            const float clipToTexture[16] = {0.5f, 0, 0, 0, 0, flip, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
            float matrix[16];
            MultiplyMatrices(clipToTexture, camera.projection, matrix);
            binding->SetMatrix(matrix);
            binding->SetTexGenMode(kTexGenEyeLinear);
        }
    }
    return nullptr;
}

void Pass::ReleaseDeviceResources()
{
    m_State.ReleaseDeviceResources();
    if (m_Combiners != nullptr)
        GetGfxDevice().DeleteTextureCombiners(m_Combiners);
    // Null makes a second release harmless and tells IsSupported and ApplyPass to build the
    // combiners again.
    m_Combiners = nullptr;
}

uint32_t Pass::ComputePassValuesHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet, int shaderInstanceID)
{
    // The variants the global keyword set chooses (looked up without the draw-time stand-ins, so
    // that hashing records nothing about the shader).
    (void)shaderInstanceID;
    // The global keywords choose the variants, whereas the hash header records the keywords passed
    // in.
    const KeywordMask globalKeywords = GetGlobalShaderKeywords().GetMask();
    SubProgram* programs[kProgramSlots] = {};
    for (int slot = 0; slot < kProgramSlots; ++slot)
        if (Program* program = m_State.GetProgram(slot))
            programs[slot] = program->GetMatchingSubProgram(globalKeywords);

    struct Header
    {
        // The address stands for the pass, so hashes can be compared only within one run and while
        // the pass lives.
        const Pass* identity;
        uint32_t keywordWords[2];
    };
    size_t size = sizeof(Header);
    // This loop and the one that writes the values must visit the same programs under the same
    // tests, because the buffer is sized from this sum. With a 16-byte header and parameter sets
    // of 64 and 208 bytes the size is 288, well within the 1984 bytes on the stack.
    for (SubProgram* program : programs)
        if (program != nullptr)
            if (GpuProgramParameters* params = program->FindParams(0))
                size += static_cast<size_t>(params->GetValuesSize());

    alignas(16) uint8_t stackBuffer[kStackHashBufferSize];
    std::vector<uint8_t> heapBuffer;
    uint8_t* buffer = stackBuffer;
    if (size > sizeof(stackBuffer))
    {
        heapBuffer.resize(size);
        buffer = heapBuffer.data();
    }
    Header header{};
    // Clears any padding as well, so that equal headers hash equally byte for byte.
    std::memset(&header, 0, sizeof(header));
    header.identity = this;
    header.keywordWords[0] = keywords.low;
    header.keywordWords[1] = keywords.high;
    std::memcpy(buffer, &header, sizeof(header));
    uint8_t* cursor = buffer + sizeof(header);
    for (SubProgram* program : programs)
        if (program != nullptr)
            if (GpuProgramParameters* params = program->FindParams(0))
                cursor = params->PrepareValues(sheet, cursor, buffer, nullptr, nullptr);
    // Hashes only up to where the last PrepareValues stopped, so unused bytes of the uninitialised
    // stack buffer stay out.
    return MurmurHash2A(buffer, static_cast<size_t>(cursor - buffer), kHashSeed);
}

TexEnv* Pass::GetStageTexEnv(int stageProperty, const PropertySheet* sheet) const
{
    return FindTexEnvForStage(stageProperty, sheet);
}

bool Pass::GetStageTexGen(int stageProperty, const PropertySheet* sheet, int* outDimension, int* outTexGen) const
{
    if (sheet == nullptr)
        sheet = PropertySheet::GetGlobal();
    if (sheet == nullptr)
    {
        *outDimension = -1;
        *outTexGen = -1;
        // Unlike StageTexGen, which answers kTexGenNone here, the caller gets -1 for both values
        // and false when no sheet exists.
        return false;
    }
    return sheet->GetTexEnvDimensionAndTexGen(stageProperty, outDimension, outTexGen);
}
} // namespace Quillan
