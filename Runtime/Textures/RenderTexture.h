#pragma once
// RenderTexture (class id 84, base Texture): a texture the GPU draws into. The object holds the
// description of the target (size, colour and depth formats, sample count, mip and sRGB flags); the
// device surfaces (colour, resolve, depth) are made lazily by Create, the first time the texture is
// made the active target or created explicitly, and given back by Release or the destructor. Once
// surfaces exist the description is frozen: every setter refuses with an error.
//
// The class also owns the active render texture (the current target, null for the back buffer),
// the switch of render targets with viewport and projection flip, the resolve of multisampled
// surfaces, pixel grabs from the frame buffer, the process-wide list of live render textures and
// the memory accounting of their storage.
//
// Stored form (all passes): "m_Name", "m_Width", "m_Height", "m_AntiAliasing", "m_DepthFormat",
// "m_ColorFormat", "m_MipMap", "m_GenerateMips", "m_SRGB" (bools, aligned), "m_TextureSettings".
//
// Main thread only.

#include <cstdint>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Services/RenderTextureCalls.h"

class GfxDevice;
// As GfxDevice.h names it (the same alias, so that this header needs not the whole device).
using RenderSurfaceHandle = RenderSurfaceBase*;

class RenderTexture : public Texture
{
public:
    DECLARE_OBJECT_CLASS(RenderTexture, Texture)

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    int GetDimension() const override { return m_Dimension; }
    bool HasMipMap() const override { return m_MipMap; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    // The bytes of the surfaces (GetRuntimeMemorySize).
    int64_t GetMemoryUsage() const override;

    // --- The description; each setter is refused once the texture is created ---
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetWidth(int width);
    void SetHeight(int height);
    int GetDepthFormat() const { return m_DepthFormat; }
    void SetDepthFormat(int format);
    int GetColorFormat() const { return m_ColorFormat; }
    // 7 (default) becomes the device's default render-texture format.
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    int GetAntiAliasing() const { return m_AntiAliasing; }
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    bool GetMipMap() const { return m_MipMap; }
    void SetGenerateMips(bool generate) { m_GenerateMips = generate; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    void SetSRGBReadWrite(bool srgb);
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    bool GetSampleOnlyDepth() const { return m_SampleOnlyDepth; }
    void SetSampleOnlyDepth(bool sampleOnly) { m_SampleOnlyDepth = sampleOnly; }

    // --- Device storage ---
    // Makes the device surfaces (destroying any first); false, with an error, when the
    // description cannot be made on this device.
    bool Create();
    // Destroys the surfaces; the active texture is first set back to the back buffer, with an
    // error.
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolveSurfaceHandle() const { return m_ResolveHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }
    bool IsDepthSampled() const { return m_DepthSampled; }
    void ResolveAntiAliasedSurface();
    void DiscardContents(bool discardColor, bool discardDepth);
    void DiscardContents();
    // Copies a rectangle of the current frame buffer into the texture, at its corner (0, 0): a
    // negative corner shortens the side, each side is at most the texture's, and nothing is grabbed
    // when no pixel is left.
    void GrabPixels(int left, int bottom, int width, int height);
    // Makes the sign of the vertical texel size positive or negative where render targets are
    // flipped on this device.
    void CorrectVerticalTexelSize(bool shouldBePositive);
    // Binds the texture to a texture property of the global property sheet with an identity
    // texture matrix, scale (1, 1) and offset (0, 0).
    void SetGlobalShaderProperty(const char* name);
    // The bytes this texture's surfaces take.
    int GetRuntimeMemorySize() const;
    // UV scale (1, 1) to every user, texel size from the size.
    void UpdateTexelSize();

    // --- Render-texture support and the active target ---
    static bool IsEnabled();
    static RenderTexture* GetCreatedOrNull(RenderTexture* texture);
    static RenderTexture* GetActive();
    // Flags: 1 keep the viewport, 2 resolve the previous target even when the surfaces stay, bits
    // 2..3 handed to the device. Null (or a texture that cannot be made) is the back buffer.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, uint32_t flags = 0);
    static bool SetActiveSurfaces(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                  RenderTexture* texture, int mipLevel, int face, uint32_t flags);
    static void SetSRGBWriteForTarget(const RenderTexture* texture);
    // Makes the back buffer active and releases every live render texture.
    static void ReleaseAll();
    // The number of live render textures (the list's length).
    static int GetLiveCount();

private:
    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    int32_t m_Dimension = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_CreatedFromScript = false;
    bool m_SampleOnlyDepth = false;
    bool m_DepthSampled = false;
    TextureID m_SecondaryTextureID;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_ResolveHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    int32_t m_RegisteredMemorySize = 0;
    RenderTexture* m_LivePrevious = nullptr;
    RenderTexture* m_LiveNext = nullptr;
    bool m_Linked = false;
};

// The bytes of a render texture's storage (width, height, volume depth, colour format, depth
// format, dimension 2, 3 or 4, mip chain).
int RenderTextureMemorySize(int width, int height, int depth, int colorFormat, int depthFormat, int dimension, bool mip);

// The bytes that the surfaces of every created render texture take together.
int64_t GetRenderTextureMemoryTotal();

// Discards the contents of a texture's surfaces, or of the back buffer's for null.
void DiscardRenderTargetContents(RenderTexture* texture, bool discardColor, bool discardDepth);

// Clears the active target through the device (flags: 1 colour, 2 depth, 4 stencil).
void ClearActiveRenderTarget(uint32_t clearFlags, const float color[4], float depth, int stencil);

