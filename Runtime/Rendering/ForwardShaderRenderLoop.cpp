// The forward render loop: draws one render-object list of a camera with forward shading. Per entry
// it chooses the subshader and the passes that apply by their light modes, sorts the passes (opaque:
// grouped by material and state, front to back within; transparent: back to front) and draws them
// through the batch renderer, starting a new draw set-up only where the forward render-state key
// changes.
//
// Every entry gets a forward light block (ForwardLights.h): the base pass draws with its main light,
// vertex lights and SH, and a FORWARDADD pass draws once per additional light under the light's
// scissor rect, never batched. Two unshadowed lights without cookies (a point light and a point or
// spot light) share one draw under the union of their rects where the pass has a "LIGHT1_POINT"
// variant for them: the sum of both in one draw is what two blended draws would give.
//
// Shadows (opaque part only): the loop collects the bounds of the objects that receive the main
// light's shadow and those of each shadow-casting additional light, renders those lights' shadow
// maps before it draws, and sets each shadowed draw's shadow values and keywords.

#include "Runtime/Rendering/RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ForwardRenderSort.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/PassItemRenderLoop.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderLoopShared.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ShadowMap.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
using namespace Quillan;

bool LightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    if (a.mainLight != b.mainLight || a.numPixelLights != b.numPixelLights || a.numVertexLights != b.numVertexLights)
        return false;
    const ActiveLight* const* lightsA = a.GetLights();
    const ActiveLight* const* lightsB = b.GetLights();
    for (int i = 0; i < a.numPixelLights + a.numVertexLights; ++i)
        if (lightsA[i] != lightsB[i])
            return false;
    if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
        return false;
    return std::fabs(a.pixelFade - b.pixelFade) <= 1e-6f && std::fabs(a.vertexFade - b.vertexFade) <= 1e-6f;
}

// What decides whether consecutive pass items share one draw set-up.
struct ForwardRenderStateKey
{
    uint8_t rendererKind = 0;
    int32_t transformType = 0;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t subShaderIndex = 0;
    int32_t lightMode = kLightModeCount; // matches no pass before the first item
    int32_t passIndex = 0;
    const ForwardLightBlock* lightBlock = nullptr;
    bool receiveShadows = false;
    int32_t lightmapIndex = 0;
    LightmapTilingOffset tilingOffset;
    uint32_t customPropertiesHash = 0;
};

bool ForwardRenderStateEquals(const ForwardRenderStateKey& a, const ForwardRenderStateKey& b)
{
    if (&a == &b)
        return true;
    if (a.rendererKind != b.rendererKind || a.transformType != b.transformType || a.material != b.material ||
        a.shader != b.shader)
        return false;
    if (a.lightBlock == nullptr || b.lightBlock == nullptr)
        return false;
    if (a.lightBlock != b.lightBlock && !LightBlocksEqual(*a.lightBlock, *b.lightBlock))
        return false;
    if (a.subShaderIndex != b.subShaderIndex || a.lightMode != b.lightMode || a.passIndex != b.passIndex)
        return false;
    if (std::fabs(a.invScale - b.invScale) > 1e-6f || std::fabs(a.lodFade - b.lodFade) > 0.0625f)
        return false;
    return a.receiveShadows == b.receiveShadows && a.lightmapIndex == b.lightmapIndex &&
           std::memcmp(&a.tilingOffset, &b.tilingOffset, sizeof(LightmapTilingOffset)) == 0 &&
           a.customPropertiesHash == b.customPropertiesHash;
}

// What decides whether an object's additive draw joins the batch of the ones before it: the pass and
// the object values SetUpObject sets, and the lights with their scales.
struct ForwardAddBatchKey
{
    ForwardRenderStateKey state;
    const ActiveLight* first = nullptr;
    const ActiveLight* second = nullptr;
    float firstScale = 0.0f;
    float secondScale = 0.0f;
};

bool AddBatchKeysEqual(const ForwardAddBatchKey& a, const ForwardAddBatchKey& b)
{
    const ForwardRenderStateKey& x = a.state;
    const ForwardRenderStateKey& y = b.state;
    return a.first == b.first && a.second == b.second && a.firstScale == b.firstScale &&
           a.secondScale == b.secondScale && x.rendererKind == y.rendererKind && x.transformType == y.transformType &&
           x.material == y.material && x.shader == y.shader && x.subShaderIndex == y.subShaderIndex &&
           x.passIndex == y.passIndex && std::fabs(x.invScale - y.invScale) <= 1e-6f &&
           std::fabs(x.lodFade - y.lodFade) <= 0.0625f && x.customPropertiesHash == y.customPropertiesHash;
}

// Whether the forward loop draws a pass of this light mode. Through the vertex fallback the passes
// of a vertex-lit subshader draw as in the vertex-lit loop.
bool ForwardShouldRenderPass(uint32_t availableOptions, const Pass& pass, bool lightmapped, bool rgbm,
                             bool vertexFallback, bool hasAdditionalLights)
{
    const int lightMode = pass.GetLightMode();
    if (vertexFallback)
        return VertexLitShouldRenderPass(availableOptions, pass.GetRequiredOptions(), lightMode, lightmapped, rgbm);
    if (!pass.HasRequiredOptions(availableOptions))
        return false;
    switch (lightMode)
    {
    case kLightModeAlways:
    case kLightModeForwardBase: return true;
    case kLightModeForwardAdd: return hasAdditionalLights;
    default: return false;
    }
}

// A light whose shadow map the loop renders, with the bounds of the objects that receive it.
struct ForwardShadowedLight
{
    const ActiveLight* activeLight = nullptr;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f shadowMatrix[4];
    MinMaxAABB receiverBounds;
    // The cascade values of a directional light's map.
    float splitDistances[5] = {};
    float splitSpheres[4][4] = {};
};

void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

void WidenBounds(MinMaxAABB& bounds, float amount)
{
    bounds.m_Min -= Vector3f(amount, amount, amount);
    bounds.m_Max += Vector3f(amount, amount, amount);
}

// Whether the pass has a variant that adds a second point light ("LIGHT1_POINT") to a first light
// of the given kind, without shadows: without one the keyword would choose a variant that drops the
// second light.
bool PassHasTwoLightVariant(const Pass& pass, int firstLightKeyword, int secondLightKeyword)
{
    if (secondLightKeyword < 0 || secondLightKeyword >= ShaderKeywordSet::kMaxKeywords)
        return false;
    const KeywordMask wanted = (KeywordMask(1) << firstLightKeyword) | (KeywordMask(1) << secondLightKeyword);
    const KeywordMask shadowBits = (KeywordMask(1) << kKeywordShadowsDepth) | (KeywordMask(1) << kKeywordShadowsScreen) |
                                   (KeywordMask(1) << kKeywordShadowsCube);
    bool anyProgram = false;
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        const Program* program = pass.GetState().GetProgram(slot);
        if (program == nullptr)
            continue;
        anyProgram = true;
        bool found = false;
        for (int i = 0; i < program->GetSubProgramCount() && !found; ++i)
        {
            const KeywordMask mask = program->GetKeywordMask(i);
            found = (mask & wanted) == wanted && (mask & shadowBits) == 0;
        }
        if (!found)
            return false;
    }
    return anyProgram;
}

// One additional light of an object's FORWARDADD pass: drawn when it reaches the object, under its
// scissor rect, with its shadow map when the object receives it.
struct ForwardAddLight
{
    const ActiveLight* light = nullptr;
    float scale = 1.0f;
    bool scissored = false;
    float scissorRect[4] = {};
    const ForwardShadowedLight* shadowed = nullptr;
};

void UniteRects(float rect[4], const float other[4])
{
    const float x0 = std::min(rect[0], other[0]);
    const float y0 = std::min(rect[1], other[1]);
    const float x1 = std::max(rect[0] + rect[2], other[0] + other[2]);
    const float y1 = std::max(rect[1] + rect[3], other[1] + other[3]);
    rect[0] = x0;
    rect[1] = y0;
    rect[2] = x1 - x0;
    rect[3] = y1 - y0;
}

// The steps of the active target's colour channels into "orvel_TargetChannelSteps": the additive
// draw of two lights rounds each light's part to them as two blended draws would.
void SetTargetChannelSteps()
{
    PropertySheet* global = PropertySheet::GetGlobal();
    if (global == nullptr)
        return;
    const RenderTexture* target = RenderTexture::GetActive();
    float steps[3];
    GetTargetChannelSteps(target != nullptr ? target->GetColorFormat() : -1, target != nullptr && target->GetSRGBReadWrite(),
                          steps);
    global->SetVectorValues(FastPropertyName("orvel_TargetChannelSteps").index, steps[0], steps[1], steps[2], 0.0f);
}

bool ShadowsEnabledByQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().shadows != 0 && quality->GetCurrent().shadowDistance > 0.0f;
}

} // namespace

void SetLightShadowProps(const Camera& camera, const ActiveLight& light, RenderTexture& shadowMap,
                         const Matrix4x4f& shadowMatrix)
{
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatWorldToShadow, shadowMatrix.GetPtr());
    shadowMap.SetGlobalShaderProperty("_ShadowMapTexture");
    const Light& source = *light.light;
    if (light.lightType == kLightPoint)
    {
        const Vector3f& position = source.GetWorldPosition();
        values.SetVectorParam(kShaderVecLightPositionRange, position.x, position.y, position.z, 1.0f / source.GetRange());
    }
    float lightShadowData[4];
    float fadeCenterAndType[4];
    ComputeShadowFadeParams(camera, source.GetShadowSettings().m_Strength, lightShadowData, fadeCenterAndType);
    values.SetVectorParam(kShaderVecLightmapFade, lightShadowData[0], lightShadowData[1], lightShadowData[2],
                          lightShadowData[3]);
    values.SetVectorParam(kShaderVecLightShadowData, lightShadowData[0], lightShadowData[1], lightShadowData[2],
                          lightShadowData[3]);
    values.SetVectorParam(kShaderVecShadowFadeCenterAndType, fadeCenterAndType[0], fadeCenterAndType[1],
                          fadeCenterAndType[2], fadeCenterAndType[3]);
    // Half a texel each way: the four taps of soft shadows.
    const float dx = 0.5f / static_cast<float>(shadowMap.GetWidth());
    const float dy = 0.5f / static_cast<float>(shadowMap.GetHeight());
    values.SetVectorParam(kShaderVecShadowOffsets0 + 0, -dx, -dy, 0.0f, 0.0f);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 1, dx, -dy, 0.0f, 0.0f);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 2, -dx, dy, 0.0f, 0.0f);
    values.SetVectorParam(kShaderVecShadowOffsets0 + 3, dx, dy, 0.0f, 0.0f);
}

namespace
{
// The light data of an entry is its forward light block.
class ForwardShaderRenderLoop : public PassItemRenderLoop<ForwardPassItem>
{
public:
    ForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list)
        : PassItemRenderLoop(context, list)
    {
    }

    void Prepare(bool opaque);
    const ForwardLightBlock& GetLightBlock(const PassItemObjectRecord& record) const
    {
        return *reinterpret_cast<const ForwardLightBlock*>(m_LightData.data() + record.lightDataOffset);
    }
    void Sort(bool opaque);
    void PerformRendering(GfxDevice& device, bool noDynamicBatching, bool clearFirst);
    void SetGivenShadowTexture(RenderTexture* texture) { m_GivenShadowTexture = texture; }
    // The shadow maps PerformRendering would draw first, drawn now and kept for it (see
    // SetDrawingShadowMapsAhead); nothing else is drawn.
    void DrawShadowMapsAhead();

private:
    void CollectReceiverBounds(const ForwardLightBlock& block, const VisibleNode& node, const SubShader& subShader);
    void RenderForwardShadowMap(ForwardShadowedLight& light, ShadowCullState& state, bool soft);
    ForwardShadowedLight* FindShadowedLight(const ActiveLight* light);
    // The keywords of one shadowed draw: the map is collected on screen only when it is the
    // screen-space texture the deferred loop handed in.
    void ApplyDrawShadowKeywords(const ForwardShadowedLight& light) const;
    void ReleaseShadowMaps();
    // The object's additional lights that reach it, each with its scissor and shadow.
    void CollectAddLights(const ForwardLightBlock& block, const VisibleNode& node, bool receiveShadows,
                          const Matrix4x4f& worldToClip, bool narrowsLightRects);
    // One FORWARDADD draw of first, with second (a point light) added by the same draw when given.
    // A scissored draw leaves its rect set (m_AddScissorSet) for the next one to replace.
    // With batch the object goes to the batch renderer (its rect kept in m_AddBatchRect); answers
    // the pass's channels.
    const VertexChannelBindings* DrawAddPass(GfxDevice& device, const ForwardAddLight& first,
                                             const ForwardAddLight* second, const RenderObjectData& entry,
                                             const PassItemObjectRecord& record, int passIndex, bool batch);
    // The draws of m_AddLights into m_AddDraws: (first, second or -1) indices.
    void PlanAddDraws(const Pass& pass);
    // The camera's scissor back after additive draws.
    void RestoreScissor(GfxDevice& device);
    // Whether the sorted item at position is an additive pass item of the queue.
    bool IsAddItemOfQueue(size_t position, int queue) const;

    std::vector<ForwardSortKey> m_SortKeys;
    std::vector<ForwardAddLight> m_AddLights;
    std::vector<std::pair<int, int>> m_AddDraws;
    // The open batch of additive draws: its key, the pass's channels (null: none open) and the
    // union of its objects' rects.
    ForwardAddBatchKey m_AddBatchKey;
    const VertexChannelBindings* m_AddBatchChannels = nullptr;
    float m_AddBatchRect[4] = {};
    // Per pass item, the sort value of its additional lights (BuildForwardSortKeys).
    std::vector<uint32_t> m_LaterPassKeys;
    // The index of "LIGHT1_POINT" for this render.
    int m_SecondPointKeyword = -1;
    // The scissor state the additive draws put back, and whether one left its rect set.
    bool m_ScissorWasEnabled = false;
    int m_SavedScissor[4] = {};
    bool m_AddScissorSet = false;
    // The main light's shadow and the shadowed additional lights (shadows on in the opaque part).
    bool m_ShadowsOn = false;
    bool m_AdditionalShadowsOn = false;
    ForwardShadowedLight m_MainShadow;
    std::vector<ForwardShadowedLight> m_ShadowedLights;
    bool m_ShadowMapsAttempted = false;
    bool m_MainLightShadowed = false;
    RenderTexture* m_GivenShadowTexture = nullptr;
};

void ForwardShaderRenderLoop::CollectReceiverBounds(const ForwardLightBlock& block, const VisibleNode& node,
                                                    const SubShader& subShader)
{
    const ShadowCullState& state = *m_Context.shadowCullState;
    if (!node.renderer->GetReceiveShadows() || !IsBoundsInShadowRange(state, node.worldAABB))
        return;
    if (block.mainLight != nullptr && block.mainLight->light->GetShadows() != 0)
    {
        if (m_MainShadow.activeLight == nullptr)
            m_MainShadow.activeLight = block.mainLight;
        if (block.mainLight == m_MainShadow.activeLight)
            GrowBounds(m_MainShadow.receiverBounds, node.worldAABB);
    }
    if (!m_AdditionalShadowsOn || !subShader.m_ForwardAddShadows)
        return;
    const ActiveLight* const* lights = block.GetLights();
    for (int l = 0; l < block.numPixelLights; ++l)
    {
        const ActiveLight* light = lights[l];
        if (light->light->GetShadows() == 0)
            continue;
        if (ForwardShadowedLight* known = FindShadowedLight(light))
        {
            GrowBounds(known->receiverBounds, node.worldAABB);
            continue;
        }
        if (light->lightType != kLightDirectional)
        {
            // A light whose nearest reach lies beyond the shadow distance shadows nothing seen.
            const Vector3f toLight = light->light->GetWorldPosition() - state.viewPosition;
            if (Dot(toLight, state.viewDirection) - light->light->GetRange() > state.shadowDistance)
                continue;
        }
        ForwardShadowedLight& added = m_ShadowedLights.emplace_back();
        added.activeLight = light;
        GrowBounds(added.receiverBounds, node.worldAABB);
    }
}

ForwardShadowedLight* ForwardShaderRenderLoop::FindShadowedLight(const ActiveLight* light)
{
    for (ForwardShadowedLight& shadowed : m_ShadowedLights)
        if (shadowed.activeLight == light)
            return &shadowed;
    return nullptr;
}

void ForwardShaderRenderLoop::RenderForwardShadowMap(ForwardShadowedLight& light, ShadowCullState& state, bool soft)
{
    const Light& source = *light.activeLight->light;
    ApplyShadowKeywords(light.activeLight->lightType, source.GetShadows(), false, soft);
    GetGfxDevice().SetViewMatrix(m_Context.worldToCamera.GetPtr());
    light.shadowMap = RenderLightShadowMap(state, *light.activeLight, light.receiverBounds, false, light.shadowMatrix);
    std::memcpy(light.splitDistances, state.splitDistances, sizeof(light.splitDistances));
    std::memcpy(light.splitSpheres, state.splitSpheres, sizeof(light.splitSpheres));
    DisableShadowKeywords();
}

void ForwardShaderRenderLoop::DrawShadowMapsAhead()
{
    ShadowCullState* shadowState = m_Context.shadowCullState;
    if (!m_ShadowsOn || shadowState == nullptr)
        return;
    const bool soft = SoftShadowsAllowed();
    SetDrawingShadowMapsAhead(true);
    // The same bounds as PerformRendering widens them to, so that its inputs match.
    if (m_MainShadow.activeLight != nullptr)
    {
        WidenBounds(m_MainShadow.receiverBounds, 0.01f);
        RenderForwardShadowMap(m_MainShadow, *shadowState, soft);
    }
    for (ForwardShadowedLight& light : m_ShadowedLights)
    {
        WidenBounds(light.receiverBounds, 0.01f);
        RenderForwardShadowMap(light, *shadowState, soft);
    }
    SetDrawingShadowMapsAhead(false);
    // Kept for the render: not given back here.
    m_MainShadow.shadowMap = nullptr;
    for (ForwardShadowedLight& light : m_ShadowedLights)
        light.shadowMap = nullptr;
}

void ForwardShaderRenderLoop::ApplyDrawShadowKeywords(const ForwardShadowedLight& light) const
{
    const bool onScreen = light.shadowMap != nullptr && light.shadowMap == m_GivenShadowTexture;
    ApplyShadowKeywords(light.activeLight->lightType, light.activeLight->light->GetShadows(), onScreen,
                        SoftShadowsAllowed());
}

void ForwardShaderRenderLoop::ReleaseShadowMaps()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    const auto release = [&](ForwardShadowedLight& light) {
        // A given texture and the deferred loop's shared map belong to their makers.
        if (light.shadowMap != nullptr && light.shadowMap != m_GivenShadowTexture &&
            light.shadowMap != m_Context.sharedMainShadow.shadowMap && pool != nullptr)
            pool->ReleaseTempBuffer(light.shadowMap);
        light.shadowMap = nullptr;
    };
    release(m_MainShadow);
    for (ForwardShadowedLight& light : m_ShadowedLights)
        release(light);
}

void ForwardShaderRenderLoop::CollectAddLights(const ForwardLightBlock& block, const VisibleNode& node,
                                               bool receiveShadows, const Matrix4x4f& worldToClip,
                                               bool narrowsLightRects)
{
    m_AddLights.clear();
    const ActiveLight* const* lights = block.GetLights();
    for (int l = 0; l < block.numPixelLights; ++l)
    {
        const ActiveLight& light = *lights[l];
        ForwardAddLight add;
        add.light = &light;
        // The last one is the last automatic pixel light while it fades out.
        add.scale = l == block.numPixelLights - 1 ? block.pixelFade : 1.0f;
        add.scissored = light.lightType != kLightDirectional;
        std::copy(light.screenRect, light.screenRect + 4, add.scissorRect);
        // A local light's scissor is its rectangle narrowed to the part of the object it reaches;
        // an object it cannot reach there is not drawn for it.
        if (add.scissored && narrowsLightRects)
        {
            // A point light reaches its sphere: within the object's box, that is less than its box.
            Vector3f reachMin = light.bounds.GetMin();
            Vector3f reachMax = light.bounds.GetMax();
            if (light.lightType == kLightPoint &&
                !GetPointLightReach(light.bounds.m_Center, light.bounds.m_Extent.x, node.worldAABB.GetMin(),
                                    node.worldAABB.GetMax(), reachMin, reachMax))
                continue;
            const float* targetRect = m_Context.cameraTargetRect;
            if (!NarrowLightRectToObject(light.screenRect, worldToClip.GetPtr(), node.worldAABB.GetMin(),
                                         node.worldAABB.GetMax(), reachMin, reachMax, targetRect[2], targetRect[3],
                                         add.scissorRect))
                continue;
        }
        if (receiveShadows && light.light->GetShadows() != 0)
        {
            const ForwardShadowedLight* shadowed = FindShadowedLight(&light);
            if (shadowed != nullptr && shadowed->shadowMap != nullptr)
                add.shadowed = shadowed;
        }
        m_AddLights.push_back(add);
    }
}

void ForwardShaderRenderLoop::RestoreScissor(GfxDevice& device)
{
    if (!m_AddScissorSet)
        return;
    SetOrDisableScissor(device, m_ScissorWasEnabled, m_SavedScissor);
    m_AddScissorSet = false;
}

bool ForwardShaderRenderLoop::IsAddItemOfQueue(size_t position, int queue) const
{
    if (position >= m_SortKeys.size())
        return false;
    const ForwardPassItem& item = m_PassItems[m_SortKeys[position].item];
    return GetForwardPassLightMode(item.passData) == kLightModeForwardAdd &&
           m_Objects[static_cast<size_t>(item.objectIndex)].queue == queue;
}

void ForwardShaderRenderLoop::PlanAddDraws(const Pass& pass)
{
    m_AddDraws.clear();
    const auto pairable = [&](const ForwardAddLight& add) {
        const int keyword = add.light->light->GetLightKeyword();
        return add.shadowed == nullptr && add.scissored && (keyword == kKeywordPoint || keyword == kKeywordSpot) &&
               PassHasTwoLightVariant(pass, keyword, m_SecondPointKeyword);
    };
    // Each light waiting for a partner: a spot light takes a point light as its second, a point
    // light any pairable light.
    int waiting = -1;
    for (int i = 0; i < static_cast<int>(m_AddLights.size()); ++i)
    {
        const ForwardAddLight& add = m_AddLights[static_cast<size_t>(i)];
        if (!pairable(add))
        {
            m_AddDraws.emplace_back(i, -1);
            continue;
        }
        if (waiting < 0)
        {
            waiting = i;
            continue;
        }
        const bool addIsPoint = add.light->light->GetLightKeyword() == kKeywordPoint;
        const bool otherIsPoint = m_AddLights[static_cast<size_t>(waiting)].light->light->GetLightKeyword() == kKeywordPoint;
        if (!addIsPoint && !otherIsPoint)
        {
            // Two spot lights: the waiting one alone, this one waits.
            m_AddDraws.emplace_back(waiting, -1);
            waiting = i;
            continue;
        }
        m_AddDraws.emplace_back(addIsPoint ? waiting : i, addIsPoint ? i : waiting);
        waiting = -1;
    }
    if (waiting >= 0)
        m_AddDraws.emplace_back(waiting, -1);
}

const VertexChannelBindings* ForwardShaderRenderLoop::DrawAddPass(GfxDevice& device, const ForwardAddLight& first,
                                                                  const ForwardAddLight* second,
                                                                  const RenderObjectData& entry,
                                                                  const PassItemObjectRecord& record, int passIndex,
                                                                  bool batch)
{
    const ActiveLight& light = *first.light;
    const float* targetRect = m_Context.cameraTargetRect;
    SetupForwardAddLight(device, *light.light, first.scale);
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    float scissorRect[4] = {first.scissorRect[0], first.scissorRect[1], first.scissorRect[2], first.scissorRect[3]};
    if (second != nullptr)
    {
        SetupForwardAddSecondPointLight(*second->light->light, second->scale);
        keywords.Enable(m_SecondPointKeyword);
        UniteRects(scissorRect, second->scissorRect);
    }
    if (first.scissored)
    {
        SetLightScissorRect(device, scissorRect, targetRect[0], targetRect[1], targetRect[2], targetRect[3], false);
        m_AddScissorSet = true;
    }
    else
        RestoreScissor(device);
    if (first.shadowed != nullptr)
    {
        const ForwardShadowedLight& shadowed = *first.shadowed;
        SetLightShadowProps(*m_Context.camera, light, *shadowed.shadowMap, shadowed.shadowMatrix[0]);
        if (light.lightType == kLightDirectional)
            ApplyCascadeShaderParams(shadowed.shadowMatrix, shadowed.splitDistances, shadowed.splitSpheres);
        ApplyDrawShadowKeywords(shadowed);
    }
    const VisibleNode& node = *entry.visibleNode;
    const VertexChannelBindings* channels = entry.material->SetPassWithShader(passIndex, entry.shader, record.subShaderIndex);
    if (channels != nullptr && batch)
    {
        std::copy(scissorRect, scissorRect + 4, m_AddBatchRect);
        AddToBatch(entry, channels);
    }
    else if (channels != nullptr)
    {
        SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        node.renderer->Render(entry.subMeshIndex, *channels);
    }
    // The pass took its variant when it was set.
    if (first.shadowed != nullptr)
        DisableShadowKeywords();
    if (second != nullptr)
        keywords.Disable(m_SecondPointKeyword);
    return channels;
}

void ForwardShaderRenderLoop::Prepare(bool opaque)
{
    m_ShadowsOn = opaque && m_Context.shadowCullState != nullptr && m_Context.camera != nullptr &&
                  DeviceCanRenderShadows() && ShadowsEnabledByQuality();
    m_AdditionalShadowsOn = m_ShadowsOn;

    ForwardLightBlockArgs lightArgs;
    lightArgs.ambient = GetSceneAmbientLight();
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    lightArgs.dualLightmaps = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;
    lightArgs.pixelLightBudget = GetPixelLightBudget();
    const CullResults* cull = m_Context.cullResults;
    static const ActiveLights kNoActiveLights;
    lightArgs.activeLights = cull != nullptr ? &cull->activeLights : &kNoActiveLights;

    const uint32_t availableOptions = GetSoftVegetation() ? kPassOptionSoftVegetation : 0u;
    // RGBM lightmap decoding needs device support that neither GLES device reports.
    const bool rgbm = false;

    PrepareEntries(sizeof(ForwardLightBlock), [&](int i, const RenderObjectData& entry, PassItemObjectRecord& record,
                                                  ParsedShader& parsed) {
        const bool lightmapped = entry.lightmapIndex < BaseRenderer::kFirstNonRenderedLightmapIndex;
        bool vertexFallback = false;
        int subShaderIndex = entry.subShaderIndex;
        if (subShaderIndex == -1)
        {
            subShaderIndex = parsed.GetPathSubShader(Quillan::kRenderPathForward);
            if (subShaderIndex == -1)
            {
                subShaderIndex =
                    parsed.GetPathSubShader(lightmapped ? Quillan::kRenderPathVertexLitLightmapped : Quillan::kRenderPathVertexLit);
                vertexFallback = subShaderIndex != -1;
            }
            // A shader with no subshader for the forward or vertex-lit paths draws what its active
            // subshader has for this loop.
            if (subShaderIndex == -1)
                subShaderIndex = parsed.GetActiveSubShaderIndex();
        }
        if (subShaderIndex < 0 || subShaderIndex >= parsed.GetSubShaderCount())
            return;

        record.subShaderIndex = subShaderIndex;
        const SubShader& subShader = parsed.GetSubShader(subShaderIndex);

        // The entry's lights: its visible node's run of the per-object light lists.
        lightArgs.lightIndices = FindObjectLightIndices(cull, entry.visibleNode, lightArgs.lightCount);
        lightArgs.node = entry.visibleNode;
        lightArgs.lightmapped = lightmapped;
        lightArgs.vertexOnly = vertexFallback;
        lightArgs.noAddPass = !vertexFallback && !subShader.m_HasForwardAddPass;
        record.lightDataOffset = static_cast<int32_t>(ComputeForwardLightBlock(m_LightData, lightArgs));
        if (m_ShadowsOn)
            CollectReceiverBounds(GetLightBlock(record), *entry.visibleNode, subShader);
        const bool hasAdditionalLights = GetLightBlock(record).numPixelLights > 0;

        AddPassItems(
            i, subShader.GetPassCount(), static_cast<int>(kForwardPassIndexMask) + 1,
            [&](int p) {
                return ForwardShouldRenderPass(availableOptions, *subShader.GetPass(p), lightmapped, rgbm, vertexFallback,
                                               hasAdditionalLights);
            },
            [&](int p) {
                return static_cast<uint32_t>(p) |
                       (static_cast<uint32_t>(subShader.GetPass(p)->GetLightMode()) << kForwardPassLightModeShift);
            },
            kForwardPassFirst, kForwardPassMultiple);
    });
}

void ForwardShaderRenderLoop::Sort(bool opaque)
{
    // Additive items sort by their first two lights, so that objects of the same lights come
    // together and share a draw; the others keep their order (0).
    m_LaterPassKeys.resize(m_PassItems.size());
    const ActiveLight* lightsBase = m_Context.cullResults != nullptr ? m_Context.cullResults->activeLights.lights.data() : nullptr;
    for (size_t i = 0; i < m_PassItems.size(); ++i)
    {
        m_LaterPassKeys[i] = 0;
        if (GetForwardPassLightMode(m_PassItems[i].passData) != kLightModeForwardAdd)
            continue;
        const ForwardLightBlock& block = GetLightBlock(m_ObjectRecords[static_cast<size_t>(m_PassItems[i].objectIndex)]);
        const ActiveLight* const* lights = block.GetLights();
        uint32_t key = 0;
        for (int l = 0; l < std::min<int>(block.numPixelLights, 2) && lightsBase != nullptr; ++l)
            key = key << 16 | static_cast<uint32_t>((lights[l] - lightsBase + 1) & 0xFFFF);
        m_LaterPassKeys[i] = key;
    }
    BuildForwardSortKeys(m_Objects, m_PassItems.data(), static_cast<int>(m_PassItems.size()), opaque, m_SortKeys,
                         m_LaterPassKeys.data());
    SortForwardKeys(m_SortKeys.data(), static_cast<int>(m_SortKeys.size()));
}

void ForwardShaderRenderLoop::PerformRendering(GfxDevice& device, bool noDynamicBatching, bool clearFirst)
{
    m_ScissorWasEnabled = device.IsScissorEnabled();
    device.GetScissorRect(m_SavedScissor);
    m_AddScissorSet = false;
    m_AddBatchChannels = nullptr;

    // The shadow maps, before anything is drawn: each one takes the target, the viewport and the
    // matrices, which the camera's set-up gives back.
    ShadowCullState* shadowState = m_Context.shadowCullState;
    if (m_ShadowsOn && shadowState != nullptr)
    {
        const bool soft = SoftShadowsAllowed();
        if (m_MainShadow.activeLight != nullptr)
        {
            m_ShadowMapsAttempted = true;
            WidenBounds(m_MainShadow.receiverBounds, 0.01f);
            const SharedLightShadowMap& shared = m_Context.sharedMainShadow;
            if (m_GivenShadowTexture != nullptr && m_MainShadow.activeLight->lightType == kLightDirectional)
                m_MainShadow.shadowMap = m_GivenShadowTexture;
            else if (shared.shadowMap != nullptr && shared.activeLight == m_MainShadow.activeLight)
            {
                // The deferred loop drew this light's map for the same camera: sampled as it is.
                m_MainShadow.shadowMap = shared.shadowMap;
                std::copy(shared.worldToShadow, shared.worldToShadow + 4, m_MainShadow.shadowMatrix);
                std::memcpy(m_MainShadow.splitDistances, shared.splitDistances, sizeof(m_MainShadow.splitDistances));
                std::memcpy(m_MainShadow.splitSpheres, shared.splitSpheres, sizeof(m_MainShadow.splitSpheres));
            }
            else
                RenderForwardShadowMap(m_MainShadow, *shadowState, soft);
            m_MainLightShadowed = m_MainShadow.shadowMap != nullptr;
        }
        for (ForwardShadowedLight& light : m_ShadowedLights)
        {
            m_ShadowMapsAttempted = true;
            WidenBounds(light.receiverBounds, 0.01f);
            RenderForwardShadowMap(light, *shadowState, soft);
        }
        if (m_ShadowMapsAttempted)
        {
            m_Context.camera->SetupRender(device, kCameraRenderSetupViewport);
            DisableShadowKeywords();
        }
    }

    device.SetViewMatrix(m_Context.worldToCamera.GetPtr());
    m_SecondPointKeyword = ShaderKeywordMap::Create("LIGHT1_POINT");
    SetTargetChannelSteps();
    if (clearFirst && m_Context.camera != nullptr)
        m_Context.camera->Clear(device);

    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const ForwardLightBlock noLights;
    // The camera's projection of the world, as the lights' screen rectangles were made with it.
    const Matrix4x4f worldToClip =
        m_Context.camera != nullptr ? m_Context.camera->GetWorldToClipMatrix() : Matrix4x4f::identity();
    const bool narrowsLightRects = m_Context.camera != nullptr;

    ForwardRenderStateKey previous;
    const VertexChannelBindings* channels = nullptr;
    // The position in m_SortKeys after the item being drawn.
    size_t position = 0;
    DrawSortedItems(
        device, m_SortKeys,
        [&] {
            previous = ForwardRenderStateKey();
            m_AddBatchChannels = nullptr;
        },
        [&](const ForwardPassItem& item, const RenderObjectData& entry, const PassItemObjectRecord& record) {
            ++position;
            const VisibleNode& node = *entry.visibleNode;
            BaseRenderer* renderer = node.renderer;
            const int lightMode = GetForwardPassLightMode(item.passData);
            const int passIndex = GetForwardPassIndex(item.passData);

            ForwardRenderStateKey state;
            FillSharedKeyFields(state, entry, record, passIndex);
            state.lightMode = lightMode;
            state.lightBlock = &GetLightBlock(record);
            state.receiveShadows = m_ShadowMapsAttempted && renderer->GetReceiveShadows() &&
                                   IsBoundsInShadowRange(*shadowState, node.worldAABB);
            const bool staticBatched = entry.staticBatchIndex != 0;
            if (!staticBatched)
                state.tilingOffset = renderer->GetLightmapTilingOffset();

            Material* material = entry.material;
            Shader* shader = entry.shader;
            if (lightMode == kLightModeForwardAdd)
            {
                // One draw per additional light, or per pair of lights where the pass adds two, each
                // under its scissor rect. An object with one unshadowed draw joins the batch of the
                // items before it of the same pass and lights, under the union of their rects.
                previous = state;
                CollectAddLights(*state.lightBlock, node, state.receiveShadows, worldToClip, narrowsLightRects);
                PlanAddDraws(*shader->GetParsedShader()->GetSubShader(record.subShaderIndex).GetPass(passIndex));
                const bool batchable = !noDynamicBatching && !staticBatched && m_AddDraws.size() == 1 &&
                                       m_AddLights[static_cast<size_t>(m_AddDraws[0].first)].shadowed == nullptr;
                if (batchable)
                {
                    const ForwardAddLight& first = m_AddLights[static_cast<size_t>(m_AddDraws[0].first)];
                    const ForwardAddLight* second =
                        m_AddDraws[0].second >= 0 ? &m_AddLights[static_cast<size_t>(m_AddDraws[0].second)] : nullptr;
                    ForwardAddBatchKey key;
                    key.state = state;
                    key.first = first.light;
                    key.second = second != nullptr ? second->light : nullptr;
                    key.firstScale = first.scale;
                    key.secondScale = second != nullptr ? second->scale : 0.0f;
                    if (m_AddBatchChannels != nullptr && AddBatchKeysEqual(key, m_AddBatchKey))
                    {
                        if (first.scissored)
                        {
                            UniteRects(m_AddBatchRect, first.scissorRect);
                            if (second != nullptr)
                                UniteRects(m_AddBatchRect, second->scissorRect);
                            const float* targetRect = m_Context.cameraTargetRect;
                            SetLightScissorRect(device, m_AddBatchRect, targetRect[0], targetRect[1], targetRect[2],
                                                targetRect[3], false);
                        }
                        AddToBatch(entry, m_AddBatchChannels);
                    }
                    else
                    {
                        m_BatchRenderer.Flush();
                        SetUpObject(device, record, *renderer, *material, shader);
                        m_AddBatchKey = key;
                        m_AddBatchChannels = DrawAddPass(device, first, second, entry, record, passIndex, true);
                    }
                }
                else
                {
                    m_BatchRenderer.Flush();
                    m_AddBatchChannels = nullptr;
                    SetUpObject(device, record, *renderer, *material, shader);
                    for (const std::pair<int, int>& draw : m_AddDraws)
                        DrawAddPass(device, m_AddLights[static_cast<size_t>(draw.first)],
                                    draw.second >= 0 ? &m_AddLights[static_cast<size_t>(draw.second)] : nullptr, entry,
                                    record, passIndex, false);
                }
                // The next additive draw of the queue sets its own rect: the camera's comes back only
                // before anything else draws.
                if (!IsAddItemOfQueue(position, entry.queue))
                {
                    m_BatchRenderer.Flush();
                    m_AddBatchChannels = nullptr;
                    RestoreScissor(device);
                }
                return;
            }

            bool newSetup = true;
            if (ForwardRenderStateEquals(state, previous))
            {
                newSetup = false;
                if (!staticBatched && (noDynamicBatching || (item.passData & kForwardPassMultiple) != 0 ||
                                       (m_MainLightShadowed && renderer->GetCastShadows())))
                    m_BatchRenderer.Flush();
            }
            else
            {
                m_BatchRenderer.Flush();
                previous = state;
            }
            SetUpObject(device, record, *renderer, *material, shader);

            if (newSetup)
            {
                const ForwardLightBlock& block = *state.lightBlock;
                switch (lightMode)
                {
                case kLightModeVertex:
                case kLightModeVertexLM:
                case kLightModeVertexLMRGBM:
                    device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
                    // The vertex-lit form: the lightmap coordinates also as a texture matrix.
                    SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, true);
                    SetupVertexLights(device, block.numVertexLights, block.GetLights() + block.numPixelLights);
                    break;
                case kLightModeForwardBase:
                    device.SetWorldMatrix(Matrix4x4f::identity().GetPtr());
                    SetupForwardBaseLights(device, block);
                    SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, false);
                    if (state.receiveShadows && m_MainLightShadowed && block.mainLight == m_MainShadow.activeLight)
                    {
                        SetLightShadowProps(*m_Context.camera, *m_MainShadow.activeLight, *m_MainShadow.shadowMap,
                                            m_MainShadow.shadowMatrix[0]);
                        ApplyCascadeShaderParams(m_MainShadow.shadowMatrix, m_MainShadow.splitDistances,
                                                 m_MainShadow.splitSpheres);
                        ApplyDrawShadowKeywords(m_MainShadow);
                    }
                    break;
                default:
                    device.DisableLights(0);
                    SetupForwardBaseLights(device, noLights);
                    SetupObjectLightmaps(lightmapSettings, entry.lightmapIndex, state.tilingOffset, false);
                    break;
                }
                channels = material->SetPassWithShader(passIndex, shader, record.subShaderIndex);
            }
            AddToBatch(entry, channels);
            // The pass took its variant when it was set; the next items start from no shadows.
            if (lightMode == kLightModeForwardBase && m_ShadowMapsAttempted)
                DisableShadowKeywords();
        });

    if (m_ShadowMapsAttempted)
        DisableShadowKeywords();
    SetOrDisableScissor(device, m_ScissorWasEnabled, m_SavedScissor);
    ReleaseShadowMaps();
    InvokeRemainingRenderables(device);
}

} // namespace

void DoForwardShaderRenderLoop(RenderLoopContext& context, RenderObjectDataList& list, bool opaque,
                               bool noDynamicBatching, RenderTexture* givenShadowTexture, bool clearFirst)
{
    ForwardShaderRenderLoop loop(context, list);
    // The deferred loop's screen-space shadow texture is used only on devices that collect
    // screen-space shadows, which neither GLES device does.
    if (gGraphicsCaps.screenSpaceShadows)
        loop.SetGivenShadowTexture(givenShadowTexture);
    loop.Prepare(opaque);
    loop.Sort(opaque);
    loop.PerformRendering(GetGfxDevice(), noDynamicBatching, clearFirst);
}

void DrawForwardShadowMapsAhead(RenderLoopContext& context, RenderObjectDataList& list)
{
    ForwardShaderRenderLoop loop(context, list);
    loop.Prepare(true);
    loop.DrawShadowMapsAhead();
}
