/*
 * Keeps a light's stored settings, the values computed from them and its links to the renderer,
 * halos, flares and the list of active lights. Setters change a stored value and then run
 * RecalculateDerivedData, which picks texture, matrix mode and keyword, computes the final colour
 * and cone terms, and refreshes halo and flare. The drawing methods read those results, so they
 * depend on that call having run after the last change. World position and matrix are cached
 * separately by UpdateTransformValues, when the light joins the manager or its transform changes.
 * LightManager links the lights through nodes embedded in them and does not own them.
 */
#include "Runtime/Rendering/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/BitField.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Core/RotationMath.h"

namespace
{
// The stored form's flag word of the baking tool's own field.
constexpr uint32_t kBakedStateMetaFlags = 0x800000;
// SetLightKeyword clears ids 0 to 4, so the light keywords must stay the first five ids.
constexpr int kLightKeywordCount = 5;
constexpr float kMaxIntensity = 8.0f;
// The limits keep the half angle between 0.5 and 89.5 degrees, where neither the sine nor the
// cosine that RecalculateDerivedData divides by is 0.
constexpr float kMinSpotAngle = 1.0f;
constexpr float kMaxSpotAngle = 179.0f;
// The layers 1 and 2 (transparent effects, ignore raycast) do not hide a light's flare.
constexpr uint32_t kFlareIgnoreLayers = 6;

// Both hook tables are kept by address, not copied, so they must outlive their use here. After a
// table is set to null, the next update or removal forgets a light's handle without a delete call.
const LightHaloCalls* s_HaloCalls = nullptr;
const LightFlareCalls* s_FlareCalls = nullptr;
LightManager* s_LightManager = nullptr;

// Moves a reference to a class this library does not know (Flare) through a pass under its
// stored type name.
template <class T, class TransferFunction>
void TransferForeignReference(TransferFunction& transfer, PPtr<T>& reference, const char* name, const char* typeName)
{
    // Only the instance id takes part: it goes into an untyped reference, through the pass, and
    // back out, so a pass that changes the id changes the caller's reference too.
    PPtr<Object> stored(reference.GetInstanceID());
    transfer.TransferWithTypeString(stored, name, typeName);
    reference = PPtr<T>(stored.GetInstanceID());
}

float LinearChannel(float c)
{
    return GammaToLinearSpace(c);
}

uint8_t ToByteChannel(float c)
{
    // Clamped first, so values outside 0..1 cannot wrap in the byte; 0.5 becomes 127.5 and rounds
    // to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

uint32_t LayerBitOf(const GameObject* gameObject)
{
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // Layer 3 gives 8. A layer outside 0..31 gives no bit, because a shift by such a number is
    // undefined; without a game object the layer counts as 0.
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}
} // namespace

// The order of the calls is the order of the stored fields, so moving one changes the stored form.
template <class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", kMetaSimpleEditor);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

// --- Halo and flare hooks ------------------------------------------------------------------------

void SetLightHaloCalls(const LightHaloCalls* calls) { s_HaloCalls = calls; }
const LightHaloCalls* GetLightHaloCalls() { return s_HaloCalls; }
void SetLightFlareCalls(const LightFlareCalls* calls) { s_FlareCalls = calls; }
const LightFlareCalls* GetLightFlareCalls() { return s_FlareCalls; }

// --- Attenuation ---------------------------------------------------------------------------------

float CalculateLightAttenuation(float d)
{
    // The built-in attenuation texture is filled from the same curve.
    return LightAttenuationCurve(d);
}

// --- Light ---------------------------------------------------------------------------------------

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The list is walked by nodes, and this pointer leads from a node back to its light.
    m_ListNode.light = this;
    // The device record starts as an unlit directional light at the origin.
    m_VertexLight.position[3] = 1.0f;
    m_VertexLight.spotDirection[3] = 1.0f;
    m_VertexLight.color[3] = 1.0f;
    m_VertexLight.type = kLightDirectional;
}

Light::~Light()
{
    // Destroying the manager unlinks every light, so a light still linked has its manager.
    if (m_ListNode.IsLinked())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(*this);
    }
}

void Light::Reset()
{
    Super::Reset();
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // These two belong to the spot angle of 30 set above: cot(15 degrees) = 3.7320507 and 1 /
    // cos(15 degrees) = 1.0352762. Changing that default means changing them as well.
    m_CotanHalfSpotAngle = 3.7320507f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightmappingAuto;
    m_Type = kLightPoint;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
}

// Brings stored values into the ranges the derived values count on and drops a cookie whose shape
// does not fit the light type. It does not recompute anything, so callers follow it with
// RecalculateDerivedData.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookiePtr())
    {
        const bool cube = IsDerivedFrom(cookie->GetClassID(), kCubemapClassID) || cookie->GetDimension() == kTexDimCUBE;
        // A point light takes only a cube texture and the other types only a flat one; both
        // mismatches make the two sides differ.
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Spotlight cookies must be square (width and height must be equal)");
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Range = std::max(0.0f, m_Range);
    m_SpotAngle = std::clamp(m_SpotAngle, kMinSpotAngle, kMaxSpotAngle);
    m_CookieSize = std::max(0.0f, m_CookieSize);
    m_Shadows.m_Bias = m_Shadows.m_Bias < 0.0f ? 0.0f : std::min(m_Shadows.m_Bias, 10.0f);
    m_Shadows.m_Softness = m_Shadows.m_Softness < 1.0f ? 1.0f : std::min(m_Shadows.m_Softness, 8.0f);
    m_Shadows.m_SoftnessFade = m_Shadows.m_SoftnessFade < 0.1f ? 0.1f : std::min(m_Shadows.m_SoftnessFade, 5.0f);
}

void Light::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 1) == 0 && GetEnabled())
    {
        // An inactive or disabled light skips this, as AddToManager reads the transform when the
        // light joins the manager.
        if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->IsActiveInHierarchy())
        {
            UpdateTransformValues();
            UpdateHalo();
            UpdateFlare();
        }
    }
    m_VertexLightValid = false;
    // Comes last and refreshes halo and flare again, because the flare is drawn with the final
    // colour computed here.
    RecalculateDerivedData();
}

// The body is in this source file, so each transfer class that is used needs its own explicit
// instantiation below.
template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is only concerned with references, so it visits the cookie and the flare and
    // skips the plain values.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Cookie, "m_Cookie");
        TransferForeignReference(transfer, m_Flare, "m_Flare", "PPtr<Flare>");
        return;
    }
    else
    {
        transfer.Transfer(m_Type, "m_Type", kMetaSimpleEditor);
        transfer.Transfer(m_Color, "m_Color", kMetaSimpleEditor);
        transfer.Transfer(m_Intensity, "m_Intensity");
        transfer.Transfer(m_Range, "m_Range", kMetaSimpleEditor);
        transfer.Transfer(m_SpotAngle, "m_SpotAngle", kMetaSimpleEditor);
        transfer.Transfer(m_CookieSize, "m_CookieSize");
        transfer.Transfer(m_Shadows, "m_Shadows");
        transfer.Transfer(m_Cookie, "m_Cookie");
        transfer.Transfer(m_DrawHalo, "m_DrawHalo", kMetaSimpleEditor);
        transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", kBakedStateMetaFlags);
        // Pads after the flags before it, so that the flare reference starts at an aligned offset.
        transfer.Align();
        TransferForeignReference(transfer, m_Flare, "m_Flare", "PPtr<Flare>");
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        TransferBitField(transfer, m_CullingMask, "m_CullingMask");
        transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Light)

template void Light::Transfer(BinaryWriteTransfer&);
template void Light::Transfer(BinaryReadTransfer&);
template void Light::Transfer(PPtrRemapTransfer&);
template void Light::Transfer(TypeTreeBuildTransfer&);

// --- Stored values -------------------------------------------------------------------------------

void Light::SetType(LightType type)
{
    m_Type = type;
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

void Light::SetIntensity(float intensity)
{
    // Kept within 0..8: -1 becomes 0 and 12 becomes 8.
    m_Intensity = intensity < 0.0f ? 0.0f : std::min(kMaxIntensity, intensity);
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

void Light::SetRange(float range)
{
    m_Range = std::max(range, 0.0f);
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    // Does the clamping, so 200 ends as 179; the cookie is checked again on the way.
    CheckConsistency();
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

void Light::SetCookieSize(float size)
{
    m_CookieSize = std::max(size, 0.0f);
    m_VertexLightValid = false;
    RecalculateDerivedData();
}

// The reference is stored first and then checked, so a texture of the wrong shape ends as no
// cookie. The device record holds nothing of the cookie and stays valid.
void Light::SetCookie(PPtr<Texture> cookie)
{
    m_Cookie = cookie;
    CheckConsistency();
    RecalculateDerivedData();
}

Texture* Light::GetCookiePtr() const { return m_Cookie.Get(); }

void Light::SetFlare(PPtr<Flare> flare)
{
    m_Flare = flare;
    UpdateFlare();
}

void Light::SetDrawHalo(bool draw)
{
    m_DrawHalo = draw;
    UpdateHalo();
}

int Light::GetShadowResolution() const
{
    // -1 means that the light has no setting of its own and follows the current quality level;
    // without quality settings the result is 0.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

// --- Derived values ------------------------------------------------------------------------------

Vector3f Light::GetForwardDirection() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // A light shines along its local +z axis; without a transform that axis is taken as the
    // world's.
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
}

// Rejects spot and point lights whose range is practically zero, as GetLightMatrix and
// GetVertexLight divide by it. Types without such a limit pass.
bool Light::IsValidToRender() const
{
    switch (m_Type)
    {
    case kLightSpot:
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    case kLightPoint:
        return m_Range >= 1e-8f;
    default:
        return true;
    }
}

// Must run after a change to the type, colour, intensity, spot angle or cookie. The texture
// reference, texture mode and keyword are chosen together, since the shader variant, its texture
// and the light matrix have to match.
void Light::RecalculateDerivedData()
{
    Texture* cookie = GetCookiePtr();
    switch (m_Type)
    {
    case kLightPoint:
        // The same mode with and without a cookie: both look up by the position divided by the
        // range, and only the texture and keyword differ.
        m_LightTextureMode = kLightTexturePoint;
        if (cookie != nullptr)
        {
            m_LightTexture = LightTextureRef{PPtr<Texture>(cookie), 0};
            m_LightKeyword = kKeywordPointCookie;
        }
        else
        {
            m_LightTexture = LightTextureRef{PPtr<Texture>(), GetLightAttenuationTexture(), kLightAttenuationTextureWidth, 1};
            m_LightKeyword = kKeywordPoint;
        }
        break;
    case kLightDirectional:
        if (cookie != nullptr)
        {
            m_LightTexture = LightTextureRef{PPtr<Texture>(cookie), 0};
            m_LightTextureMode = kLightTextureDirectionalCookie;
            m_LightKeyword = kKeywordDirectionalCookie;
        }
        else
        {
            m_LightTexture = LightTextureRef();
            m_LightTextureMode = kLightTextureNone;
            m_LightKeyword = kKeywordDirectional;
        }
        break;
    case kLightSpot:
        // A spot light needs some texture for its cone, so without a cookie it takes the default
        // one from the render settings.
        if (cookie != nullptr)
            m_LightTexture = LightTextureRef{PPtr<Texture>(cookie), 0};
        else if (RenderSettings* settings = GetRenderSettings())
            m_LightTexture = settings->GetDefaultSpotCookie();
        else
            m_LightTexture = LightTextureRef();
        m_LightTextureMode = kLightTextureSpot;
        m_LightKeyword = kKeywordSpot;
        break;
    default:
        // Area lights (and types no loop draws) keep what they had.
        break;
    }

    // The colour channels are converted before the intensity is applied, so intensity 2 doubles
    // the linear value. Alpha is not converted, only multiplied.
    ColorRGBAf color = m_Color;
    if (IsLinearColorSpaceActive())
    {
        color.r = LinearChannel(color.r);
        color.g = LinearChannel(color.g);
        color.b = LinearChannel(color.b);
    }
    m_FinalColor = ColorRGBAf(color.r * m_Intensity, color.g * m_Intensity, color.b * m_Intensity, color.a * m_Intensity);

    // Half the angle in radians: 30 degrees gives 0.2618, a cotangent of 3.732 and an inverse
    // cosine of 1.035.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * kPi;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);

    // After the colour, because UpdateFlare passes m_FinalColor on.
    UpdateHalo();
    UpdateFlare();
}

// Sends the scaled final colour to the device's built-in values and the light texture to the
// global property sheet. Without a device only the colour is skipped.
void Light::SetLightColorAndTexture(float scale) const
{
    if (IsGfxDevice())
    {
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShaderVecLightColor0Forward, m_FinalColor.r * scale,
                                                              m_FinalColor.g * scale, m_FinalColor.b * scale,
                                                              m_FinalColor.a * scale);
    }
    // Looked up by name at each call: a test's clean-up of the name map would leave a kept id
    // naming nothing.
    SetLightTextureProperty(FastPropertyName("_LightTexture0").index);
}

void Light::SetLightTextureProperty(int property) const
{
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    if (global == nullptr)
        return;
    // A cookie that resolves wins. A reference that is set but does not resolve does not fall back
    // to the built-in texture: the property keeps its previous value.
    if (Texture* texture = m_LightTexture.texture.Get())
        global->SetTexture(property, texture);
    else if (m_LightTexture.texture.IsZero() && m_LightTexture.builtinTextureID != 0)
    {
        // At least 1, so the texel sizes below stay finite; a width of 256 gives 1 / 256 = 0.0039.
        const int width = std::max(m_LightTexture.builtinWidth, 1);
        const int height = std::max(m_LightTexture.builtinHeight, 1);
        global->SetTextureWithID(property, m_LightTexture.builtinTextureID, width, height, 1.0f / static_cast<float>(width),
                                 1.0f / static_cast<float>(height), 1.0f, 1.0f);
    }
}

void Light::SetLightKeyword() const
{
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    // The light keywords exclude one another, so all five are switched off before the light's own
    // is switched on.
    for (int i = 0; i < kLightKeywordCount; ++i)
        keywords.Disable(i);
    keywords.Enable(m_LightKeyword);
}

// Builds the matrix from world space to the light texture's coordinates, using the mode and
// cotangent left by RecalculateDerivedData. For a light without a texture mode, out is left as the
// caller passed it.
void Light::GetLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    Matrix4x4f scale;
    switch (m_LightTextureMode)
    {
    case kLightTexturePoint:
    {
        // With range 10, a point 10 units away ends at length 1, the edge of the attenuation.
        const float inv = 1.0f / m_Range;
        scale.SetScale(Vector3f(inv, inv, inv));
        out = scale * worldToLight;
        break;
    }
    case kLightTextureDirectionalCookie:
    {
        // With cookie size 10, x from -5 to 5 becomes -0.5 to 0.5, and the translation shifts it
        // to 0..1. Depth is flattened to 0, as the cookie is the same all along the light's
        // direction.
        const float inv = 1.0f / m_CookieSize;
        scale.SetScale(Vector3f(inv, inv, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out = translate * scale * worldToLight;
        break;
    }
    case kLightTextureSpot:
    {
        const float inv = 1.0f / m_Range;
        scale.SetScale(Vector3f(inv, inv, inv));
        Matrix4x4f projection = Matrix4x4f::identity();
        projection.Get(3, 0) = 0.0f;
        projection.Get(3, 1) = 0.0f;
        // Makes w = 2 * z * tan(half angle), so x / w runs from -0.5 to 0.5 across the cone. At 90
        // degrees the cotangent is 1, and a point on the edge (x = z) gives 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        out = projection * scale * worldToLight;
        break;
    }
    default:
        break;
    }
}

// Fills the device record from the cached world position, the current forward direction and the
// derived colour. An area light sets only type, colour and range, so the other fields keep what
// out held.
void Light::GetVertexLight(VertexLightDesc& out) const
{
    out.type = m_Type;
    const Vector3f forward = GetForwardDirection();
    switch (m_Type)
    {
    case kLightSpot:
        out.position[0] = m_WorldPosition.x;
        out.position[1] = m_WorldPosition.y;
        out.position[2] = m_WorldPosition.z;
        out.position[3] = 1.0f;
        out.spotDirection[0] = forward.x;
        out.spotDirection[1] = forward.y;
        out.spotDirection[2] = forward.z;
        out.spotDirection[3] = 0.0f;
        // Range 10 gives 0.25; at the full range, this factor times the squared distance is 25 for
        // every range.
        out.quadAtten = 25.0f / (m_Range * m_Range);
        out.spotAngle = m_SpotAngle;
        break;
    case kLightDirectional:
        out.position[0] = forward.x;
        out.position[1] = forward.y;
        out.position[2] = forward.z;
        // 0 in the fourth component marks the first three as a direction; spot and point lights
        // put 1 there for a position.
        out.position[3] = 0.0f;
        out.spotDirection[0] = 1.0f;
        out.spotDirection[1] = out.spotDirection[2] = out.spotDirection[3] = 0.0f;
        out.quadAtten = 0.0f;
        // -1 stands for no cone, as for point lights.
        out.spotAngle = -1.0f;
        break;
    case kLightPoint:
        out.position[0] = m_WorldPosition.x;
        out.position[1] = m_WorldPosition.y;
        out.position[2] = m_WorldPosition.z;
        out.position[3] = 1.0f;
        out.spotDirection[0] = 1.0f;
        out.spotDirection[1] = out.spotDirection[2] = out.spotDirection[3] = 0.0f;
        out.quadAtten = 25.0f / (m_Range * m_Range);
        out.spotAngle = -1.0f;
        break;
    case kLightArea:
        break;
    default:
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Unsupported light type");
        break;
    }
    out.color[0] = m_FinalColor.r;
    out.color[1] = m_FinalColor.g;
    out.color[2] = m_FinalColor.b;
    out.color[3] = m_FinalColor.a;
    out.range = m_Range;
}

void Light::SetupVertexLight(int index, float scale)
{
    // The record is rebuilt only after a change that marked it stale. It holds position and
    // direction, so a moved transform has to clear the flag as well.
    if (!m_VertexLightValid)
    {
        GetVertexLight(m_VertexLight);
        m_VertexLightValid = true;
    }
    // Written at each call, outside the cached part, because the scale can differ from one call to
    // the next.
    m_VertexLight.color[0] = m_FinalColor.r * scale;
    m_VertexLight.color[1] = m_FinalColor.g * scale;
    m_VertexLight.color[2] = m_FinalColor.b * scale;
    m_VertexLight.color[3] = m_FinalColor.a;
    if (IsGfxDevice())
        GetGfxDevice().SetLight(index, m_VertexLight);
}

// Brings the halo in line with the light's state: it creates one when wanted, updates an existing
// one and deletes one no longer wanted. Handle 0 means no halo, so repeated calls are harmless.
void Light::UpdateHalo()
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool wanted = m_DrawHalo && GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (!wanted || s_HaloCalls == nullptr)
    {
        if (m_HaloHandle != 0)
        {
            if (s_HaloCalls != nullptr && s_HaloCalls->deleteHalo != nullptr)
                s_HaloCalls->deleteHalo(m_HaloHandle);
            // Cleared even when no delete hook exists, so a handle is never used again with hooks
            // installed later.
            m_HaloHandle = 0;
        }
        return;
    }
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
    if (m_HaloHandle == 0)
    {
        m_HaloHandle = s_HaloCalls->addHalo != nullptr ? s_HaloCalls->addHalo() : 0;
        // No halo could be made; the handle stays 0 and the next update tries again.
        if (m_HaloHandle == 0)
            return;
    }
    if (s_HaloCalls->updateHalo == nullptr)
        return;
    // Strength 0.5, intensity 1 and alpha 1 give k = 0.5, so a red of 1 is passed as byte 128. The
    // stored colour is used here, not the final one.
    const float k = strength * m_Intensity * m_Color.a;
    const ColorRGBA32 color(ToByteChannel(m_Color.r * k), ToByteChannel(m_Color.g * k), ToByteChannel(m_Color.b * k),
                            ToByteChannel(m_Color.a * k));
    Transform* transform = gameObject->GetTransformPtr();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : m_WorldPosition;
    // The halo's size follows the range: strength 0.5 and range 10 give 5.
    s_HaloCalls->updateHalo(m_HaloHandle, position, color, strength * m_Range, LayerBitOf(gameObject));
}

// Works like UpdateHalo, but the handle for no flare is -1, so 0 is a usable handle here.
void Light::UpdateFlare()
{
    GameObject* gameObject = GetGameObjectPtr();
    Object* flare = PPtr<Object>(m_Flare.GetInstanceID()).Get();
    // The reference is looked up as a plain Object, so its class is checked before it counts as a
    // flare.
    const bool flareResolves = flare != nullptr && IsDerivedFrom(flare->GetClassID(), kFlareClassID);
    const bool wanted = flareResolves && GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (!wanted || s_FlareCalls == nullptr)
    {
        if (m_FlareHandle != -1)
        {
            if (s_FlareCalls != nullptr && s_FlareCalls->deleteFlare != nullptr)
                s_FlareCalls->deleteFlare(m_FlareHandle);
            m_FlareHandle = -1;
        }
        return;
    }
    const bool directional = m_Type == kLightDirectional;
    Vector3f where = m_WorldPosition;
    // A directional light has no place of its own, so its direction is passed instead, with the
    // directional flag telling the hook how to read it.
    if (directional)
        where = GetForwardDirection();
    else if (Transform* transform = gameObject->GetTransformPtr())
        where = transform->GetPosition();
    if (m_FlareHandle == -1)
    {
        m_FlareHandle = s_FlareCalls->addFlare != nullptr ? s_FlareCalls->addFlare() : -1;
        if (m_FlareHandle == -1)
            return;
    }
    if (s_FlareCalls->updateFlare == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings a flare is still shown, at brightness 1 and fade speed 3.
    const float brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    s_FlareCalls->updateFlare(m_FlareHandle, m_Flare, where, directional, brightness, m_FinalColor, fadeSpeed,
                              LayerBitOf(gameObject), kFlareIgnoreLayers);
}

// --- Manager and class ---------------------------------------------------------------------------

void Light::UpdateTransformValues()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // Without a transform the last known matrix and position stay in use.
    if (transform == nullptr)
        return;
    // The scale is left out so that light space keeps world units; GetLightMatrix then divides by
    // the range or cookie size itself.
    m_WorldToLight = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

void Light::AddToManager()
{
    // Before the light is linked, so whoever walks the list finds a current position and matrix.
    UpdateTransformValues();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (m_ListNode.IsLinked())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(*this);
    }
    // Halo and flare are deleted directly, because UpdateHalo and UpdateFlare would keep them
    // while the component still counts as enabled and active.
    if (m_HaloHandle != 0)
    {
        if (s_HaloCalls != nullptr && s_HaloCalls->deleteHalo != nullptr)
            s_HaloCalls->deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (s_FlareCalls != nullptr && s_FlareCalls->deleteFlare != nullptr)
            s_FlareCalls->deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged(Object& object)
{
    Light& light = static_cast<Light&>(object);
    // A light outside the manager only has its device record marked stale; AddToManager reads the
    // transform later. For a listed light, RecalculateDerivedData also moves the halo and flare.
    if (light.IsAddedToManager())
    {
        light.UpdateTransformValues();
        light.RecalculateDerivedData();
    }
    light.m_VertexLightValid = false;
}

void Light::RegisterClass()
{
    // The base class has to be known before a class that names it as its parent, so it is
    // registered here when nobody has done so yet.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Light), &ProduceObjectOfClass<Light>, false);
}

void Light::InitializeClass()
{
    // The shadow keywords and values that shadowed lights switch, made once here.
    InitializeShadowKeywordIds();
    // Without a message registry the handler is left out, and cached positions then do not follow
    // transform changes.
    if (GetMessageHandlerRegistry() != nullptr)
    {
        RegisterMessageHandler(
            kClassID, kTransformChanged,
            [](Object* receiver, int /*messageIndex*/, MessageData& /*data*/) { Light::OnTransformChanged(*receiver); },
            kMessageParameterInt);
    }
}

void Light::CleanupClass() {}

void Light::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Light::RegisterClass, &Light::InitializeClass, nullptr, &Light::CleanupClass);
}

// --- LightManager --------------------------------------------------------------------------------

LightManager::LightManager()
{
    // The root is a sentinel in a ring: an empty list points at itself, so linking and unlinking
    // need no null checks.
    m_Root.previous = &m_Root;
    m_Root.next = &m_Root;
}

LightManager::~LightManager()
{
    LightListNode* node = m_Root.next;
    while (node != &m_Root)
    {
        // Read before the links are cleared. Clearing them tells each light's destructor that it
        // is no longer listed; the lights themselves are not deleted.
        LightListNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Root.previous = m_Root.next = &m_Root;
}

void LightManager::AddLight(Light& light)
{
    // Adding a light that is already listed moves it to the end instead of linking it twice.
    RemoveLight(light);
    LightListNode& node = light.GetListNode();
    node.light = &light;
    node.previous = m_Root.previous;
    node.next = &m_Root;
    // In an empty list the last node is the root itself, so this also sets the root's next
    // pointer.
    m_Root.previous->next = &node;
    m_Root.previous = &node;
}

void LightManager::RemoveLight(Light& light)
{
    LightListNode& node = light.GetListNode();
    // Makes a second removal do nothing; the null links set below are what marks a node as
    // unlinked.
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}

// Counted by walking the ring, so the cost grows with the number of lights.
size_t LightManager::size() const
{
    size_t count = 0;
    for (const LightListNode* node = m_Root.next; node != &m_Root; node = node->next)
        ++count;
    return count;
}

// Returns the lights in the order they were added. The pointers are borrowed and hold only while
// those lights exist. An invalid layer gives an empty result, as out is cleared first.
void LightManager::GetLights(LightType type, int layer, dynamic_array<Light*>& out) const
{
    out.clear();
    if (layer < 0 || layer >= 32)
        return;
    // Layer 5 tests bit 32 of the culling mask.
    const uint32_t bit = 1u << layer;
    for (const LightListNode* node = m_Root.next; node != &m_Root; node = node->next)
    {
        Light* light = node->light;
        if (light->GetType() == type && (light->GetCullingMask() & bit) != 0)
            out.push_back(light);
    }
}

// Can return null and creates nothing, which lets a light destroyed after the manager ask without
// bringing it back.
LightManager* GetLightManagerPtr() { return s_LightManager; }

// Creates the manager on first use, so the reference is valid until DestroyLightManager.
LightManager& GetLightManager()
{
    if (s_LightManager == nullptr)
        CreateLightManager();
    return *s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}

void DestroyLightManager()
{
    // The destructor unlinks the remaining lights. The pointer is cleared afterwards, so a later
    // create starts with a new, empty list.
    delete s_LightManager;
    s_LightManager = nullptr;
}
