/*
 * Sets the global shader keywords that select a light's shadow variant, tells whether the device
 * and quality settings permit shadows and soft shadows, and blurs shadows collected on screen. The
 * keyword functions take their ids from one shared set, which is rebuilt on request once it has
 * gone stale. The blur keeps its materials and property ids in a second shared record, also
 * refreshed on demand. It picks a material, scales eight tap offsets by softness, window area and
 * texel size, draws one quad into a temporary buffer and returns that buffer in place of its
 * input.
 */
#include "Runtime/Rendering/ShadowKeywords.h"

#include <algorithm>
#include <string_view>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
ShadowKeywordIds s_Ids;
bool s_IdsMade = false;

// The ordinary property id goes stale when the name map is cleaned up (a shut-down, a test's
// clean-up): the name is then looked up again, so a value set under the id still reaches the
// programs that ask for the name.
bool IdsAreCurrent()
{
    if (!s_IdsMade)
        return false;
    // The text is compared as well as null, since after a clean-up the same index may stand for
    // another name. One property and one keyword vouch for the whole set, because all ids are made
    // together.
    const char* name = FastPropertyName::GetName(s_Ids.shadowProjectionParams);
    return name != nullptr && std::string_view(name) == "_ShadowProjectionParams" &&
           ShaderKeywordMap::GetName(s_Ids.shadowsOff) != nullptr;
}

const QualitySetting& CurrentQuality()
{
    // Stands in when there is no settings object, so callers need no null check; being static, it
    // outlives the returned reference.
    static const QualitySetting kNoSettings;
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent() : kNoSettings;
}

// The blur's materials, hidden engine objects made once and kept; made again when something
// destroyed them (the objects of a test or an unload of everything).
struct BlurMaterials
{
    // Instance ids are kept rather than pointers, so a material destroyed elsewhere is noticed at
    // the next lookup instead of leaving a dangling pointer. Zero means none made.
    int plainID = 0;
    int rotatedID = 0;
    int mainTex = -1;
    int blurOffsets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int blurParams = -1;
};
BlurMaterials s_Blur;

Material* ResolveMaterial(int instanceID)
{
    // The cast also gives null when the id belongs to an object that is not a material.
    return instanceID != 0 ? dynamic_cast<Material*>(Object::IDToPointer(instanceID)) : nullptr;
}

Material* FindOrCreateBlurMaterial(int& instanceID, const char* shaderName)
{
    if (Material* material = ResolveMaterial(instanceID))
        return material;
    // Cleared before the attempt, so a missing shader leaves zero rather than a dead id, and the
    // next call tries again.
    instanceID = 0;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, Material::kHideFlagsEngineObject);
    if (material != nullptr)
        instanceID = material->GetInstanceID();
    return material;
}

void MakeBlurPropertyIds()
{
    // The _MainTex id is checked on behalf of the offset and parameter ids, which are made in the
    // same pass.
    if (s_Blur.mainTex >= 0 && FastPropertyName::GetName(s_Blur.mainTex) != nullptr &&
        std::string_view(FastPropertyName::GetName(s_Blur.mainTex)) == "_MainTex")
        return;
    s_Blur.mainTex = FastPropertyName("_MainTex").index;
    char name[] = "_BlurOffsets0";
    for (int i = 0; i < 8; ++i)
    {
        // sizeof counts the terminator, so for this 13-character name it is 14 and index 12 is the
        // final digit. Only one digit is replaced, which limits the scheme to ten names.
        name[sizeof(name) - 2] = static_cast<char>('0' + i);
        s_Blur.blurOffsets[i] = FastPropertyName(name).index;
    }
    s_Blur.blurParams = FastPropertyName("orvel_ShadowBlurParams").index;
}
} // namespace

void InitializeShadowKeywordIds()
{
    s_Ids.shadowsOff = ShaderKeywordMap::Create("SHADOWS_OFF");
    s_Ids.shadowsDepth = ShaderKeywordMap::Create("SHADOWS_DEPTH");
    s_Ids.shadowsScreen = ShaderKeywordMap::Create("SHADOWS_SCREEN");
    s_Ids.shadowsCube = ShaderKeywordMap::Create("SHADOWS_CUBE");
    s_Ids.shadowsSoft = ShaderKeywordMap::Create("SHADOWS_SOFT");
    s_Ids.shadowsSplitSpheres = ShaderKeywordMap::Create("SHADOWS_SPLIT_SPHERES");
    s_Ids.shadowsNative = ShaderKeywordMap::Create("SHADOWS_NATIVE");
    s_Ids.shadowProjectionParams = FastPropertyName("_ShadowProjectionParams").index;
    s_IdsMade = true;
}

const ShadowKeywordIds& GetShadowKeywordIds()
{
    if (!IdsAreCurrent())
        InitializeShadowKeywordIds();
    // The reference is to the shared set, which a later refresh overwrites in place.
    return s_Ids;
}

void DisableShadowKeywords()
{
    const ShadowKeywordIds& ids = GetShadowKeywordIds();
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    keywords.Enable(ids.shadowsOff);
    keywords.Disable(ids.shadowsDepth);
    keywords.Disable(ids.shadowsScreen);
    keywords.Disable(ids.shadowsCube);
    keywords.Disable(ids.shadowsSoft);
    keywords.Disable(ids.shadowsSplitSpheres);
    keywords.Disable(ids.shadowsNative);
}

// Every shadow keyword is set one way or the other, so nothing is left over from the previous
// light, and exactly one of screen, cube and depth ends up on. For example, a spot light of shadow
// type 2 with soft shadows allowed, not collected on screen, gets SHADOWS_SOFT and SHADOWS_DEPTH,
// plus SHADOWS_NATIVE if the device caps permit it.
void ApplyShadowKeywords(int lightKind, int shadowType, bool collectedOnScreen, bool softAllowed)
{
    const ShadowKeywordIds& ids = GetShadowKeywordIds();
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    keywords.Disable(ids.shadowsOff);
    // Cleared up front because the branches below only ever turn it on, and the point light branch
    // leaves it alone.
    keywords.Disable(ids.shadowsNative);

    if (shadowType == 2 && softAllowed)
        keywords.Enable(ids.shadowsSoft);
    else
        keywords.Disable(ids.shadowsSoft);

    if (shadowType != 0 && lightKind == kLightDirectional && CurrentQuality().shadowProjection == 1)
        keywords.Enable(ids.shadowsSplitSpheres);
    else
        keywords.Disable(ids.shadowsSplitSpheres);

    // Tested before the light kind, so collected shadows use the screen variant whatever light
    // cast them.
    if (collectedOnScreen)
    {
        keywords.Enable(ids.shadowsScreen);
        keywords.Disable(ids.shadowsDepth);
        keywords.Disable(ids.shadowsCube);
        if (gGraphicsCaps.shadowSamplers && !gGraphicsCaps.screenSpaceShadows)
            keywords.Enable(ids.shadowsNative);
    }
    else if (lightKind == kLightPoint)
    {
        keywords.Enable(ids.shadowsCube);
        keywords.Disable(ids.shadowsDepth);
        keywords.Disable(ids.shadowsScreen);
    }
    else
    {
        keywords.Enable(ids.shadowsDepth);
        keywords.Disable(ids.shadowsCube);
        keywords.Disable(ids.shadowsScreen);
        if (gGraphicsCaps.shadowSamplers && !(lightKind == kLightSpot && gGraphicsCaps.noNativeShadowMapsForSpot))
            keywords.Enable(ids.shadowsNative);
    }
}

bool DeviceCanRenderShadows()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    // All of these are required together: a device without cube map render textures gets no
    // shadows at all, not just none for point lights.
    return caps.shaderLevel >= 20 && caps.renderTextures && caps.depthTextures && caps.cubemapRenderTextures &&
           caps.npotRenderTextures > 0;
}

bool SoftShadowsAllowed()
{
    if (gGraphicsCaps.noSoftShadows)
        return false;
    const QualitySetting& quality = CurrentQuality();
    return quality.shadows >= 2 && quality.shadowDistance > 0.0f;
}

float ScreenSpaceShadowBlurScale(float windowWidth, float windowHeight)
{
    // The window's area relative to 640 by 480, held between 1 and 2: 800 by 600 gives 1.25 × 1.25
    // = 1.5625, while 1280 by 960 gives 4 and is cut to 2.
    const float area = (windowWidth / 640.0f) * (windowHeight / 480.0f);
    return area < 1.0f ? 1.0f : std::min(2.0f, area);
}

const float (&GetShadowBlurDirections())[8][2]
{
    // The pairs are not unit vectors; their lengths run from about 0.56 to 1.24, so softness
    // scales the pattern rather than setting an exact radius.
    static const float kDirections[8][2] = {
        {-0.957152f, -0.387798f}, {-0.799006f, 0.953368f}, {0.940856f, 0.726248f},  {0.59923f, -0.8810998f},
        {-0.288248f, -0.8555254f}, {0.038728f, 0.890072f}, {0.9541f, -0.130284f}, {-0.455428f, 0.317178f},
    };
    return kDirections;
}

void ComputeShadowBlurOffsets(float softness, float screenScale, float texelSizeX, float texelSizeY,
                              float outOffsets[8][4])
{
    const float(&directions)[8][2] = GetShadowBlurDirections();
    for (int i = 0; i < 8; ++i)
    {
        // Texel size turns the offset into texture coordinates: softness 2, scale 1.5 and texel
        // size 0.001 make the first x -0.957152 × 0.003, about -0.00287.
        outOffsets[i][0] = directions[i][0] * softness * screenScale * texelSizeX;
        outOffsets[i][1] = directions[i][1] * softness * screenScale * texelSizeY;
        outOffsets[i][2] = 0.0f;
        outOffsets[i][3] = 0.0f;
    }
}

// Prefers the rotated material when its shader is supported, and only then reduces the caller's
// softness, from 1 to 0.8 for instance. Otherwise the plain material is returned, which is null if
// it could not be made.
Material* ChooseShadowBlurMaterial(float& inOutSoftness)
{
    Material* plain = FindOrCreateBlurMaterial(s_Blur.plainID, "Hidden/Shadow-ScreenBlur");
    Material* rotated = FindOrCreateBlurMaterial(s_Blur.rotatedID, "Hidden/Shadow-ScreenBlurRotated");
    Shader* rotatedShader = rotated != nullptr ? rotated->GetShader() : nullptr;
    if (rotatedShader != nullptr && rotatedShader->IsSupported())
    {
        // The rotated kernel reaches further per tap.
        inOutSoftness *= 0.8f;
        return rotated;
    }
    return plain;
}

void CleanupShadowBlurMaterials()
{
    // Iterates over addresses so that the stored ids themselves are zeroed; a later blur then
    // creates the materials afresh.
    for (int* id : {&s_Blur.plainID, &s_Blur.rotatedID})
    {
        if (Material* material = ResolveMaterial(*id))
            Object::DestroySingleObject(material);
        *id = 0;
    }
}

// On success the input goes back to the pool and the caller must use the returned buffer instead.
// If a material, the pool or a buffer cannot be had, the input itself comes back, unreleased.
RenderTexture* BlurScreenSpaceShadows(RenderTexture* screenShadows, int /*blurKind*/, float farPlane, float softness,
                                      float softnessFade)
{
    if (screenShadows == nullptr)
        return nullptr;
    MakeBlurPropertyIds();
    Material* material = ChooseShadowBlurMaterial(softness);
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Without the blur shader (a hidden built-in shader, like the others whose steps are skipped
    // when missing) the collected shadows are used as they are, silently: sharp, but right.
    if (material == nullptr || pool == nullptr)
        return screenShadows;

    GfxDevice& device = GetGfxDevice();
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    // Both values shrink as the far plane grows, which must not be zero: a far plane of 100 and a
    // fade of 1 give 0.002 and 0.04.
    if (global != nullptr)
        global->SetVectorValues(s_Blur.blurParams, 0.2f / farPlane, 4.0f * softnessFade / farPlane, 0.0f, 0.0f);

    screenShadows->SetFilterMode(0);

    RenderTexture* blurred = pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0);
    if (blurred == nullptr)
        return screenShadows;
    RenderTexture::SetActive(blurred, 0, -1, 0);
    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would be drawn as edges instead of being filled; the previous mode is
    // put back at the end.
    device.SetWireframe(false);

    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    const float scale = ScreenSpaceShadowBlurScale(window.width, window.height);
    float offsets[8][4];
    // Softness already carries the rotated material's reduction here, so the material has to be
    // chosen first.
    ComputeShadowBlurOffsets(softness, scale, screenShadows->GetTexelSizeX(), screenShadows->GetTexelSizeY(), offsets);
    for (int i = 0; i < 8; ++i)
        material->SetColor(s_Blur.blurOffsets[i], ColorRGBAf(offsets[i][0], offsets[i][1], offsets[i][2], offsets[i][3]));

    // Taken before the full-screen projection replaces the matrices, so the caller's own can be
    // restored after the draw.
    SavedDeviceMatrices savedMatrices(device);
    const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    ClearActiveRenderTarget(kGfxClearColor, clearColor, 1.0f, 0);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);

    material->SetTexture(s_Blur.mainTex, screenShadows);
    if (material->SetPass(0) != nullptr)
    {
        device.ImmediateBegin(kPrimitiveQuads);
        const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (const auto& corner : corners)
        {
            // Each corner serves as both texture coordinate and position, stretching the whole
            // source over the unit square. The coordinate is given first because it applies to the
            // vertex that follows.
            device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
    }

    // Released only after the draw that samples it, since the pool may then hand it to someone
    // else.
    pool->ReleaseTempBuffer(screenShadows);
    savedMatrices.Restore();
    device.SetWireframe(wireframe);
    return blurred;
}
