#pragma once
// Light (class id 108, a Behaviour): the scene component that lights geometry. It holds the stored
// light description (type, colour, intensity, range, spot angle, cookie, shadows, halo, flare,
// render mode, culling mask, lightmapping) and, next to it, what the render loops read every
// frame: the world-to-light matrix and world position of its transform, the final colour (colour
// times intensity, linearised in linear colour space), the spot-cone values, the texture bound as
// "_LightTexture0" and the light-kind keyword.
//
// Enabled and active lights are threaded, in the order they were enabled, into the one global
// LightManager list that light culling walks for every camera. The list is created by the render
// settings' class initialisation and destroyed by its clean-up (RenderSettings.h).
//
// Stored form (version 3), after the Behaviour part:
//   m_Type (int), m_Color (ColorRGBA), m_Intensity, m_Range, m_SpotAngle, m_CookieSize,
//   m_Shadows (ShadowSettings: m_Type, m_Resolution, m_Strength, m_Bias, m_Softness,
//   m_SoftnessFade), m_Cookie (PPtr<Texture>), m_DrawHalo, m_ActuallyLightmapped, align,
//   m_Flare (PPtr<Flare>), m_RenderMode (int), m_CullingMask (BitField), m_Lightmapping (int).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Services/LightHaloCalls.h"
#include "Runtime/Services/LightFlareCalls.h"

class Texture;
class Flare;
class GfxDevice;
class Light;

// Light types are the device's (GfxDeviceTypes.h): kLightSpot 0, kLightDirectional 1, kLightPoint 2,
// kLightArea 3.

enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1, // always per pixel
    kLightRenderModeNotImportant = 2, // never per pixel
};

enum LightmappingMode : int32_t
{
    kLightmappingRealtimeOnly = 0,
    kLightmappingAuto = 1,
    kLightmappingBakedOnly = 2,
};

enum LightTextureMode : int32_t
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureNone = 3,
};

struct ShadowSettings
{
    int32_t m_Type = 0; // 0 = no shadows
    int32_t m_Resolution = -1; // -1 = the current quality level's
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The intrusive link of a light in the LightManager ring.
struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;
    bool IsLinked() const { return previous != nullptr; }
};

// The texture a light binds as "_LightTexture0": a texture object, or one of the built-in device
// textures that have no object (the attenuation lookup, the falloff texture standing in for a
// missing spot cookie) with its size; both empty for none.
struct LightTextureRef
{
    PPtr<Texture> texture;
    int32_t builtinTextureID = 0;
    int32_t builtinWidth = 0;
    int32_t builtinHeight = 0;
    bool IsNone() const { return texture.IsZero() && builtinTextureID == 0; }
};

class Light : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Light, Behaviour)
    // Registers the transform-changed handler for class 108.
    static void InitializeClass();
    static void CleanupClass();

    Light(MemoryLabel label, ObjectCreationMode mode);
    // Unlinks the light from the light manager when still linked.
    ~Light() override;

    DECLARE_OBJECT_SERIALIZE()
    // A white point light: intensity 1, range 10, spot angle 30 (cot and sec of 15 degrees), cookie
    // size 10, default shadows, auto render mode and lightmapping, every layer, no halo.
    void Reset() override;
    // Drops a cookie of the wrong kind ("Spotlight cookies must be square (width and height must be
    // equal)" for a non-square spot cookie); clamps range, spot angle, cookie size and shadows.
    void CheckConsistency() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // --- Stored values ---
    LightType GetType() const { return static_cast<LightType>(m_Type); }
    void SetType(LightType type);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    // Stores 0 below 0, at most 8.
    void SetIntensity(float intensity);
    float GetRange() const { return m_Range; }
    // Stores max(range, 0).
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    // Stores the angle, then CheckConsistency clamps it into [1, 179].
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size);
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    void SetCookie(PPtr<Texture> cookie);
    // The cookie when it resolves.
    Texture* GetCookiePtr() const;
    bool HasCookie() const { return GetCookiePtr() != nullptr; }
    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetFlare(PPtr<Flare> flare);
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    ShadowSettings& GetWritableShadowSettings() { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    void SetShadows(int type) { m_Shadows.m_Type = type; }
    // m_Shadows.m_Resolution, or the current quality level's shadow resolution when it is -1.
    int GetShadowResolution() const;
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    LightRenderMode GetRenderMode() const { return static_cast<LightRenderMode>(m_RenderMode); }
    void SetRenderMode(LightRenderMode mode) { m_RenderMode = mode; }
    LightmappingMode GetLightmappingMode() const { return static_cast<LightmappingMode>(m_Lightmapping); }
    void SetLightmappingMode(LightmappingMode mode) { m_Lightmapping = mode; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool value) { m_ActuallyLightmapped = value; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw);

    // --- Derived values the render loops read ---
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLight; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // The transform's forward axis (local +Z) in world space.
    Vector3f GetForwardDirection() const;
    // Colour times intensity, r, g, b linearised in linear colour space.
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    const LightTextureRef& GetLightTexture() const { return m_LightTexture; }
    LightTextureMode GetLightTextureMode() const { return static_cast<LightTextureMode>(m_LightTextureMode); }
    // The light-kind keyword index (0 SPOT, 1 DIRECTIONAL, 2 DIRECTIONAL_COOKIE, 3 POINT,
    // 4 POINT_COOKIE).
    int GetLightKeyword() const { return m_LightKeyword; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    bool IsValidToRender() const;
    // Recomputes the light texture, its mode and keyword, the final colour and the spot values,
    // then the halo and the flare.
    void RecalculateDerivedData();
    // finalColor * scale into the device's "_LightColor0" and, when the light texture resolves,
    // "_LightTexture0" in the global property sheet.
    void SetLightColorAndTexture(float scale) const;
    // The light texture, when it resolves, into the global property sheet's property.
    void SetLightTextureProperty(int property) const;
    // Clears keywords 0-4 in the global keyword set and sets this light's.
    void SetLightKeyword() const;
    // The light-texture matrix from a world-to-light matrix (the cached one, as callers pass it).
    void GetLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    // The device record of this light ("Unsupported light type" for a type above 3).
    void GetVertexLight(VertexLightDesc& out) const;
    // The cached record (rebuilt when invalid) with its colour scaled, into device light index.
    void SetupVertexLight(int index, float scale);
    void UpdateHalo();
    void UpdateFlare();

    LightListNode& GetListNode() { return m_ListNode; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Reads the transform's world-to-light matrix (scale ignored) and world position.
    void UpdateTransformValues();
    static void OnTransformChanged(Object& object);

    LightListNode m_ListNode;
    Matrix4x4f m_WorldToLight = Matrix4x4f::identity();
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    PPtr<Flare> m_Flare;
    PPtr<Texture> m_Cookie;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320507f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = kLightRenderModeAuto;
    int32_t m_Lightmapping = kLightmappingAuto;
    int32_t m_Type = kLightPoint;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    LightTextureRef m_LightTexture;
    int32_t m_LightTextureMode = kLightTextureNone;
    int32_t m_LightKeyword = 1;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
    VertexLightDesc m_VertexLight;
    bool m_VertexLightValid = false;
};

// d is a squared distance divided by the squared range: 1 / (1 + 25 d), faded to 0 between 0.64
// and 1, 0 beyond 1.
float CalculateLightAttenuation(float d);

// The ring of enabled lights, in the order they were added.
class LightManager
{
public:
    LightManager();
    // Unlinks every light.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Unlinks the light when linked, then appends it at the tail.
    void AddLight(Light& light);
    void RemoveLight(Light& light);

    // Iteration from the head, in list order.
    class Iterator
    {
    public:
        explicit Iterator(const LightListNode* node) : m_Node(node) {}
        Light& operator*() const { return *m_Node->light; }
        Light* operator->() const { return m_Node->light; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Node != other.m_Node; }
        bool operator==(const Iterator& other) const { return m_Node == other.m_Node; }

    private:
        const LightListNode* m_Node;
    };
    Iterator begin() const { return Iterator(m_Root.next); }
    Iterator end() const { return Iterator(&m_Root); }
    bool empty() const { return m_Root.next == &m_Root; }
    size_t size() const;

    // In list order, the lights of the type whose culling mask has bit layer (none for layers of 32
    // and above).
    void GetLights(LightType type, int layer, dynamic_array<Light*>& out) const;

private:
    LightListNode m_Root; // the sentinel
};

// The light manager, or null outside the render settings' class initialisation and clean-up.
LightManager* GetLightManagerPtr();
LightManager& GetLightManager();
void CreateLightManager();
void DestroyLightManager();
