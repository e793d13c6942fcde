/*
 * Keeps the scene-wide look in plain serialized fields and copies it to where rendering reads it:
 * the scene fog mode, the device's built-in values and the global property sheet. Transfer moves
 * the fields to and from storage, and AwakeAfterLoad then pushes fog and halo texture; the setters
 * for those store first and push again through the same Apply methods. Ambient light differs: its
 * setter only stores, and the device changes when SetupAmbient runs. Colours stay as set in the
 * fields and are converted for the colour space on the way out. Scene-level ambient functions also
 * work when no settings exist, using a default.
 */
#include "Runtime/Rendering/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// What the device's fog values hold while fog is off: far enough that nothing fogs.
constexpr float kNoFogStart = 10000.0f;
// Kept apart from the start, so that a linear ramp over end minus start has a width of 10000
// rather than zero.
constexpr float kNoFogEnd = 20000.0f;
constexpr const char* kDefaultSpotCookieName = "Soft.psd";

// The built-in spot cookie once found; a destroyed one is looked up again.
PPtr<Texture> s_BuiltinSpotCookie;

// Moves a reference to a class this library does not know (Texture2D) through a pass under its
// stored type name.
template <class T, class TransferFunction>
void TransferForeignReference(TransferFunction& transfer, PPtr<T>& reference, const char* name, const char* typeName,
                              uint32_t metaFlags = 0)
{
    // Only the instance id matters here, so it travels in a PPtr<Object>. The copy back below is
    // needed because a reading or remapping pass changes the temporary, not the caller's
    // reference.
    PPtr<Object> stored(reference.GetInstanceID());
    transfer.TransferWithTypeString(stored, name, typeName, metaFlags);
    reference = PPtr<T>(stored.GetInstanceID());
}

// Converts at the moment of use, so a getter returns exactly what was set and repeated pushes
// never convert a colour twice. Alpha passes through unchanged.
ColorRGBAf InActiveColorSpace(const ColorRGBAf& color)
{
    if (!IsLinearColorSpaceActive())
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// A stored Texture2D reference as a texture, when it names one that exists.
Texture* ResolveTexture(const PPtr<Texture2D>& reference) { return PPtr<Texture>(reference.GetInstanceID()).Get(); }
} // namespace

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

// The values repeat the member initialisers in the header, so a default changed in one place must
// change in the other. Only fields are touched: the device and the property sheet keep their old
// values until the Apply methods run.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientLight = kDefaultAmbientLight;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = PPtr<Texture2D>();
    m_HaloTexture = PPtr<Texture2D>();
    m_SkyboxMaterial = PPtr<Material>();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Fields filled by a transfer bypass SetFogDensity and its clamp, so the range is enforced
    // here too: a stored 1.5 becomes 1.
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
    {
        // An id of 0 means there is no texture to bind; the property is then left as it was.
        if (const int32_t attenuation = GetLightAttenuationTexture(); attenuation != 0)
        {
            const int width = kLightAttenuationTextureWidth;
            // The lookup texture is a single row, so the texel size after the dimensions is
            // 1/width by 1.
            global->SetTextureWithID(FastPropertyName("_LightTextureB0").index, attenuation, width, 1,
                                     1.0f / static_cast<float>(width), 1.0f, 1.0f, 1.0f);
        }
    }
    ApplyFog();
    ApplyHaloTexture();
    if (IsGfxDevice())
        GetGfxDevice().DisableLights(0);
    // Modes 0 and 2 refresh the lights, 1 and 3 skip them. This comes last, when the halo texture
    // has already been applied.
    if ((mode & 1) == 0)
    {
        dynamic_array<Object*> lights(kMemTempAlloc);
        Object::FindAllDerivedObjectPtrs(Light::kClassID, &lights, false);
        for (Object* object : lights)
        {
            Light* light = static_cast<Light*>(object);
            light->UpdateHalo();
            light->UpdateFlare();
        }
    }
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    // A remapping pass is only concerned with references, so the plain values are skipped. A new
    // PPtr field has to be added to both branches, or its id will not be remapped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
        TransferForeignReference(transfer, m_HaloTexture, "m_HaloTexture", "PPtr<Texture2D>");
        TransferForeignReference(transfer, m_SpotCookie, "m_SpotCookie", "PPtr<Texture2D>");
    }
    else
    {
        transfer.Transfer(m_Fog, "m_Fog", kMetaSimpleEditor);
        // The bool before this is narrower than the colour that follows; the padding keeps the
        // later fields aligned.
        transfer.Align();
        transfer.Transfer(m_FogColor, "m_FogColor", kMetaSimpleEditor);
        transfer.Transfer(m_FogMode, "m_FogMode", kMetaSimpleEditor);
        transfer.Transfer(m_FogDensity, "m_FogDensity", kMetaSimpleEditor);
        transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kMetaSimpleEditor);
        transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kMetaSimpleEditor);
        transfer.Transfer(m_AmbientLight, "m_AmbientLight", kMetaSimpleEditor);
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kMetaSimpleEditor);
        transfer.Transfer(m_HaloStrength, "m_HaloStrength");
        transfer.Transfer(m_FlareStrength, "m_FlareStrength");
        transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
        TransferForeignReference(transfer, m_HaloTexture, "m_HaloTexture", "PPtr<Texture2D>");
        TransferForeignReference(transfer, m_SpotCookie, "m_SpotCookie", "PPtr<Texture2D>");
    }
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

template void RenderSettings::Transfer(BinaryWriteTransfer&);
// The template's body lives in this source file, so other files can link only against the pass
// types instantiated here.
template void RenderSettings::Transfer(BinaryReadTransfer&);
template void RenderSettings::Transfer(PPtrRemapTransfer&);
template void RenderSettings::Transfer(TypeTreeBuildTransfer&);

// --- Device values -------------------------------------------------------------------------------

void RenderSettings::ApplyFog()
{
    // Set before the device check, so the scene fog mode follows the settings even when there is
    // no device.
    Quillan::SetSceneFogMode(m_Fog ? m_FogMode : kFogDisabled);
    if (!IsGfxDevice())
        return;
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // With fog off, neutral values are written instead of returning early, because the device
    // would otherwise keep those of the last foggy state.
    const float start = m_Fog ? m_LinearFogStart : kNoFogStart;
    const float end = m_Fog ? m_LinearFogEnd : kNoFogEnd;
    const float density = m_Fog ? m_FogDensity : 0.0f;
    // Each scalar fills all four components, so a shader reads the same number from whichever one
    // it uses.
    values.SetVectorParam(kShaderVecFogStart, start, start, start, start);
    values.SetVectorParam(kShaderVecFogEnd, end, end, end, end);
    values.SetVectorParam(kShaderVecFogDensity, density, density, density, density);
    const ColorRGBAf color = InActiveColorSpace(m_FogColor);
    values.SetVectorParam(kShaderVecFogColor, color.r, color.g, color.b, color.a);
}

void RenderSettings::ApplyHaloTexture()
{
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    if (global == nullptr)
        return;
    const int property = FastPropertyName("_HaloFalloff").index;
    // The scene's own texture wins, then the built-in one; with neither, the property keeps its
    // previous binding.
    if (Texture* texture = ResolveTexture(m_HaloTexture))
        global->SetTexture(property, texture);
    else if (const int32_t falloff = GetBuiltinFalloffTexture(); falloff != 0)
    {
        // The built-in texture is a bare id without a Texture object, so its size and texel size
        // are supplied by hand.
        const int size = kHaloFalloffTextureSize;
        const float texel = 1.0f / static_cast<float>(size);
        global->SetTextureWithID(property, falloff, size, size, texel, texel, 1.0f, 1.0f);
    }
}

ColorRGBAf RenderSettings::GetAmbientLightInActiveColorSpace() const { return InActiveColorSpace(m_AmbientLight); }

namespace
{
// The lit shaders double their light, so the device holds half the ambient.
void SetHalvedAmbient(GfxDevice& device, const ColorRGBAf& color)
{
    // The default ambient of 0.2 reaches the device as 0.1; alpha is halved as well, from 1 to
    // 0.5.
    const float ambient[4] = {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f};
    device.SetAmbient(ambient);
}
} // namespace

void RenderSettings::SetupAmbient() const
{
    if (!IsGfxDevice())
        return;
    SetHalvedAmbient(GetGfxDevice(), GetAmbientLightInActiveColorSpace());
}

ColorRGBAf GetSceneAmbientLight()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientLightInActiveColorSpace() : kDefaultAmbientLight;
}

// The settings path writes to GetGfxDevice() and the fallback to the device passed in, so callers
// should pass the current device.
void SetupSceneAmbient(GfxDevice& device)
{
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient();
    else
        SetHalvedAmbient(device, kDefaultAmbientLight);
}

float RenderSettings::GetFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // With density 0.01, a distance of 100 gives 1 - exp(-1), about 0.63; a distance of 0 gives 0.
    return 1.0f - std::exp(-(distance * distance * m_FogDensity * m_FogDensity));
}

LightTextureRef RenderSettings::GetDefaultSpotCookie()
{
    if (Texture* cookie = ResolveTexture(m_SpotCookie))
        return LightTextureRef{PPtr<Texture>(cookie), 0};
    // Get() yields null both before the first successful lookup and after the texture was
    // destroyed, so one test covers both cases.
    if (s_BuiltinSpotCookie.Get() == nullptr)
    {
        // Kept only once found: the built-in resources may be filled after the first light asks.
        Object* builtin = GetBuiltinResource(kTexture2DClassID, kDefaultSpotCookieName);
        // A resource of that name which is not a texture counts as not found, so the typed
        // reference never points at another kind of object.
        s_BuiltinSpotCookie = builtin != nullptr && IsDerivedFrom(builtin->GetClassID(), kTextureClassID)
                                  ? PPtr<Texture>(builtin->GetInstanceID())
                                  : PPtr<Texture>();
    }
    if (s_BuiltinSpotCookie.Get() != nullptr)
        return LightTextureRef{s_BuiltinSpotCookie, 0};
    // Without "Soft.psd" the built-in falloff texture (round, soft-edged, clear at its border) is
    // the cookie, so that a spot light's additive pass never samples whatever texture the previous
    // light left bound.
    return LightTextureRef{PPtr<Texture>(), GetBuiltinFalloffTexture(), kHaloFalloffTextureSize, kHaloFalloffTextureSize};
}

// --- Setters -------------------------------------------------------------------------------------

void RenderSettings::SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }

// The other fog fields are kept while fog is off, so switching it back on restores the same look.
void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

// With fog off the mode is only remembered: ApplyFog still reports fog as disabled.
void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    // Clamped before storing, so the getter and the device agree: 2 is kept and pushed as 1.
    m_FogDensity = std::clamp(density, 0.0f, 1.0f);
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFog();
}

// A reference that resolves to nothing is accepted and makes ApplyHaloTexture turn to the built-in
// falloff.
void RenderSettings::SetHaloTexture(PPtr<Texture2D> texture)
{
    m_HaloTexture = texture;
    ApplyHaloTexture();
}

// --- Class ---------------------------------------------------------------------------------------

void RenderSettings::RegisterClass()
{
    // The base class is named as parent below, so it is registered first; the check avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, LevelGameManager::kClassID, kClassName, sizeof(RenderSettings),
                              &ProduceObjectOfClass<RenderSettings>, false);
    RegisterFieldNameConversion(kClassName, "m_Ambient", "m_AmbientLight");
}

void RenderSettings::InitializeClass() { CreateLightManager(); }

void RenderSettings::PostInitializeClass() { InitBuiltinTextures(); }

void RenderSettings::CleanupClass()
{
    DestroyLightManager();
    // The static outlives the class clean-up, so it is cleared to make a later set-up look the
    // cookie up afresh.
    s_BuiltinSpotCookie = PPtr<Texture>();
}

// Only passes the four functions on as pointers; none of them is called directly here.
void RenderSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass,
                           &RenderSettings::PostInitializeClass, &RenderSettings::CleanupClass);
}

RenderSettings* GetRenderSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kRenderSettings);
    // The class is checked before the cast, so an empty slot or a manager of another class gives
    // null, which callers must handle.
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), RenderSettings::kClassID)
               ? static_cast<RenderSettings*>(manager)
               : nullptr;
}
