/*
 * Keeps a volume's pixels in one CPU buffer and mirrors them to the graphics device as a 3D
 * texture. A layout enters either through InitTexture or through the reading side of Transfer, and
 * both run CheckLayout and ComputeDataSize before a buffer is accepted. From there Apply, the
 * after-load step or a forced upload sends the whole buffer through UploadTexture. m_PixelData and
 * m_Uploaded track the two copies separately, so the device copy can be dropped and made again
 * from the CPU one.
 */
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
// The type tree's mark of a field that is shown but not edited.
constexpr uint32_t kVolumeMetaNotEditable = 0x10;
constexpr size_t kVolumeBufferAlignment = 32;
constexpr uint8_t kFreshVolumeByte = 0xCD;
// The formats a volume takes: the uncompressed ones from Alpha8 to AlphaLum16.
constexpr int kLastVolumeFormat = kTexFormatAlphaLum16;

// A power of two has a single bit set, so clearing its lowest bit leaves 0: 64 & 63 is 0, while 48
// & 47 is 32 and is refused. Zero and negative values are refused before the bit test.
bool IsPowerOfTwoVolumeSide(int value) { return value > 0 && (value & (value - 1)) == 0; }

// Each side stops at 1 on its own, so an 8x4x1 volume goes 8x4x1, 4x2x1, 2x1x1, 1x1x1.
int LevelSide(int size, int level) { return std::max(size >> level, 1); }

bool IsVolumeFormat(int format) { return format >= kTexFormatAlpha8 && format <= kLastVolumeFormat && IsValidTextureFormat(format); }

// A volume's pixel buffer holds its data and one pixel more, so that a read of a whole pixel at the
// last byte stays inside.
size_t VolumeBufferSize(size_t dataSize, int format) { return dataSize + static_cast<size_t>(GetBytesFromTextureFormat(format)); }

// The options decide how running out of memory is handled: the reading path asks for null and
// tests for it, InitTexture passes no option.
uint8_t* AllocateVolumeBuffer(size_t bufferSize, int options)
{
    return static_cast<uint8_t*>(
        MallocWithLabel(bufferSize, static_cast<int>(kVolumeBufferAlignment), kMemTexture, options, __FILE__, __LINE__));
}
} // namespace

Texture3D::Texture3D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

Texture3D::~Texture3D()
{
    FreePixelData();
    Texture3D::ReleaseDeviceResources();
}

bool Texture3D::ReleaseDeviceResources()
{
    DeleteDeviceTexture();
    return Texture::ReleaseDeviceResources();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

// Clearing the pointer makes a repeated call harmless. m_DataSize is left alone, so a caller that
// keeps the object must set it afterwards, as InitTexture and the reading path do.
void Texture3D::FreePixelData()
{
    if (m_PixelData != nullptr)
        FreeWithLabel(m_PixelData, kMemTexture);
    m_PixelData = nullptr;
}

// The flag is cleared even when there is no device to delete from, so the next UploadTexture
// counts as a first, whole upload.
void Texture3D::DeleteDeviceTexture()
{
    if (m_Uploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(TextureID(m_TextureID));
    m_Uploaded = false;
}

int Texture3D::CountMipmaps() const { return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, m_Depth) : 1; }

// The CPU pixels stay, so UploadToGfxDevice can make the device copy again.
void Texture3D::UnloadFromGfxDevice(bool /*forceUnloadAll*/) { DeleteDeviceTexture(); }

// Sums the levels in 64 bits. A 4x4x4 volume of 4 bytes per pixel takes 256 bytes, or 256 + 32 + 4
// = 292 with its mip maps. The result is 0 for a side below 1 or a format without a pixel size, so
// callers must treat 0 as a refusal.
size_t Texture3D::ComputeDataSize(int width, int height, int depth, int format, bool mipMap)
{
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    if (width < 1 || height < 1 || depth < 1 || bytesPerPixel == 0)
        return 0;
    const int levels = mipMap ? CalculateMipMapCount(width, height, depth) : 1;
    uint64_t size = 0;
    for (int level = 0; level < levels; ++level)
        size += static_cast<uint64_t>(bytesPerPixel) * static_cast<uint64_t>(LevelSide(width, level)) *
                static_cast<uint64_t>(LevelSide(height, level)) * static_cast<uint64_t>(LevelSide(depth, level));
    // The extra pixel of VolumeBufferSize is counted here, so the whole allocation and m_DataSize
    // both fit in 32 bits. 1024x1024x1024 at 4 bytes is 4294967296, one above the limit, and gives
    // 0.
    return size + static_cast<uint64_t>(bytesPerPixel) > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<size_t>(size);
}

// Only the first failed test is reported. Nothing is changed here, so the caller decides what
// becomes of the texture.
bool Texture3D::CheckLayout(int width, int height, int depth, int format) const
{
    if (!IsPowerOfTwoVolumeSide(width) || !IsPowerOfTwoVolumeSide(height) || !IsPowerOfTwoVolumeSide(depth))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture3D has non-power of two size");
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid texture format for Texture3D");
        return false;
    }
    if (width > kMaxSize || height > kMaxSize || depth > kMaxSize)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture3D has out of range width / height / depth");
        return false;
    }
    return true;
}

// Every refusal comes before the first change to a member, which is what keeps the old texture
// intact on failure.
bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipMap)
{
    if (!CheckLayout(width, height, depth, format))
        return false;
    const size_t size = ComputeDataSize(width, height, depth, format, mipMap);
    if (size == 0)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture3D of %dx%dx%d, format %d, %s does not fit in 4 GiB", width, height, depth,
                           format, mipMap ? "mip maps" : "no mip maps");
        return false;
    }
    const size_t bufferSize = VolumeBufferSize(size, format);
    uint8_t* buffer = AllocateVolumeBuffer(bufferSize, kAllocateOptionNone);
    std::memset(buffer, kFreshVolumeByte, bufferSize);
    // The old buffer has to go before m_PixelData is overwritten, or it would leak. The device
    // copy goes with it because it was made for the old sizes and format.
    FreePixelData();
    DeleteDeviceTexture();
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = static_cast<uint32_t>(format);
    m_MipMap = mipMap;
    m_PixelData = buffer;
    m_DataSize = static_cast<uint32_t>(size);
    // Only width and height have a texel size; a width of 256 gives 0.00390625.
    m_TexelSize[0] = 1.0f / static_cast<float>(width);
    m_TexelSize[1] = 1.0f / static_cast<float>(height);
    return true;
}

// The mip maps are rebuilt first because the upload sends all levels from the same buffer. A
// failed rebuild is reported but does not stop the upload.
void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMaps();
    UploadTexture(false);
}

void Texture3D::RebuildMipMaps()
{
    if (!m_MipMap || m_PixelData == nullptr)
        return;
    if (IsCompressedTextureFormat(static_cast<int>(m_Format)))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (!GenerateMipMaps(m_PixelData, m_Width, m_Height, m_Depth, static_cast<int>(m_Format)))
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture3D '%s': rebuilding the mip maps of a %dx%dx%d volume of format %u is not supported yet",
                           GetName(), m_Width, m_Height, m_Depth, m_Format);
}

// A device without volume textures, or no device at all, is a silent false; missing pixels are
// reported as an error.
bool Texture3D::UploadTexture(bool forceWholeUpload)
{
    if (!gGraphicsCaps.textures3D || !IsGfxDevice())
        return false;
    if (m_PixelData == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "No Texture memory available to upload");
        return false;
    }
    // The flag is 1 when the upload is forced or no device copy exists yet, and 0 when an existing
    // copy is updated, as on a second Apply.
    const uint32_t flags = (forceWholeUpload || !m_Uploaded) ? 1u : 0u;
    GetGfxDevice().UploadTexture3D(TextureID(m_TextureID), m_PixelData, static_cast<int>(m_DataSize), m_Width, m_Height, m_Depth,
                                   static_cast<int>(m_Format), CountMipmaps(), flags);
    ApplySettings();
    m_Uploaded = true;
    return true;
}

void Texture3D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & ~kAwakeClonedOrAddedFromCode) == 0 && m_PixelData == nullptr)
        return;
    // Tested again so that a texture left without pixels by a refused read does not raise
    // UploadTexture's error about missing memory.
    if (m_PixelData != nullptr)
        UploadTexture(false);
}

bool Texture3D::ExtractImage(ImageReference& destination, int /*imageIndex*/) const
{
    if (m_PixelData == nullptr)
        return false;
    const int format = static_cast<int>(m_Format);
    // A view onto the buffer, not a copy. With the height of a single slice it covers just the
    // start of level 0, whatever the depth.
    const ImageReference slice(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, format), format, m_PixelData);
    return destination.BlitImage(slice, 2);
}

// --- Stored form ---------------------------------------------------------------------------------

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored order. The sizes, format and mip flag must come
    // before the image data, because reading checks the byte count against them.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kVolumeMetaNotEditable);
    transfer.Transfer(m_Height, "m_Height", kVolumeMetaNotEditable);
    transfer.Transfer(m_Depth, "m_Depth", kVolumeMetaNotEditable);
    transfer.Transfer(m_Format, "m_Format", kVolumeMetaNotEditable);
    transfer.Transfer(m_MipMap, "m_MipMap", kVolumeMetaNotEditable);
    // m_MipMap takes a single byte, so the stream is aligned before the 32-bit m_DataSize.
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", kVolumeMetaNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    TransferImageData(transfer);
}

template <class TransferFunction>
void Texture3D::TransferImageData(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        return;
    }
    else if constexpr (!TransferFunction::IsReading())
    {
        // Without a buffer the count is 0, whatever m_DataSize says. The spare pixel at the
        // buffer's end is not written.
        uint32_t byteCount = m_PixelData != nullptr ? m_DataSize : 0;
        transfer.TransferTypeless(&byteCount, "image data", kMetaHideInEditor);
        transfer.TransferTypelessData(byteCount, m_PixelData);
    }
    else
    {
        uint32_t byteCount = 0;
        transfer.TransferTypeless(&byteCount, "image data", kMetaHideInEditor);
        // The members already hold the newly read sizes, so the old pixels and device copy no
        // longer match them and go before any check can fail.
        FreePixelData();
        DeleteDeviceTexture();
        // The stored sizes decide how much of the buffer the upload and the extraction read: they
        // must describe the bytes that are there, under the rules a new texture follows.
        bool accepted = false;
        if (!StoredImageDataIsPresent(transfer.GetCachedReader(), byteCount, "Texture3D"))
        {
            // Reported, and the rest of the range passed over.
        }
        else if (!CheckLayout(m_Width, m_Height, m_Depth, static_cast<int>(m_Format)))
        {
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else if (const size_t expected = ComputeDataSize(m_Width, m_Height, m_Depth, static_cast<int>(m_Format), m_MipMap);
                 expected == 0)
        {
            // A layout whose size does not fit: its 0 must not pass for a stored count of 0.
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "Texture3D '%s': its layout (%dx%dx%d, format %u, %s) does not fit in 4 GiB; the texture is left "
                               "without pixels",
                               GetName(), m_Width, m_Height, m_Depth, m_Format, m_MipMap ? "mip maps" : "no mip maps");
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else if (expected != byteCount)
        {
            // For example, a 4x4x4 volume of 4 bytes per pixel with mip maps needs 292 bytes, so a
            // stored count of 256 is refused.
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "Texture3D '%s': the stored image data (%u bytes) does not match its layout (%dx%dx%d, format %u, %s: %zu "
                               "bytes); the texture is left without pixels",
                               GetName(), byteCount, m_Width, m_Height, m_Depth, m_Format, m_MipMap ? "mip maps" : "no mip maps",
                               expected);
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else
        {
            // byteCount equals the computed size here, so adding the spare pixel stays within 32
            // bits. Null on a failed allocation leads to the same cleanup as a refused layout.
            m_PixelData =
                AllocateVolumeBuffer(VolumeBufferSize(byteCount, static_cast<int>(m_Format)), kAllocateOptionReturnNullIfOutOfMemory);
            transfer.TransferTypelessData(byteCount, m_PixelData);
            accepted = m_PixelData != nullptr;
        }
        if (!accepted)
        {
            // Zero sides and no mip maps keep the members consistent with the missing buffer. A
            // usable format is kept; any other is replaced so that later format queries get a
            // valid one.
            m_Width = m_Height = m_Depth = 0;
            m_DataSize = 0;
            m_MipMap = false;
            if (!IsVolumeFormat(static_cast<int>(m_Format)))
                m_Format = kTexFormatARGB32;
            return;
        }
        // The checked count replaces the stored m_DataSize, so a wrong value in that field has no
        // effect on later uploads.
        m_DataSize = byteCount;
        m_TexelSize[0] = 1.0f / static_cast<float>(m_Width);
        m_TexelSize[1] = 1.0f / static_cast<float>(m_Height);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

template void Texture3D::Transfer(BinaryWriteTransfer&);
// The template's body is in this source file, so each transfer type that other sources use has to
// be instantiated here.
template void Texture3D::Transfer(BinaryReadTransfer&);
template void Texture3D::Transfer(PPtrRemapTransfer&);
template void Texture3D::Transfer(TypeTreeBuildTransfer&);

void Texture3D::RegisterClass()
{
    // The base class is registered first, unless it already is, because the record below names it
    // as the parent.
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture::kClassID, kClassName, sizeof(Texture3D), &ProduceObjectOfClass<Texture3D>, false);
}

void Texture3D::RegisterClassID() { RegisterClassCallbacks(kClassID, &Texture3D::RegisterClass, nullptr, nullptr, nullptr); }
