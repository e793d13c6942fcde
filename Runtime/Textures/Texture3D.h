#pragma once
// Texture3D (class id 117, base Texture, concrete): a volume texture with its own pixel buffer,
// uploaded as one 3D texture. Levels lie one after another, level k of max(w >> k, 1) ×
// max(h >> k, 1) × max(d >> k, 1) pixels, each level its slices one after another, rows bottom-up.
// The buffer is the data size plus one pixel, 32-byte aligned, under the memory label "Texture".
// Only the uncompressed formats 1 to 9 are taken, sides that are powers of two up to 1024.
//
// The CPU copy is kept always (a volume texture has no readable flag); the device copy is made by
// the after-load step, Apply or UploadToGfxDevice and deleted on unload, release and re-creation.
//
// Stored form: "m_Name", "m_Width", "m_Height", "m_Depth", "m_Format", "m_MipMap" (aligned),
// "m_DataSize", "m_TextureSettings", "image data" (a byte count, the bytes, aligned). A stored
// texture whose sizes, format or byte count do not describe a volume it can hold (the checks of
// InitTexture, a layout whose size does not fit in 32 bits, and a byte count other than the one
// its layout needs) is reported on reading and left without pixels; it is never uploaded or read
// past its buffer.
//
// Main thread only (the read pass may run on the loading thread).

#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/Texture.h"

class ImageReference;

class Texture3D : public Texture
{
public:
    DECLARE_OBJECT_CLASS(Texture3D, Texture)

    static constexpr int kMaxSize = 1024;

    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    DECLARE_OBJECT_SERIALIZE()
    // Deletes the device copy, then the base part.
    bool ReleaseDeviceResources() override;
    // Nothing for mode 0 or 4 without pixels; otherwise UploadTexture(false).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetMemoryUsage() const override { return static_cast<int64_t>(m_DataSize); }

    int GetDimension() const override { return 3; }
    bool HasMipMap() const override { return m_MipMap; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int CountMipmaps() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }

    // Makes the texture width × height × depth of format, its buffer filled with 0xCD. Refused,
    // with the texture left as it was, by "Texture3D has non-power of two size", "Invalid texture
    // format for Texture3D" (formats 1 to 9 only), "Texture3D has out of range width / height /
    // depth" (a side above 1024) and a layout whose size does not fit in 32 bits, in that order.
    bool InitTexture(int width, int height, int depth, int format, bool mipMap);
    // Rebuilds the mip maps when asked, then uploads.
    void Apply(bool updateMipmaps);
    // Levels 1 and up from level 0; nothing without pixels or mip maps; "Rebuilding mipmaps of
    // compressed textures is not supported" for compressed formats.
    void RebuildMipMaps();
    // False, nothing sent, on a device without volume textures.
    bool UploadTexture(bool forceWholeUpload);
    // The first slice of level 0 blitted (bilinear) into the destination; false without pixels.
    bool ExtractImage(ImageReference& destination, int imageIndex = 0) const;

    int GetDepth() const { return m_Depth; }
    int GetTextureFormat() const { return m_Format; }
    size_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetImageData() { return m_PixelData; }
    const uint8_t* GetImageData() const { return m_PixelData; }
    bool IsUploaded() const { return m_Uploaded; }

    // The bytes of a volume's levels (levels: 1, or the whole chain), 0 when it does not fit 32 bits.
    static size_t ComputeDataSize(int width, int height, int depth, int format, bool mipMap);

private:
    // The refusals of InitTexture, reported; true when the layout may be made.
    bool CheckLayout(int width, int height, int depth, int format) const;
    void FreePixelData();
    void DeleteDeviceTexture();
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    uint32_t m_Format = 5; // ARGB32
    uint8_t* m_PixelData = nullptr;
    uint32_t m_DataSize = 0;
    bool m_MipMap = false;
    bool m_Uploaded = false;
};
