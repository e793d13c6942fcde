#pragma once
// A pass: one draw set-up of a subshader: render state and programs or fixed-function texture
// stages, the mesh channels it needs, and the tags that say which lighting step it serves. A grab
// pass instead copies the current frame into a texture that later passes read. Passes are shared
// by reference between subshaders (UsePass, fallback copies).
//
// Main thread only; the reference count is a plain counter.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/ShaderPropertySheet.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Services/QuillanGrabPassCalls.h"

struct ShaderKeywordSet;

namespace Quillan
{
class PropertySheet;
class TexEnv;

// The "LIGHTMODE" tag values (compared ignoring ASCII case).
enum LightMode : int32_t
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeCount = 10
};
// "ALWAYS" ... "SHADOWCOLLECTOR"; null outside 0..9.
const char* GetLightModeName(int lightMode);

// Required-option bits of a pass ("REQUIREOPTIONS"): bit 0 soft vegetation.
constexpr uint32_t kPassOptionSoftVegetation = 1u;

// One SetTexture block of a normal pass.
struct PassTextureStage final : TextureCombinerStage
{
    int32_t textureProperty = -1;
    int32_t matrixProperty = -1;
    VectorVal constantColor = VectorVal::Literal(0, 0, 0, 0);
    bool hasConstantColor = false;

    PassTextureStage();
    void PrepareData(const ShaderPropertySheet* sheet, TextureUnitBinding& binding) const override;
    void ResolveConstantColor(const ShaderPropertySheet* sheet, float color[4]) const override;
};

class Pass
{
public:
    enum Kind : int32_t
    {
        kNormal = 0,
        kGrab = 2
    };

    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    // Destroys the pass at the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Computes and stores the light mode and options from the tags; answers the light mode.
    int ParseTags();
    bool IsSupported(const PropertySheet* sheet);
    uint32_t GetChannelMask(const PropertySheet* sheet);
    // Puts the pass on the device; the bindings to draw with, or null when there is nothing to
    // draw (a grab pass).
    const VertexChannelBindings* ApplyPass(uint32_t stateHash, const PropertySheet* sheet, int shaderInstanceID);
    void ReleaseDeviceResources();
    // The value hash of the shadow passes: the pass's identity, the keyword set and the values of
    // the selected variants' parameters.
    uint32_t ComputePassValuesHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet, int shaderInstanceID);
    // The texture binding of a stage's property (any dimension) and its (dimension, texgen mode).
    TexEnv* GetStageTexEnv(int stageProperty, const PropertySheet* sheet) const;
    bool GetStageTexGen(int stageProperty, const PropertySheet* sheet, int* outDimension, int* outTexGen) const;

    int GetLightMode() const { return static_cast<int>((m_LightModeAndOptions >> 16) & 0xFF); }
    uint32_t GetRequiredOptions() const { return m_LightModeAndOptions & 0xFFFF; }
    // The quality test: the required options are a subset of the enabled ones.
    bool HasRequiredOptions(uint32_t enabledOptions) const
    {
        return (GetRequiredOptions() & ~enabledOptions) == 0;
    }

    int GetKind() const { return m_Kind; }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    VertexChannelBindings& GetChannels() { return m_Channels; }
    uint32_t GetExtraChannelMask() const { return m_ExtraChannelMask; }
    void AddExtraChannels(uint32_t mask) { m_ExtraChannelMask |= mask; }
    // Upper case.
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::vector<PassTextureStage>& GetStages() { return m_Stages; }
    const std::vector<PassTextureStage>& GetStages() const { return m_Stages; }
    ParserTagMap& GetTags() { return m_Tags; }
    const ParserTagMap& GetTags() const { return m_Tags; }
    // The tag's value id, or -1.
    int GetTag(int tagID) const;
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int id) { m_GrabTextureName = id; }
    PropertyNamesSet& GetUsedProperties() { return m_UsedProperties; }
    const PropertyNamesSet& GetUsedProperties() const { return m_UsedProperties; }
    bool HasExplicitChannels() const { return m_HasExplicitChannels; }
    void SetHasExplicitChannels(bool explicitChannels) { m_HasExplicitChannels = explicitChannels; }

private:
    ~Pass();
    const VertexChannelBindings* ApplyGrabPass();
    // Asks the device for the fixed-function combiner of the stages; false when it makes none.
    bool CreateCombiners(const PropertySheet* sheet);

    ShaderState m_State;
    VertexChannelBindings m_Channels;
    bool m_HasExplicitChannels = false;
    uint32_t m_ExtraChannelMask = 0;
    std::string m_Name;
    int32_t m_Kind;
    std::vector<PassTextureStage> m_Stages;
    TextureCombiners* m_Combiners = nullptr;
    int32_t m_RefCount = 1;
    uint32_t m_LightModeAndOptions = 0;
    ParserTagMap m_Tags;
    int32_t m_GrabTextureName = -1;
    PropertyNamesSet m_UsedProperties;
};

// Returns the unnamed grab texture and every named one to the pool (after each camera).
void ReleaseGrabTextures();
// Forgets them without returning them (shut-down).
void ResetGrabTextures();
// Immediate-mode drawing (GL) draws with the pass applied last when that pass was meant for it (a
// script's Material.SetPass, or GL's own default); every ApplyPass of any other pass ends that.
void MarkLastAppliedPassForImmediateMode();
bool IsLastAppliedPassForImmediateMode();

} // namespace Quillan
