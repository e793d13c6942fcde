#pragma once
// Texture (class id 27, base NamedObject, abstract): the common part of every texture kind: its
// sampling settings (GLTextureSettings: filter, anisotropy, mip-map bias, wrap), its device texture
// id, and the process-wide anisotropy limits that clamp every texture's anisotropy.
//
// It also keeps the texture environments (Quillan::TexEnv) that show the texture: the user list.
// Each user knows its index in the list; removal moves the last user into the freed slot and tells
// it its new index. A change of the mip-map bias or of the UV scale reaches every user, and a
// texture that releases its device resources (as its destruction does) makes every user forget it,
// so that no environment keeps a pointer to a texture that is gone.
//
// The concrete kinds keep their pixel data and device copies (Texture2D.h, RenderTexture.h); the
// base's sizes answer 0 and its texel size stays (1, 1). The master texture limit is the number of
// top mip levels every upload skips (0 at start); changing it with reload sends every texture to
// the device again (UnloadFromGfxDevice, then UploadToGfxDevice).
//
// The base class stores nothing beyond the NamedObject part; the concrete kinds store the settings
// as "m_TextureSettings" (GLTextureSettings: "m_FilterMode", "m_Aniso", "m_MipBias", "m_WrapMode").
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/NamedObject.h"

class CachedReader;
class ImageReference;
namespace Quillan
{
class TexEnv;
}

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

// Whether the device takes a texture whose size is not a power of two: with mip maps only with
// full support (GraphicsCaps::npotTextures 2), without them with restricted support too (above 0).
bool IsNPOTTextureAllowed(bool hasMipMap);

class Texture : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(Texture, NamedObject)

    ~Texture() override;

    DECLARE_OBJECT_SERIALIZE()
    // Frees the device texture id and empties the user list, every user forgetting the texture;
    // harmless to repeat.
    bool ReleaseDeviceResources() override;
    void CheckConsistency() override;

    // 2 two-dimensional, 3 volume, 4 cube.
    virtual int GetDimension() const = 0;
    virtual bool HasMipMap() const = 0;
    // The size of the texture's data, and of its copy on the device (which may be padded to a
    // power of two). 0 in the base.
    virtual int GetDataWidth() const { return 0; }
    virtual int GetDataHeight() const { return 0; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    // Sends the settings to the device (GLTextureSettings::Apply) when there is one, then the
    // mip-map bias to every user (NotifyMipBiasChanged).
    virtual void ApplySettings();
    // The device copy at the data's own size where the device copy is padded (Texture2D), else
    // the texture's id.
    virtual int32_t GetUnscaledTextureID() const { return m_TextureID; }
    // Whether the device may hold the texture at a size that is not a power of two. Base: false.
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    // The levels of the device copy. Base: 1.
    virtual int CountMipmaps() const { return 1; }
    // Deletes the device copies (a kind that cannot be rebuilt keeps them unless forced) and sends
    // them again. Base: nothing.
    virtual void UnloadFromGfxDevice(bool /*forceUnloadAll*/) {}
    virtual void UploadToGfxDevice() {}
    // Image imageIndex of the texture's data scaled into the destination (its size and format),
    // decoded first where the data is compressed. Base: false (no CPU copy).
    virtual bool ExtractImage(ImageReference* /*destination*/, int /*imageIndex*/ = 0) const { return false; }

    // The number of top mip levels every upload skips (0 at start). Setting the current value does
    // nothing; another is stored and, with reloadTextures, every live texture but the procedural
    // ones (class id 186, which rebuild themselves) is unloaded from the device and uploaded again.
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);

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
    // What the device is sent: the colour space while the player renders in linear space, else 0.
    int GetAppliedColorSpace() const;
    void SetColorSpace(int colorSpace);
    // Stores the colour space without applying the settings (readers and loaders).
    void SetStoredColorSpace(int colorSpace) { m_ColorSpace = colorSpace; }
    // The stored tag handed to the device's upload; setting another value applies the settings.
    int GetLightmapFormat() const { return m_LightmapFormat; }
    void SetLightmapFormat(int format);

    // The global anisotropy limits, (1, 16) at start. A minimum below 1 ("gUserMinAniso < 1") or a
    // maximum above 16 ("gUserMaxAniso > 16") is reported and stored all the same, so that a caller
    // that saved the limits gets them back unchanged (the device clamps what it is sent to its own
    // maximum).
    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& outMin, int& outMax);
    // The anisotropic mode (1 at start): 0 off (limits 1, 1), 1 per texture (1, 16), 2 forced
    // (9, 16). Setting the current mode does nothing unless forced; otherwise the mode's limits are
    // set and every live texture applies its settings again.
    static void SetAnisotropicMode(int mode, bool force = false);
    static int GetAnisotropicMode();
    // Deletes the device copies of every live texture (forceUnloadAll: those that cannot be rebuilt
    // too) when unload is set, then uploads each again when load is set; the graphics device calls it
    // when its resources must be made anew. Textures in instance-id order.
    static void ReloadAllTextures(bool unload, bool load, bool forceUnloadAll);
    // The procedural materials' reload (unload, load), which regenerates or re-uploads their
    // textures; entered by their class's init step and removed (null) by its clean-up. While one
    // is entered, ReloadAllTextures and a master-texture-limit change with reload hand the
    // procedural textures (class id 186) to it instead of reloading them one by one.
    static void SetProceduralReload(void (*reload)(int unload, int load));
    // The quality level's anisotropic mode and texture limit (QualitySettingsHooks): installed by
    // the texture classes' init step, which also applies the current level's values (the limit
    // without reloading), and removed by their clean-up step.
    static void InstallQualitySettingsHooks();
    static void RemoveQualitySettingsHooks();

    // --- The texture environments that show this texture ---
    // Appends the environment and answers its index (the environment keeps the texture and the
    // index itself). A user already in the list is not entered twice: its index is answered.
    int AddTexEnvUser(Quillan::TexEnv* user);
    // Takes the user at that index out of the list: it forgets the texture, the last user moves
    // into its slot and is told its new index (TexEnv::SetTextureUserIndex). An index outside the
    // list is reported and changes nothing.
    void RemoveTexEnvUser(int index);
    int GetTexEnvUserCount() const { return static_cast<int>(m_TexEnvUsers.size()); }
    Quillan::TexEnv* GetTexEnvUser(int index) const { return m_TexEnvUsers[static_cast<size_t>(index)]; }
    // Hands the mip-map bias to every user (TexEnv::SetMipBias); ApplySettings calls it, and so
    // SetMipMapBias and the other setters do when their value changes.
    void NotifyMipBiasChanged();
    // Hands the UV scale to every user (TexEnv::SetUVScale); SetUVScale calls it.
    void NotifyUVScaleChanged();

    // The part of the texture's coordinates its data covers, (1, 1) unless the device copy is
    // padded. Setting a different value tells every user.
    float GetUVScaleX() const { return m_UVScale[0]; }
    float GetUVScaleY() const { return m_UVScale[1]; }
    void SetUVScale(float x, float y);
    // 1 / device width and 1 / device height, (1, 1) until a size is known.
    float GetTexelSizeX() const { return m_TexelSize[0]; }
    float GetTexelSizeY() const { return m_TexelSize[1]; }

protected:
    Texture(MemoryLabel label, ObjectCreationMode mode);

    // Recomputes the texel size from the device size (GetGLWidth / GetGLHeight); a zero size
    // leaves it as it was. The concrete kinds call it when their size changes.
    void UpdateTexelSize();

    // Whether the byteCount bytes of image data a stored form claims are left in the reader's
    // range. When they are not, it reports that the texture (of the kind named) is left without
    // pixels and passes over the rest of the range, so that no pixel is read from beyond it.
    bool StoredImageDataIsPresent(CachedReader& reader, uint32_t byteCount, const char* kind) const;

    GLTextureSettings m_TextureSettings;
    int32_t m_TextureID = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_LightmapFormat = 0;
    float m_UVScale[2] = {1.0f, 1.0f};
    float m_TexelSize[2] = {1.0f, 1.0f};

private:
    // Empties the user list, every user forgetting the texture.
    void ForgetTexEnvUsers();

    dynamic_array<Quillan::TexEnv*> m_TexEnvUsers;
};
