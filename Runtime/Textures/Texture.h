#pragma once
// Texture (class id 27, base NamedObject, abstract): the common part of every texture kind: its
// sampling settings (GLTextureSettings: filter, anisotropy, mip-map bias, wrap), its device texture
// id, and the process-wide anisotropy limits that clamp every texture's anisotropy.
//
// This is the part the screenshot capture and the quality settings need: the settings, the mip-map
// bias, the virtual HasMipMap / GetDimension and ApplySettings, and the limits. The concrete kinds
// (2D, cube, volume, render textures), their pixel data and upload, the texture-binding users that
// the mip-map bias is handed to, and the master texture limit come with the textures issue, which
// completes this class.
//
// The base class stores nothing beyond the NamedObject part; the concrete kinds store the settings
// as "m_TextureSettings" (GLTextureSettings: "m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapMode").
//
// Main thread only.

#include <cstdint>

#include "Runtime/Objects/Scene/NamedObject.h"

struct GLTextureSettings
{
    int32_t m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int32_t m_Aniso = 1;      // 0: none
    float m_MipBias = 0.0f;   // handed to the texture's binding users, not to the device
    int32_t m_WrapMode = 0;   // 0 repeat, 1 clamp

    void Reset() { *this = GLTextureSettings(); }
    // Filter mode into 0..2, wrap mode into 0..1.
    void CheckConsistency();
    // Sends the sampling state to the device: the anisotropy is 1 for point filtering or an
    // anisotropy of 0, else clamped into the global limits.
    // texture is the device's texture id (0: none, nothing sent).
    void Apply(int32_t texture, int dimension, bool hasMipMap, int colorSpace) const;
    // The anisotropy Apply sends.
    int GetAppliedAniso() const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

class Texture : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Texture, NamedObject)

    ~Texture() override;

    DECLARE_OBJECT_SERIALIZE()
    // Frees the device texture id; harmless to repeat.
    bool ReleaseDeviceResources() override;
    void CheckConsistency() override;

    // 2 two-dimensional, 3 volume, 4 cube.
    virtual int GetDimension() const = 0;
    virtual bool HasMipMap() const = 0;
    // Sends the settings to the device (GLTextureSettings::Apply) when there is one.
    virtual void ApplySettings();

    // The device's texture id (TextureID's number; 0 after release or without a device).
    int32_t GetTextureID() const { return m_TextureID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    // Each setter applies the settings only when the value changes.
    void SetMipMapBias(float bias);
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    int GetColorSpace() const { return m_ColorSpace; }
    void SetColorSpace(int colorSpace);

    // The global anisotropy limits, (1, 16) at start. A minimum below 1 ("gUserMinAniso < 1") or a
    // maximum above 16 ("gUserMaxAniso > 16") is reported and clamped into 1..16; a minimum
    // above the maximum is lowered to it.
    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& outMin, int& outMax);

protected:
    Texture(MemoryLabel label, ObjectCreationMode mode);

    GLTextureSettings m_TextureSettings;
    int32_t m_TextureID = 0;
    int32_t m_ColorSpace = 0;
};
