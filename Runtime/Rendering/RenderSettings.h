#pragma once
// RenderSettings (class id 104, a level manager in context slot 18): the scene-wide look: fog,
// ambient light, the skybox material, halo and flare strengths, the halo texture and the default
// spot-light cookie. On load it pushes the fog values, the halo falloff and the light attenuation
// texture into the device's built-ins and the global property sheet; the render loops push the
// ambient colour each render (SetupAmbient).
//
// Stored form (version 1), after the level-manager part: m_Fog (bool, align), m_FogColor,
// m_FogMode (int), m_FogDensity, m_LinearFogStart, m_LinearFogEnd, m_AmbientLight (ColorRGBA; data
// under the older name "m_Ambient" loads into it), m_SkyboxMaterial (PPtr<Material>),
// m_HaloStrength, m_FlareStrength, m_FlareFadeSpeed, m_HaloTexture (PPtr<Texture2D>),
// m_SpotCookie (PPtr<Texture2D>).
//
// The class initialisation creates the light manager (Light.h); the post-initialisation makes the
// built-in textures; the clean-up destroys the light manager.
//
// Main thread only.

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Rendering/Light.h"

class GfxDevice;
class Material;
class Texture;
class Texture2D;

// The ambient colour of a reset, and the scene's while it has no render settings.
inline constexpr ColorRGBAf kDefaultAmbientLight{0.2f, 0.2f, 0.2f, 1.0f};

class RenderSettings : public LevelGameManager
{
public:
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    // Fog density and halo strength clamped into 0..1.
    void CheckConsistency() override;
    // Binds "_LightTextureB0", applies fog and the halo texture, turns the device's fixed-function
    // lights off and, unless mode bit 0 is set, refreshes every loaded light's halo and flare.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The scene fog mode (m_FogMode with fog on, else 0) and the device's fog built-ins (10000,
    // 20000 and 0 without fog); the colour linearised in linear colour space.
    void ApplyFog();
    // "_HaloFalloff" = the halo texture, or the built-in falloff texture.
    void ApplyHaloTexture();
    // The device's ambient: m_AmbientLight (r, g, b linearised in linear colour space) times 0.5.
    void SetupAmbient() const;
    // The ambient colour as the forward light blocks take it: linearised in linear colour space,
    // not halved.
    ColorRGBAf GetAmbientLightInActiveColorSpace() const;
    // 0 without fog; else 1 - exp(-(d d density density)), whatever the mode.
    float GetFogFactor(float distance) const;
    // m_SpotCookie when it resolves, else the built-in resource "Soft.psd" (looked up once), else
    // none.
    LightTextureRef GetDefaultSpotCookie();

    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color);
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog);
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; }
    PPtr<Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(PPtr<Material> material) { m_SkyboxMaterial = material; }
    PPtr<Texture2D> GetHaloTexture() const { return m_HaloTexture; }
    void SetHaloTexture(PPtr<Texture2D> texture);
    PPtr<Texture2D> GetSpotCookie() const { return m_SpotCookie; }
    void SetSpotCookie(PPtr<Texture2D> texture) { m_SpotCookie = texture; }

private:
    ColorRGBAf m_AmbientLight{0.2f, 0.2f, 0.2f, 1.0f};
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExp2; // GfxDeviceTypes.h: 1 linear, 2 exp, 3 exp2
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
};

// The render settings of context slot 18, or null.
RenderSettings* GetRenderSettings();

// What the render loops take of the scene's ambient, with or without render settings: the colour
// the light blocks start from (GetAmbientLightInActiveColorSpace, else kDefaultAmbientLight), and
// the device's ambient for a draw (SetupAmbient, else kDefaultAmbientLight halved).
ColorRGBAf GetSceneAmbientLight();
void SetupSceneAmbient(GfxDevice& device);
