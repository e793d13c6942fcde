#pragma once
// Texture2D (class id 28, base Texture, concrete): a texture with a CPU copy of its pixels. One or
// more images of the same size and format, each with its mip chain when the texture has mip
// maps, lie one after another in one buffer: image i starts at i × the complete image size; in an
// image level 0 comes first, level k follows level k - 1 and is max(width >> k, 1) ×
// max(height >> k, 1) pixels, rows bottom-up and tightly packed. The buffer is 32-byte aligned,
// under the memory label "Texture" ("TextureCache" for a texture made under that label), one pixel
// longer than the images for uncompressed formats, and filled with 0xCD when InitTexture makes it.
//
// The device copy (m_TextureID) has the device size (ComputeGLSize): the data's size where the
// device takes it, else rounded up to powers of two. Where the sizes differ the upload stretches
// the picture over the device copy and, under a second id (GetUnscaledTextureID), sends the
// picture at its own size inside a device-sized frame with its last column and row repeated to
// the edges. The UV scale stays (1, 1): the main copy is stretched, not padded. A texture that is
// not readable drops its CPU copy once uploaded.
//
// Stored form (every pass, in this order): "m_Name", "m_Width", "m_Height", "m_CompleteImageSize",
// "m_TextureFormat", "m_MipMap", "m_IsReadable", "m_ReadAllowed" (then aligned), "m_ImageCount",
// "m_TextureDimension", "m_TextureSettings", "m_LightmapFormat", "m_ColorSpace", and "image data":
// a byte count n = complete image size × image count, the n bytes, aligned to 4. A stored texture
// whose sizes do not describe its image data (a count beyond the stored bytes, an image size that
// is not the one of its width, height, format and mip flag, a size or format out of range, a
// layout whose images do not fit in 32-bit sizes, even one stored without its bytes) is reported
// on reading and left without pixels, never read or uploaded past its buffer.
//
// Loading-thread reads queue the texture for upload (AwakeAfterLoadThreaded); the preload
// manager's main-thread step uploads the queue (UploadPendingTextures, registered as its
// texture-upload hook by the class's init step). Everything else runs on the main thread.
//
// Pixel access (GetImageReference, the GetPixels / SetPixels families, ExtractImage) checks the
// image index and the mip level against the data and reports what it refuses; compressed formats
// are read by decoding them (ExtractImage, ExtractMipLevelRGBA32), never written.
//
// A compressed texture the device cannot take at its own size is sent as a decompressed RGBA32
// copy stretched to the device size, and its unscaled copy keeps the compressed blocks, the
// picture's block rows at the start of the device-sized frame's and zero blocks elsewhere.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture.h"

class ImageReference;

class Texture2D : public Texture
{
public:
    DECLARE_OBJECT_CLASS(Texture2D, Texture)
    // A cube map is six faces of this layout with an upload and mip rebuild of its own.
    friend class Cubemap;

    // InitTexture's flags.
    enum CreationFlags : int
    {
        kMipMapFlag = 1 << 0,
        // Neither frees the previous pixel buffer nor deletes the device copies.
        kKeepPreviousFlag = 1 << 2,
        // Handed to the device as upload flag bit 1.
        kDeviceUploadFlag = 1 << 3,
    };
    static constexpr int kMaxTextureSize = 10000;
    // A batch of pending uploads larger than this keeps the loading thread waiting until uploaded.
    static constexpr size_t kPendingUploadLockBytes = 524288;

    // The pixels a device copy is sent from: a buffer, its size, format and bytes per image (mip
    // chain included with mip maps). The texture's own buffer is one of them.
    struct UploadCopy
    {
        uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int format = 0;
        size_t imageSize = 0;
    };

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    DECLARE_OBJECT_SERIALIZE()
    // Deletes the device copies, frees the unscaled id, then the base part.
    bool ReleaseDeviceResources() override;
    // Mode 0 or 4 (made or cloned from code) without pixels: nothing; a mode with bit 1 (an
    // object integrated after a threaded read) whose texture was uploaded from the queue: nothing;
    // otherwise UploadTexture(false).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Loading thread: queues the texture for upload and yields 1 ms.
    void AwakeAfterLoadThreaded() override;
    // The base reset, then the sampling settings'.
    void Reset() override;
    // The texture object itself; the pixel data is not counted.
    int64_t GetMemoryUsage() const override { return static_cast<int64_t>(sizeof(Texture2D)); }

    int GetDimension() const override { return m_TextureDimension; }
    bool HasMipMap() const override { return m_MipMap; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    int32_t GetUnscaledTextureID() const override { return m_UnscaledUploaded ? m_UnscaledTextureID : m_TextureID; }
    bool IsNonPowerOfTwoAllowed() const override { return IsNPOTTextureAllowed(m_MipMap); }
    // The device copy's levels: CalculateMipMapCount of the device size with mip maps, else 1.
    int CountMipmaps() const override;
    // The base's apply for the main copy, the same for the unscaled one while it exists.
    void ApplySettings() override;
    // Nothing for a texture that cannot be rebuilt unless forced; else DeleteDeviceTextures.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // Nothing for a texture that cannot be rebuilt; else UploadTexture(true) when there are pixels
    // or the texture is readable. A dropped CPU copy is not read again from its file: such a
    // texture stays off the device, reported by the upload.
    void UploadToGfxDevice() override;

    // Sends the pixels to the device: every image with its mip chain, skipping the master
    // texture limit's top levels, under m_TextureID at the device size and, when that differs from
    // the data size, the unscaled copy under its own id; then the sampling settings. "No Texture
    // memory available to upload" without pixels; nothing for an empty size. A texture that is not
    // readable then drops its CPU copy.
    virtual void UploadTexture(bool forceWholeUpload);
    // Makes the texture width × height of format with imageCount images (flags: CreationFlags),
    // its buffer filled with 0xCD, or, with a native texture, wrapping that device texture
    // without a CPU copy. Refused with "Texture has out of range width / height" (either side
    // above 10000 or negative) or "TextureFormat is invalid!"; a size whose arithmetic overflows
    // is refused silently. A refusal leaves the texture as it was.
    virtual bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1, intptr_t nativeTexture = 0);
    // RebuildMipMaps, then UploadTexture(false).
    virtual void UpdateImageData();
    // UploadTexture(false).
    virtual void UpdateImageDataDontTouchMipmap();
    // Levels 1 and up of every image from level 0 (GenerateMipMaps); nothing without pixels or mip
    // maps; "Rebuilding mipmaps of compressed textures is not supported" for compressed formats.
    virtual void RebuildMipMaps();

    // Makes the texture no longer readable first when asked (for good: it cannot be rebuilt once
    // its CPU copy is dropped), then uploads, rebuilding the mip maps first when asked (never for
    // compressed formats).
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // Makes the texture width × height of an uncompressed format with one image (InitTexture); the
    // old pixels are not kept. "Texture is not readable." for a texture that is not, "Can't resize
    // to a compressed texture format" for a compressed format; either leaves the texture as it was.
    bool Resize(int width, int height, int format, int flags = 0);

    // A view of one level of one image: false without pixels, for a compressed format, or for an
    // image index or mip level the data does not have.
    bool GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const;
    // ExtractImageImpl(destination, scale = true, imageIndex).
    bool ExtractImage(ImageReference* destination, int imageIndex = 0) const override;
    // The data level that best fits the destination's size (limited to the data's levels) into the
    // destination: with scale stretched over it (bilinear), without copied into its top-left corner
    // with the last column and row repeated to its edges. Compressed levels are decoded first.
    // "Texture is not accessible." without a CPU copy; false for an image the data lacks or a
    // level that cannot be decoded.
    bool ExtractImageImpl(ImageReference* destination, bool scale, int imageIndex) const;
    // Level mipLevel of image 0 as RGBA32 bytes, rows packed (max(width >> level, 1) pixels each).
    // False without a CPU copy, for a level the data lacks or a compressed level that cannot be
    // decoded.
    bool ExtractMipLevelRGBA32(int mipLevel, uint8_t* destination) const;
    // The blocks of the data level that best fits a width × height level (as ExtractImageImpl picks
    // it) of image imageIndex, at the start of each block row of that level in the same format, the
    // rest zero blocks (formats whose blocks are not a 4x4 grid: the level's bytes when it has that
    // size, else zeros). "Texture data can not be accessed" without a CPU copy, the destination left
    // as it was.
    void CopyCompressedLevelInto(uint8_t* destination, int width, int height, int imageIndex) const;
    // The data level best fitting a destination size: the larger of the sides' log2 steps, at least 0.
    static int SelectMipLevelForSize(int width, int height, int destWidth, int destHeight);
    // Level mipLevel of image 0 as RGBA32 bytes (rows bottom-up), and the pixels of level mipLevel
    // from RGBA32 bytes converted into the texture's format. Both report and answer false without a
    // CPU copy ("Texture is not readable."), for a compressed format or a level the data lacks;
    // SetPixels32 also for a pixel count other than the level's.
    bool GetPixels32(int mipLevel, std::vector<uint8_t>& outRGBA) const;
    bool SetPixels32(int mipLevel, const uint8_t* rgba, size_t pixelCount);
    // A block of blockWidth × blockHeight pixels at (x, y) of one level of one image, as colours
    // (0..1, through 8 bits per channel), rows bottom-up. The block must lie inside the level
    // (reported otherwise); the access checks are GetPixels32's, plus the image index. SetPixels
    // rounds each channel to the nearest step of the texture's format.
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* out, int imageIndex = 0) const;
    bool SetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, const ColorRGBAf* colors, int imageIndex = 0);
    // One pixel of level 0 of image 0; out of range or refused: reported, and GetPixel answers
    // transparent black (0, 0, 0, 0).
    ColorRGBAf GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, const ColorRGBAf& color);

    // The levels of the data: CalculateMipMapCount(width, height, 1) with mip maps, else 1.
    int CountDataMipmaps() const;
    // The device size of one side: rounded up to the format's size multiple, then to a power of two
    // for a compressed format on a device without full non-power-of-two support, and to a power of
    // two wherever IsNPOTTextureAllowed(mipMap) is false.
    static int ComputeGLSize(int size, bool mipMap, int format);
    // m_IsPowerOfTwo from the size; a texture that is not one, without mip maps, on a device with
    // restricted non-power-of-two support gets clamp wrapping (the settings are not re-applied).
    void UpdatePowerOfTwoFlag();

    // The device copies: each deleted when it exists, and marked absent.
    void DeleteDeviceTextures();
    // Fills the copies to send: both the texture's own record where the device takes the data at
    // its size, else a stretched main copy and a padded unscaled copy (FillUploadCopyLevel).
    void PrepareUploadCopies(UploadCopy& main, UploadCopy& unscaled);
    // Frees each copy that is not the texture's own buffer; with alsoPixelData the pixel buffer too.
    void FreeUploadCopies(UploadCopy& main, UploadCopy& unscaled, bool alsoPixelData);

    // Main thread: uploads the textures the loading thread queued. When the queued image bytes
    // exceed kPendingUploadLockBytes the queue stays locked during the uploads, so that a loading
    // thread that wants to queue more waits for them.
    static void UploadPendingTextures();
    static size_t GetPendingUploadCount();
    // Whether the calling thread can take the pending list's mutex now (it is released at once):
    // false on another thread while UploadPendingTextures holds it through a large batch.
    static bool CanLockPendingUploads();

    // --- State ---
    int GetTextureFormat() const { return m_TextureFormat; }
    int GetImageCount() const { return m_ImageCount; }
    size_t GetCompleteImageSize() const { return static_cast<size_t>(m_CompleteImageSize); }
    int GetCreationFlags() const { return m_CreationFlags; }
    const uint8_t* GetRawImageData() const { return m_PixelData; }
    uint8_t* GetRawImageData() { return m_PixelData; }
    // The bytes of the pixel buffer (0 without one).
    size_t GetPixelDataSize() const { return m_PixelDataSize; }
    bool IsPowerOfTwo() const { return m_IsPowerOfTwo; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    // Whether scripts may touch the pixels (the script API's Apply clears it with the readable flag).
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    bool IsReloadable() const { return !m_NoReload; }
    // A texture whose contents live only on the device (filled by sub-rectangle uploads): never
    // dropped or reloaded from its file.
    void SetIsUnreloadable(bool unreloadable) { m_NoReload = unreloadable; }
    MemoryLabel GetPixelDataMemoryLabel() const;

private:
    // Stores the new image layout (after freeing the old buffer and device copies unless flags
    // has kKeepPreviousFlag) and computes the device size.
    void InitTextureInternal(int width, int height, int format, size_t imageSize, uint8_t* buffer, size_t bufferSize, int flags,
                             int imageCount);
    // A buffer of bytes (plus one pixel for uncompressed formats), 32-byte aligned; null when it
    // cannot be had and mayFail is set.
    uint8_t* AllocatePixelBuffer(size_t bytes, int format, size_t& outSize, bool mayFail) const;
    void FreePixelData();
    void UpdateGLSize();
    void AllocateUploadCopy(UploadCopy& copy, int format);
    // One level of an upload copy: for a compressed copy the picture's blocks (CopyCompressedLevelInto);
    // otherwise the best-fitting data level (decompressed first when compressed), stretched over the
    // level with scale, else in its top-left corner with its last column and row repeated.
    void FillUploadCopyLevel(UploadCopy& copy, int imageIndex, int level, bool scale);
    // The stored image data: validated against the stored layout before it is read.
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer);
    void RemoveFromPendingUploads();

    uint8_t* m_PixelData = nullptr;
    size_t m_PixelDataSize = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = kTexFormatARGB32;
    int32_t m_CompleteImageSize = 0;
    int32_t m_UnscaledTextureID = 0;
    int32_t m_ImageCount = 0;
    int32_t m_TextureDimension = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    int32_t m_CreationFlags = 0;
    bool m_MipMap = false;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_NoReload = false;
};
