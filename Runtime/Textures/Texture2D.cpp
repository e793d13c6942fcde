/*
 * Keeps the pixels of a 2D texture in a CPU buffer and copies them to the graphics device. Pixels
 * come from InitTexture, which makes a fresh buffer, or from Transfer, which reads stored bytes;
 * pixel access then works through views into that buffer, and the device sees edits at the next
 * UploadTexture. The buffer holds m_ImageCount images back to back, m_CompleteImageSize bytes
 * apart, and level offsets are worked out from that. When the device cannot take the size, the
 * upload goes through temporary stretched and padded copies. Textures loaded on another thread
 * wait in a mutex-guarded queue until UploadPendingTextures drains it.
 */
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/ImageOps/Blitter.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"

namespace
{
// The type tree's mark of a field that is shown but not edited.
constexpr uint32_t kMetaNotEditable = 0x10;
// Used for the texture's own buffer and for the temporary upload copies, since both come from
// AllocatePixelBuffer.
constexpr size_t kPixelBufferAlignment = 32;
// New buffers are filled with this byte, so pixels nobody has written yet have one uniform value
// rather than leftover memory.
constexpr uint8_t kFreshPixelByte = 0xCD;

// Clearing the lowest set bit leaves zero when there was just one: 64 & 63 is 0, but 96 & 95 is
// 64. Zero passes too, so an empty texture counts as a power of two.
bool IsPowerOfTwoSize(int value) { return (value & (value - 1)) == 0; }

// Rounds up by doubling: 100 gives 128, and 128 stays 128. Zero is returned unchanged, so an empty
// texture keeps an empty frame.
int NextPowerOfTwo(int value)
{
    if (value <= 1)
        return value;
    int result = 1;
    // The second condition ends the loop at 2^30; one more doubling would overflow a signed int.
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Counts the shifts needed to reach zero, starting from -1: 100 takes seven, which gives 6. Zero
// and negative values give 0.
int FloorLog2(int value)
{
    int result = -1;
    for (unsigned bits = static_cast<unsigned>(std::max(value, 0)); bits != 0; bits >>= 1)
        ++result;
    return std::max(result, 0);
}

// A size of 100 at level 3 is 12. The shift is capped at 31 because shifting an int by its full
// width is undefined, and the floor of 1 keeps the shorter side alive while the longer one still
// shrinks.
int LevelSize(int size, int level) { return std::max(size >> std::min(level, 31), 1); }

// The image size of a layout, or max when it does not fit 64 bits' worth of sense (never for the
// checked sizes, which are at most 10000).
size_t ImageSizeOf(int width, int height, int format, bool mipMap)
{
    // With mip maps the size covers the whole chain of one image, otherwise just its top level.
    return mipMap ? ComputeFullMipChainSize(width, height, format) : ComputeTextureSize(width, height, format);
}

// Whether imageCount images of the layout and one pixel more (the buffer's spare pixel) stay
// within the 32-bit sizes of the buffer, the stored byte count and the device upload.
bool LayoutFitsInBuffer(int width, int height, int format, bool mipMap, int imageCount)
{
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    const uint64_t imageSize = ImageSizeOf(width, height, format, mipMap);
    // Leaving here keeps the product below within 64 bits, as both of its factors are then under
    // 2^32.
    if (imageSize > kLimit)
        return false;
    // A negative count is taken as zero here; the callers turn negative counts away themselves.
    const uint64_t total = imageSize * static_cast<uint64_t>(std::max(imageCount, 0));
    // For example, an image of 268,435,456 bytes fits 15 times; 16 of them make 4,294,967,296
    // bytes, one more than the limit.
    return total <= kLimit && total + static_cast<uint64_t>(GetBytesFromTextureFormat(format)) <= kLimit;
}

// A function-local static is built on first use, exactly once even if several threads arrive
// together. It guards the list from PendingUploads, so hold it around any use of that list.
Mutex& PendingUploadMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Holds plain pointers without owning the textures, which is why a texture takes itself out when
// it is destroyed. Call with PendingUploadMutex held.
std::vector<Texture2D*>& PendingUploads()
{
    static std::vector<Texture2D*> s_Pending;
    return s_Pending;
}
} // namespace

Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second device ID is for the padded copy that UploadTexture makes when the frame differs
    // from the picture. Zero means that none was reserved.
    if (IsGfxDevice())
        m_UnscaledTextureID = GetGfxDevice().CreateTextureID().m_ID;
}

Texture2D::~Texture2D()
{
    // A texture queued by the loading thread and destroyed before the queue was drained would
    // leave the queue pointing at freed memory.
    RemoveFromPendingUploads();
    FreePixelData();
    // Naming the class picks this version without virtual dispatch; it ends by calling the base
    // version in turn.
    Texture2D::ReleaseDeviceResources();
}

bool Texture2D::ReleaseDeviceResources()
{
    // Device textures are deleted through their IDs, so this must come before the ID is given back
    // below.
    DeleteDeviceTextures();
    if (m_UnscaledTextureID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(TextureID(m_UnscaledTextureID));
    // Zero marks the ID as returned, so a second call, such as the one from the destructor, does
    // not free it again.
    m_UnscaledTextureID = 0;
    return Texture::ReleaseDeviceResources();
}

void Texture2D::Reset()
{
    // Only the settings below are put back here; the pixel buffer and its layout are not touched
    // by these lines.
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
    m_TextureSettings.Reset();
}

// Allocating and freeing both ask here for the label, so the answer has to stay the same for as
// long as a buffer lives.
MemoryLabel Texture2D::GetPixelDataMemoryLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// --- Pixel buffers -------------------------------------------------------------------------------

uint8_t* Texture2D::AllocatePixelBuffer(size_t bytes, int format, size_t& outSize, bool mayFail) const
{
    // One pixel more than the images for uncompressed formats: row conversions may read a whole
    // word at the last pixel.
    outSize = bytes + static_cast<size_t>(IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format));
    // At least one byte is requested, so a compressed layout of size zero is not a zero-byte
    // request and null can be read as out of memory. outSize still reports the true size, spare
    // pixel included.
    void* buffer = MallocWithLabel(std::max<size_t>(outSize, 1), static_cast<int>(kPixelBufferAlignment), GetPixelDataMemoryLabel(),
                                   mayFail ? kAllocateOptionReturnNullIfOutOfMemory : kAllocateOptionNone, __FILE__, __LINE__);
    if (buffer == nullptr)
        outSize = 0;
    return static_cast<uint8_t*>(buffer);
}

// Clearing the pointer and the size together makes repeated calls harmless and makes later bounds
// checks against m_PixelDataSize fail. m_CompleteImageSize is left alone; callers that need it
// cleared do so themselves.
void Texture2D::FreePixelData()
{
    if (m_PixelData != nullptr)
        FreeWithLabel(m_PixelData, GetPixelDataMemoryLabel());
    m_PixelData = nullptr;
    m_PixelDataSize = 0;
}

// --- Creation ------------------------------------------------------------------------------------

bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount, intptr_t nativeTexture)
{
    // The cast turns a negative size into a huge unsigned one, so a single comparison rejects both
    // ends. Zero is allowed.
    if (static_cast<unsigned>(width) > kMaxTextureSize || static_cast<unsigned>(height) > kMaxTextureSize)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    // Comes before the size computation below, which depends on the format.
    if (!IsValidTextureFormat(format))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "TextureFormat is invalid!");
        return false;
    }
    const size_t imageSize = ImageSizeOf(width, height, format, (flags & kMipMapFlag) != 0);
    // Nothing has been changed up to this point, so a refused layout leaves the texture as it was.
    // Zero images is accepted, and this refusal reports no error.
    if (imageCount < 0 || !LayoutFitsInBuffer(width, height, format, (flags & kMipMapFlag) != 0, imageCount))
        return false;
    const uint64_t total = static_cast<uint64_t>(imageSize) * static_cast<uint64_t>(imageCount);

    uint8_t* buffer = nullptr;
    size_t bufferSize = 0;
    // A wrapped device texture has no CPU copy: buffer stays null, the layout is still recorded
    // below, and UploadTexture later turns the texture away for lack of pixels.
    if (nativeTexture != 0)
    {
        if (IsGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            device.RegisterNativeTexture(TextureID(m_TextureID), device.NativeTextureFromPointer(static_cast<uintptr_t>(nativeTexture)));
        }
    }
    else
    {
        buffer = AllocatePixelBuffer(static_cast<size_t>(total), format, bufferSize, false);
        // bufferSize includes the spare pixel, so that is filled as well.
        std::memset(buffer, kFreshPixelByte, bufferSize);
    }
    InitTextureInternal(width, height, format, imageSize, buffer, bufferSize, flags, imageCount);
    return true;
}

// Takes over ownership of buffer, which becomes m_PixelData and is later freed by FreePixelData.
// It must therefore come from AllocatePixelBuffer or an allocation with the same label.
void Texture2D::InitTextureInternal(int width, int height, int format, size_t imageSize, uint8_t* buffer, size_t bufferSize, int flags,
                                    int imageCount)
{
    // With the keep flag the previous buffer is not freed, yet m_PixelData is overwritten below,
    // so whoever passes the flag must already hold the old pointer.
    if ((flags & kKeepPreviousFlag) == 0)
    {
        FreePixelData();
        DeleteDeviceTextures();
    }
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    // This is the size of one image with its levels, not of the buffer: image n starts at n times
    // this value.
    m_CompleteImageSize = static_cast<int32_t>(imageSize);
    m_PixelData = buffer;
    m_PixelDataSize = bufferSize;
    m_MipMap = (flags & kMipMapFlag) != 0;
    m_CreationFlags = flags;
    m_ImageCount = imageCount;
    // Both updates derive their results from the fields set above, so they have to come last.
    UpdatePowerOfTwoFlag();
    UpdateGLSize();
}

// Finds the size of the frame the device gets for a picture size: first up to the format's
// multiple, then to a power of two where needed. With a multiple of 4, 101 becomes 104, and then
// 128 if other sizes are not allowed. Zero stays zero.
int Texture2D::ComputeGLSize(int size, bool mipMap, int format)
{
    const int multiple = GetTextureSizeAllowedMultiple(format);
    size = (size + multiple - 1) / multiple * multiple;
    // Compressed formats are held to a stricter rule: a support level of 1 is not enough for them
    // to keep other sizes.
    if (IsCompressedTextureFormat(format) && gGraphicsCaps.npotTextures <= 1)
        size = NextPowerOfTwo(size);
    if (!IsNPOTTextureAllowed(mipMap))
        size = NextPowerOfTwo(size);
    return size;
}

// Call after any change of width, height, format or mip flag. UploadTexture compares these sizes
// with the picture's to decide whether a second, padded device texture is needed.
void Texture2D::UpdateGLSize()
{
    m_GLWidth = ComputeGLSize(m_Width, m_MipMap, m_TextureFormat);
    m_GLHeight = ComputeGLSize(m_Height, m_MipMap, m_TextureFormat);
    UpdateTexelSize();
}

void Texture2D::UpdatePowerOfTwoFlag()
{
    m_IsPowerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height);
    // At this support level a texture of another size without mip maps is limited to one wrap
    // mode. The setting itself is overwritten, so the earlier choice is lost and the new one is
    // what gets stored.
    if (!m_IsPowerOfTwo && !m_MipMap && gGraphicsCaps.npotTextures == 1)
        m_TextureSettings.m_WrapMode = 1;
}

// Counts the levels present in the CPU buffer, from the picture's own size. Use this one for
// anything that addresses m_PixelData.
int Texture2D::CountDataMipmaps() const { return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1; }

// Counts the levels of the device frame, which can be larger than the picture (100 rounded up to
// 128). Source levels are therefore clamped to CountDataMipmaps when the copies are filled.
int Texture2D::CountMipmaps() const { return m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1; }

// --- Stored form ---------------------------------------------------------------------------------

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    // One function describes reading, writing and the type tree, so the order and names of these
    // calls are the stored format. Moving or renaming one changes how existing data is read.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kMetaNotEditable);
    transfer.Transfer(m_Height, "m_Height", kMetaNotEditable);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", kMetaNotEditable);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", kMetaHideInEditor);
    transfer.Transfer(m_MipMap, "m_MipMap", kMetaNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kMetaNotEditable);
    // Brings the position back to a boundary after the small flags above. Reading and writing
    // share this call, so they stay in step.
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", kMetaNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaHideInEditor);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Must stay last: reading checks the byte count against the size, format, mip flag and image
    // count read above.
    TransferImageData(transfer);
}

template <class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    // Pixel bytes hold no object references, so a remap has nothing to do here. The constexpr
    // branches also mean that only reading transfers need GetCachedReader.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        return;
    }
    else if constexpr (!TransferFunction::IsReading())
    {
        // A texture without a CPU copy (dropped after its upload, or wrapping a device texture)
        // stores no bytes.
        uint64_t bytes = static_cast<uint64_t>(std::max(m_CompleteImageSize, 0)) * static_cast<uint64_t>(std::max(m_ImageCount, 0));
        // The count written must not exceed what the buffer holds, or the write below would run
        // past its end.
        if (m_PixelData == nullptr || bytes > m_PixelDataSize)
            bytes = 0;
        // Layouts made by InitTexture or accepted by the reading branch stay within 32 bits, so
        // the narrowing loses nothing.
        uint32_t byteCount = static_cast<uint32_t>(bytes);
        transfer.TransferTypeless(&byteCount, "image data", kMetaHideInEditor);
        transfer.TransferTypelessData(byteCount, m_PixelData);
    }
    else
    {
        // Whatever is wrong with the layout, the branches below still step over the bytes that
        // follow this count, so data stored after them is read from the right place.
        uint32_t byteCount = 0;
        transfer.TransferTypeless(&byteCount, "image data", kMetaHideInEditor);
        // Reading can land on a texture that already has pixels. The layout fields hold the new
        // values by now, but neither call depends on them.
        FreePixelData();
        DeleteDeviceTextures();

        CachedReader& reader = transfer.GetCachedReader();
        // Caps the skip in the first two branches, which run before the count has been checked
        // against the object's range.
        const size_t left = reader.GetBytesLeftInRange();
        // Gathers the checks that the size computations rely on; the conditions below test it
        // first, so they never compute a size from unchecked values.
        const bool sizesInRange = static_cast<unsigned>(m_Width) <= kMaxTextureSize && static_cast<unsigned>(m_Height) <= kMaxTextureSize &&
                                  IsValidTextureFormat(m_TextureFormat) && m_ImageCount >= 0 && m_CompleteImageSize >= 0;
        // The stored image size must equal the computed one, and the images together must equal
        // the byte count: two images of 16,384 bytes need exactly 32,768.
        const bool layoutMatches =
            sizesInRange && static_cast<size_t>(m_CompleteImageSize) == ImageSizeOf(m_Width, m_Height, m_TextureFormat, m_MipMap) &&
            static_cast<uint64_t>(m_CompleteImageSize) * static_cast<uint64_t>(m_ImageCount) == byteCount;
        // A texture stored after its CPU copy was dropped holds no bytes and no image size.
        const bool storedWithoutPixels = byteCount == 0 && m_CompleteImageSize == 0 && sizesInRange;
        // The layout itself, with or without its bytes here, must be one that creation could make:
        // its images and one more pixel within 32-bit sizes.
        const bool layoutFits = !sizesInRange || LayoutFitsInBuffer(m_Width, m_Height, m_TextureFormat, m_MipMap, m_ImageCount);
        // Set in just two branches, for a texture stored without bytes and for a completed read.
        // Any other way through ends in the clean-up below.
        bool accepted = false;
        if (static_cast<unsigned>(m_Width) > kMaxTextureSize || static_cast<unsigned>(m_Height) > kMaxTextureSize)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture has out of range width / height");
            // The null destination passes over the bytes without keeping them. A claimed 5,000
            // bytes with 1,200 left in the range skips 1,200.
            transfer.TransferTypelessData(std::min<size_t>(byteCount, left), nullptr);
        }
        else if (!IsValidTextureFormat(m_TextureFormat))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "TextureFormat is invalid!");
            transfer.TransferTypelessData(std::min<size_t>(byteCount, left), nullptr);
        }
        else if (!StoredImageDataIsPresent(reader, byteCount, "Texture2D"))
        {
            // The claimed bytes are not there: the rest of the object's range was passed over
            // instead of read as pixels.
        }
        else if (!layoutFits)
        {
            // From this branch on, the bytes are known to be present, so the full byteCount can be
            // passed over without a cap.
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "Texture2D '%s': its layout (%dx%d, format %d, %s, %d image(s)) does not fit in 4 GiB; the texture is "
                               "left without pixels",
                               GetName(), m_Width, m_Height, m_TextureFormat, m_MipMap ? "mip maps" : "no mip maps", m_ImageCount);
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else if (!storedWithoutPixels && m_ImageCount < 1)
        {
            // Zero images need a test of their own: with an image size of 16,384, 16,384 times 0
            // equals a byte count of 0, so layoutMatches would hold.
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture2D '%s': the stored image data (%u bytes) is for %d images; the texture is left "
                               "without pixels", GetName(), byteCount, m_ImageCount);
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else if (!layoutMatches && !storedWithoutPixels)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(),
                               "Texture2D '%s': the stored image data (%u bytes) does not match its layout (%dx%d, format %d, %s, %d "
                               "image(s) of %d bytes); the texture is left without pixels",
                               GetName(), byteCount, m_Width, m_Height, m_TextureFormat, m_MipMap ? "mip maps" : "no mip maps",
                               m_ImageCount, m_CompleteImageSize);
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else if (byteCount == 0)
        {
            // The size and format are kept, so the texture still knows its dimensions while
            // m_PixelData stays null.
            transfer.TransferTypelessData(0, nullptr);
            accepted = true;
        }
        else
        {
            size_t bufferSize = 0;
            // Null is permitted here, unlike in InitTexture: a failed allocation becomes an error
            // message and an empty texture, and loading goes on.
            uint8_t* buffer = AllocatePixelBuffer(byteCount, m_TextureFormat, bufferSize, true);
            if (buffer == nullptr)
            {
                ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture2D '%s': no memory for its %u bytes of image data", GetName(), byteCount);
                transfer.TransferTypelessData(byteCount, nullptr);
            }
            else
            {
                m_PixelData = buffer;
                m_PixelDataSize = bufferSize;
                // Just byteCount bytes are read; the spare pixel after them stays unset, and no
                // level includes it.
                transfer.TransferTypelessData(byteCount, m_PixelData);
                accepted = true;
            }
        }
        if (!accepted)
        {
            // Nothing of the stored layout is kept that could let a later step address pixels.
            m_Width = 0;
            m_Height = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            // The size update below passes the format to helpers that expect a valid one, so an
            // invalid value is replaced while a valid one is kept.
            if (!IsValidTextureFormat(m_TextureFormat))
                m_TextureFormat = kTexFormatARGB32;
        }
        // The frame size and the power-of-two flag are not stored, so they are derived again
        // whether or not the pixels were accepted. The second call may also change the wrap mode
        // that was just read.
        UpdateGLSize();
        UpdatePowerOfTwoFlag();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

template void Texture2D::Transfer(BinaryWriteTransfer&);
// The body of Transfer is defined in this source, so a further transfer type used from elsewhere
// needs a line of its own here to link.
template void Texture2D::Transfer(BinaryReadTransfer&);
template void Texture2D::Transfer(PPtrRemapTransfer&);
template void Texture2D::Transfer(TypeTreeBuildTransfer&);

// --- Loading -------------------------------------------------------------------------------------

void Texture2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Without other mode bits and without pixels there is nothing to send, and UploadTexture would
    // report an error.
    if ((mode & ~kAwakeClonedOrAddedFromCode) == 0 && m_PixelData == nullptr)
        return;
    // UploadPendingTextures may have sent the pixels already. A texture that is not readable has
    // lost its buffer by then, so a second upload would fail.
    if ((mode & 2) != 0 && m_Uploaded)
        return;
    UploadTexture(false);
}

// Queues the texture instead of uploading it, which leaves the device work to whichever thread
// calls UploadPendingTextures.
void Texture2D::AwakeAfterLoadThreaded()
{
    {
        // The inner scope ends the lock before the pause below, so a thread waiting to drain the
        // queue can get in.
        Mutex::AutoLock lock(PendingUploadMutex());
        PendingUploads().push_back(this);
    }
    Thread::Sleep(0.001);
}

// Removes all entries for this texture, so being queued twice is covered, and does nothing when
// there are none. The order of the others is kept.
void Texture2D::RemoveFromPendingUploads()
{
    Mutex::AutoLock lock(PendingUploadMutex());
    std::vector<Texture2D*>& pending = PendingUploads();
    pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
}

void Texture2D::UploadPendingTextures()
{
    Mutex& mutex = PendingUploadMutex();
    mutex.Lock();
    std::vector<Texture2D*> batch;
    // Swapping empties the shared queue in one step, so the uploads below work on a private list.
    batch.swap(PendingUploads());
    size_t bytes = 0;
    for (const Texture2D* texture : batch)
        bytes += texture->GetCompleteImageSize();
    bool locked = true;
    // A small batch gives up the lock first, so loading threads can go on queueing during the
    // uploads. A larger one keeps it, which makes them wait in AwakeAfterLoadThreaded until its
    // pixels have been sent.
    if (bytes <= kPendingUploadLockBytes)
    {
        mutex.Unlock();
        locked = false;
    }
    // A texture can be queued without pixels, for instance when it was stored with none; it is
    // passed over because UploadTexture would report an error.
    for (Texture2D* texture : batch)
        if (texture->m_PixelData != nullptr)
            texture->UploadTexture(false);
    if (locked)
        mutex.Unlock();
}

// The count is a snapshot: other threads may queue or drain textures as soon as the lock is
// released.
size_t Texture2D::GetPendingUploadCount()
{
    Mutex::AutoLock lock(PendingUploadMutex());
    return PendingUploads().size();
}

// Tests without waiting whether the queue is free, and gives the lock straight back. The answer is
// false while a large batch is being uploaded, and it may be out of date by the time the caller
// uses it.
bool Texture2D::CanLockPendingUploads()
{
    Mutex& mutex = PendingUploadMutex();
    if (!mutex.TryLock())
        return false;
    mutex.Unlock();
    return true;
}

// --- Upload --------------------------------------------------------------------------------------

void Texture2D::DeleteDeviceTextures()
{
    // The flags, not the IDs, say whether a device texture exists. The IDs stay reserved here for
    // the next upload, and the flags are cleared even when there is no device.
    if (m_Uploaded)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteTexture(TextureID(m_TextureID));
        m_Uploaded = false;
    }
    if (m_UnscaledUploaded)
    {
        if (IsGfxDevice())
            GetGfxDevice().DeleteTexture(TextureID(m_UnscaledTextureID));
        m_UnscaledUploaded = false;
    }
}

// Sends the picture under m_TextureID and, if the frame has another size, a padded version under
// m_UnscaledTextureID. A texture that is not readable loses its CPU buffer at the end, so a second
// call then reports an error.
void Texture2D::UploadTexture(bool forceWholeUpload)
{
    if (m_PixelData == nullptr)
    {
        ORVEL_ERROR("No Texture memory available to upload");
        return;
    }
    // Leaving here skips the clean-up at the end as well, so the pixels are kept even for a
    // texture that is not readable.
    if (m_Width == 0 || m_Height == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Both copies start out pointing at the texture's own buffer. PrepareUploadCopies replaces the
    // pointers only when the device cannot take the picture as it is.
    UploadCopy main;
    main.data = m_PixelData;
    main.width = m_Width;
    main.height = m_Height;
    main.format = m_TextureFormat;
    main.imageSize = static_cast<size_t>(m_CompleteImageSize);
    UploadCopy unscaled = main;
    PrepareUploadCopies(main, unscaled);

    const int mipCount = CountMipmaps();
    // Keeps at least one level whatever the limit says: with 8 levels, a limit of 10 skips 7.
    const int skip = std::max(0, std::min(GetMasterTextureLimit(), mipCount - 1));
    const int colorSpace = GetAppliedColorSpace();
    const uint32_t deviceFlag = (m_CreationFlags & kDeviceUploadFlag) != 0 ? 2u : 0u;
    // The lowest bit is set for the first upload under this ID or when the caller forces it, so
    // m_Uploaded must not be updated before this line.
    uint32_t flags = ((forceWholeUpload || !m_Uploaded) ? 1u : 0u) | deviceFlag;
    device.UploadTexture2D(TextureID(m_TextureID), GetDimension(), main.data, static_cast<int>(main.imageSize), main.width, main.height,
                           main.format, mipCount, flags, skip, m_LightmapFormat, colorSpace);
    m_TextureSettings.Apply(m_TextureID, GetDimension(), m_MipMap, colorSpace);
    m_Uploaded = true;

    // When the sizes agree, the one texture above serves both purposes and the second ID stays
    // unused.
    if (m_Width != m_GLWidth || m_Height != m_GLHeight)
    {
        // Worked out anew from the second texture's own flag, since it may be new while the main
        // one is not.
        flags = ((forceWholeUpload || !m_UnscaledUploaded) ? 1u : 0u) | deviceFlag;
        m_UnscaledUploaded = true;
        device.UploadTexture2D(TextureID(m_UnscaledTextureID), GetDimension(), unscaled.data, static_cast<int>(unscaled.imageSize),
                               unscaled.width, unscaled.height, unscaled.format, mipCount, flags, skip, m_LightmapFormat, colorSpace);
        m_TextureSettings.Apply(m_UnscaledTextureID, GetDimension(), m_MipMap, colorSpace);
    }
    FreeUploadCopies(main, unscaled, !m_IsReadable);
    // With the buffer gone, a size of zero marks the texture as having no pixels; Transfer stores
    // it that way and accepts it again on reading. Width, height and format remain.
    if (!m_IsReadable)
        m_CompleteImageSize = 0;
}

void Texture2D::PrepareUploadCopies(UploadCopy& main, UploadCopy& unscaled)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    const int multiple = GetTextureSizeAllowedMultiple(m_TextureFormat);
    // The picture goes up unchanged if both sides fit the format's multiple and are powers of two,
    // or if other sizes are allowed.
    const bool takenAsIs = m_Width % multiple == 0 && m_Height % multiple == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed());
    if (takenAsIs)
    {
        // Guards the divisions below against an empty texture.
        if (m_Width > 0 && m_Height > 0)
        {
            m_TexelSize[0] = 1.0f / static_cast<float>(m_Width);
            m_TexelSize[1] = 1.0f / static_cast<float>(m_Height);
        }
        return;
    }
    // A compressed picture is decompressed for the stretched copy; the padded copy keeps its blocks.
    AllocateUploadCopy(main, IsCompressedTextureFormat(m_TextureFormat) ? kTexFormatRGBA32 : m_TextureFormat);
    AllocateUploadCopy(unscaled, m_TextureFormat);
    // Levels are counted on the device frame, since the copies are laid out for it.
    const int levels = CountMipmaps();
    for (int image = 0; image < m_ImageCount; ++image)
    {
        for (int level = 0; level < levels; ++level)
        {
            // The stretched copy fills the whole frame, so coordinates from 0 to 1 still span the
            // picture; the padded one keeps the pixels at their own size.
            FillUploadCopyLevel(main, image, level, true);
            FillUploadCopyLevel(unscaled, image, level, false);
        }
    }
}

// The frame is computed for the copy's own format, which can differ from the texture's when a
// compressed picture is decompressed. The new buffer belongs to the copy until FreeUploadCopies.
void Texture2D::AllocateUploadCopy(UploadCopy& copy, int format)
{
    copy.width = ComputeGLSize(m_Width, m_MipMap, format);
    copy.height = ComputeGLSize(m_Height, m_MipMap, format);
    copy.format = format;
    copy.imageSize = ImageSizeOf(copy.width, copy.height, format, m_MipMap);
    size_t bufferSize = 0;
    copy.data = AllocatePixelBuffer(copy.imageSize * static_cast<size_t>(std::max(m_ImageCount, 1)), format, bufferSize, false);
}

// Fills one level of one image in a copy: blocks are copied as they are, other pixels are
// stretched or placed in the corner. A compressed source is decoded first.
void Texture2D::FillUploadCopyLevel(UploadCopy& copy, int imageIndex, int level, bool scale)
{
    if (copy.width == 0 || copy.height == 0)
        return;
    const int width = LevelSize(copy.width, level);
    const int height = LevelSize(copy.height, level);
    // The start is found by skipping the earlier images and then the levels above this one, all in
    // the copy's layout rather than the texture's.
    uint8_t* destinationPixels =
        copy.data + static_cast<size_t>(imageIndex) * copy.imageSize + ComputeMipChainSize(copy.width, copy.height, copy.format, level);
    if (IsCompressedTextureFormat(copy.format))
    {
        CopyCompressedLevelInto(destinationPixels, width, height, imageIndex);
        return;
    }
    // The device frame can have more levels than the data, so the smallest ones reuse the last
    // level there is.
    const int sourceLevel = std::min(SelectMipLevelForSize(m_Width, m_Height, width, height), CountDataMipmaps() - 1);
    const int bytesPerPixel = GetBytesFromTextureFormat(copy.format);
    ImageReference destination(width, height, width * bytesPerPixel, copy.format, destinationPixels);

    ImageReference source;
    std::vector<uint8_t> decoded;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // The compressed level decoded to RGBA32 (whole blocks: rows of the padded width).
        const int sourceWidth = LevelSize(m_Width, sourceLevel);
        const int sourceHeight = LevelSize(m_Height, sourceLevel);
        // Decoding yields whole blocks: a width of 10 is padded to 12, and a width of 1 to 4.
        const int paddedWidth = (std::max(sourceWidth, 4) + 3) & ~3;
        const int paddedHeight = (std::max(sourceHeight, 4) + 3) & ~3;
        decoded.assign(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight) * 4, 0);
        const size_t offset = static_cast<size_t>(imageIndex) * static_cast<size_t>(m_CompleteImageSize) +
                              ComputeMipChainSize(m_Width, m_Height, m_TextureFormat, sourceLevel);
        const size_t levelBytes = ComputeTextureSize(sourceWidth, sourceHeight, m_TextureFormat);
        // The range is tested first, so the decoder is not started on bytes past the buffer. On
        // failure the level is zeroed, because the copy's memory has not been cleared.
        if (offset + levelBytes > m_PixelDataSize ||
            !DecompressNativeTextureFormat(m_TextureFormat, sourceWidth, sourceHeight, m_PixelData + offset, levelBytes, paddedWidth,
                                           paddedHeight, decoded.data()))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture2D '%s': level %d of format %d could not be decompressed for its device copy",
                               GetName(), sourceLevel, m_TextureFormat);
            std::memset(destinationPixels, 0, ComputeTextureSize(width, height, copy.format));
            return;
        }
        // The view has the level's true size but the padded row length, which leaves the padding
        // columns out of the picture.
        source = ImageReference(sourceWidth, sourceHeight, paddedWidth * 4, kTexFormatRGBA32, decoded.data());
    }
    else if (!GetImageReference(&source, imageIndex, sourceLevel))
        return;
    if (scale)
    {
        destination.BlitImage(source, kBlitBilinear);
        return;
    }
    // The picture at its own size in the top-left corner, its last column and row repeated.
    const int usedWidth = std::min(source.GetWidth(), width);
    const int usedHeight = std::min(source.GetHeight(), height);
    // This view shares the frame's memory and row length, so writing to it writes the frame's
    // top-left corner.
    ImageReference corner(usedWidth, usedHeight, destination.GetRowBytes(), copy.format, destinationPixels);
    ImageReference picture(usedWidth, usedHeight, source.GetRowBytes(), source.GetFormat(), source.GetImageData());
    corner.BlitImage(picture);
    // Filtering at the picture's border blends with neighbouring pixels; repeated edges make those
    // match instead of showing unset memory.
    ReplicateImageEdges(destination, usedWidth, usedHeight);
}

// Copies compressed blocks without decoding them, from the data level that best suits the given
// size. The destination must hold a whole level of that size in the texture's format.
void Texture2D::CopyCompressedLevelInto(uint8_t* destination, int width, int height, int imageIndex) const
{
    if (m_PixelData == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture data can not be accessed");
        return;
    }
    const size_t destinationBytes = ComputeTextureSize(width, height, m_TextureFormat);
    // Clearing first gives defined contents to blocks outside the picture and to the early returns
    // below.
    std::memset(destination, 0, destinationBytes);
    const int sourceLevel = std::min(SelectMipLevelForSize(m_Width, m_Height, width, height), CountDataMipmaps() - 1);
    const int sourceWidth = LevelSize(m_Width, sourceLevel);
    const int sourceHeight = LevelSize(m_Height, sourceLevel);
    const size_t sourceOffset = static_cast<size_t>(imageIndex) * static_cast<size_t>(m_CompleteImageSize) +
                                ComputeMipChainSize(m_Width, m_Height, m_TextureFormat, sourceLevel);
    const size_t sourceBytes = ComputeTextureSize(sourceWidth, sourceHeight, m_TextureFormat);
    if (sourceOffset + sourceBytes > m_PixelDataSize)
        return;
    const uint8_t* source = m_PixelData + sourceOffset;
    if (GetTextureSizeAllowedMultiple(m_TextureFormat) != 4)
    {
        // Blocks that are not a row-ordered 4x4 grid (PVRTC's are interleaved, ASTC's of other
        // sizes): only a level of the same size can be copied.
        if (sourceWidth == width && sourceHeight == height)
            std::memcpy(destination, source, std::min(sourceBytes, destinationBytes));
        return;
    }
    // Block rows of the picture at the start of each block row of the frame.
    const size_t blockBytes = ComputeTextureSize(4, 4, m_TextureFormat);
    // Partial blocks count as whole ones: a width of 10 takes 3 blocks.
    const int sourceBlocksWide = (sourceWidth + 3) / 4;
    const int destinationBlocksWide = (width + 3) / 4;
    const int rows = std::min((sourceHeight + 3) / 4, (height + 3) / 4);
    const size_t rowBytes = static_cast<size_t>(std::min(sourceBlocksWide, destinationBlocksWide)) * blockBytes;
    // The two sides have different row lengths. With 8-byte blocks, a picture 100 wide has 25
    // blocks, or 200 bytes per row, while a frame 128 wide steps by 32 blocks, or 256 bytes.
    for (int row = 0; row < rows; ++row)
        std::memcpy(destination + static_cast<size_t>(row) * destinationBlocksWide * blockBytes,
                    source + static_cast<size_t>(row) * sourceBlocksWide * blockBytes, rowBytes);
}

void Texture2D::FreeUploadCopies(UploadCopy& main, UploadCopy& unscaled, bool alsoPixelData)
{
    for (UploadCopy* copy : {&main, &unscaled})
    {
        // A copy still pointing at m_PixelData is borrowed, not owned; freeing it here would take
        // the texture's own buffer away.
        if (copy->data != nullptr && copy->data != m_PixelData)
            FreeWithLabel(copy->data, GetPixelDataMemoryLabel());
        copy->data = nullptr;
    }
    // Must follow the loop, which compares against m_PixelData to recognise borrowed pointers.
    if (alsoPixelData)
        FreePixelData();
}

void Texture2D::ApplySettings()
{
    const int colorSpace = GetAppliedColorSpace();
    m_TextureSettings.Apply(m_TextureID, GetDimension(), m_MipMap, colorSpace);
    // The padded texture exists only after an upload whose frame differed from the picture.
    if (m_UnscaledUploaded)
        m_TextureSettings.Apply(m_UnscaledTextureID, GetDimension(), m_MipMap, colorSpace);
    NotifyMipBiasChanged();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // UploadToGfxDevice does not bring such a texture back, so it is dropped only when forced.
    if (m_NoReload && !forceUnloadAll)
        return;
    DeleteDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_NoReload)
        return;
    if (m_PixelData != nullptr || m_IsReadable)
    {
        // Forces a whole upload, as the device's earlier contents cannot be relied on here.
        UploadTexture(true);
        return;
    }
    // The CPU copy was dropped: the texture comes back from its file, under the settings it has now.
    const GLTextureSettings settings = m_TextureSettings;
    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->ReloadFromDisk(this);
    // Reading from the file replaces m_TextureSettings too, so the saved ones are put back and
    // applied to the device again.
    m_TextureSettings = settings;
    ApplySettings();
}

// --- Editing and pixel access --------------------------------------------------------------------

void Texture2D::UpdateImageData()
{
    // Has to come before the upload, which sends the buffer as it stands and may free it
    // afterwards.
    RebuildMipMaps();
    UploadTexture(false);
}

// Levels below an edited one are sent as they are, so they may still show the earlier picture.
void Texture2D::UpdateImageDataDontTouchMipmap() { UploadTexture(false); }

// Rebuilds the lower levels of the images in place from their top level, overwriting anything
// written to those levels by hand.
void Texture2D::RebuildMipMaps()
{
    if (m_PixelData == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ORVEL_ERROR("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    for (int image = 0; image < m_ImageCount; ++image)
    {
        if (!GenerateMipMaps(m_PixelData + static_cast<size_t>(image) * static_cast<size_t>(m_CompleteImageSize), m_Width, m_Height, 1,
                             m_TextureFormat))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture2D '%s': rebuilding the mip maps of format %d is not supported yet", GetName(),
                               m_TextureFormat);
            // The images share one format, so the rest would fail in the same way.
            return;
        }
    }
}

// Sends edits made through SetPixels or SetPixels32 to the device. Making the texture unreadable
// is final for the CPU copy, which the upload then frees.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Has to be set before the upload, which looks at this flag to decide whether to free the
        // buffer. The flag below keeps an ordinary unload from dropping the device copy, which
        // then holds the edits.
        m_IsReadable = false;
        m_NoReload = true;
    }
    // Compressed levels cannot be rebuilt, so they are uploaded as they are, without the error
    // RebuildMipMaps would report.
    if (updateMipmaps && !IsCompressedTextureFormat(m_TextureFormat))
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

// Compares sizes by their powers of two and takes the larger difference. From 256 x 256 to 32 x 32
// is 8 - 5 = 3, so level 3; a destination larger than the source gives level 0. The result may
// exceed the levels present, so callers clamp it.
int Texture2D::SelectMipLevelForSize(int width, int height, int destWidth, int destHeight)
{
    return std::max({FloorLog2(width) - FloorLog2(destWidth), FloorLog2(height) - FloorLog2(destHeight), 0});
}

// Pixels are not carried over: the texture gets a new buffer for one image, filled with
// kFreshPixelByte.
bool Texture2D::Resize(int width, int height, int format, int flags)
{
    if (!m_IsReadable)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Can't resize to a compressed texture format");
        return false;
    }
    return InitTexture(width, height, format, flags, 1, 0);
}

namespace
{
// Where level mipLevel of image imageIndex starts in the pixel buffer and how many bytes it has;
// false for an image or level the data does not have, or one that lies past the buffer.
bool FindLevelBytes(const Texture2D& texture, int imageIndex, int mipLevel, size_t& outOffset, size_t& outBytes)
{
    if (texture.GetRawImageData() == nullptr || imageIndex < 0 || imageIndex >= texture.GetImageCount() || mipLevel < 0 ||
        mipLevel >= texture.CountDataMipmaps())
        return false;
    const int format = texture.GetTextureFormat();
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    outOffset = static_cast<size_t>(imageIndex) * texture.GetCompleteImageSize() + ComputeMipChainSize(width, height, format, mipLevel);
    outBytes = ComputeTextureSize(LevelSize(width, mipLevel), LevelSize(height, mipLevel), format);
    // Subtracting avoids a sum that could wrap. With a buffer of 1,000 bytes and an offset of 900,
    // a level of 200 bytes fails because only 100 are left.
    return outBytes != 0 && outOffset <= texture.GetPixelDataSize() && outBytes <= texture.GetPixelDataSize() - outOffset;
}
} // namespace

// The view points into m_PixelData without copying, so writes through it change the texture. It
// must not be used after the buffer is freed, for instance by Resize or by uploading an unreadable
// texture.
bool Texture2D::GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const
{
    size_t offset = 0;
    size_t bytes = 0;
    if (IsCompressedTextureFormat(m_TextureFormat) || !FindLevelBytes(*this, imageIndex, mipLevel, offset, bytes))
        return false;
    const int width = LevelSize(m_Width, mipLevel);
    const int height = LevelSize(m_Height, mipLevel);
    *out = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, m_TextureFormat), m_TextureFormat, m_PixelData + offset);
    return true;
}

bool Texture2D::ExtractImage(ImageReference* destination, int imageIndex) const { return ExtractImageImpl(destination, true, imageIndex); }

namespace
{
// Source into destination: stretched, or at its own size in the top-left corner with its edges
// repeated.
bool BlitLevelInto(ImageReference destination, const ImageReference& source, bool scale)
{
    if (scale)
        return destination.BlitImage(source, kBlitBilinear);
    const int usedWidth = std::min(source.GetWidth(), destination.GetWidth());
    const int usedHeight = std::min(source.GetHeight(), destination.GetHeight());
    ImageReference corner(usedWidth, usedHeight, destination.GetRowBytes(), destination.GetFormat(), destination.GetImageData());
    ImageReference picture(usedWidth, usedHeight, source.GetRowBytes(), source.GetFormat(), source.GetImageData());
    // Checked before the edges are repeated, so a failed conversion does not spread unset pixels.
    if (!corner.BlitImage(picture))
        return false;
    ReplicateImageEdges(destination, usedWidth, usedHeight);
    return true;
}
} // namespace

// Copies the level nearest the destination's size into it, converting the format on the way.
// Returns false for a missing buffer, image or destination, and when decoding fails, which leaves
// the destination untouched.
bool Texture2D::ExtractImageImpl(ImageReference* destination, bool scale, int imageIndex) const
{
    if (m_PixelData == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    if (destination == nullptr || destination->GetImageData() == nullptr)
        return false;
    // A texture without mip maps has one level, so the clamp makes it the source for any
    // destination size.
    const int level = std::min(SelectMipLevelForSize(m_Width, m_Height, destination->GetWidth(), destination->GetHeight()),
                               CountDataMipmaps() - 1);
    size_t offset = 0;
    size_t bytes = 0;
    if (!FindLevelBytes(*this, imageIndex, level, offset, bytes))
        return false;
    const int width = LevelSize(m_Width, level);
    const int height = LevelSize(m_Height, level);
    if (!IsCompressedTextureFormat(m_TextureFormat))
    {
        const ImageReference source(width, height, width * GetBytesFromTextureFormat(m_TextureFormat), m_TextureFormat,
                                    m_PixelData + offset);
        return BlitLevelInto(*destination, source, scale);
    }
    // Compressed: decoded into a scratch image of whole 4x4 blocks, of which the level's own
    // width × height corner is the picture.
    const int paddedWidth = (width + 3) / 4 * 4;
    const int paddedHeight = (height + 3) / 4 * 4;
    dynamic_array<uint8_t> scratch(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight) * 4, 0, kMemTempAlloc);
    if (!DecompressNativeTextureFormat(m_TextureFormat, width, height, m_PixelData + offset, bytes, paddedWidth, paddedHeight,
                                       scratch.data()))
        return false;
    // The padded row length steps over the extra decoded columns, and the smaller size hides them.
    const ImageReference picture(width, height, paddedWidth * 4, kTexFormatRGBA32, scratch.data());
    return BlitLevelInto(*destination, picture, scale);
}

// Reads from the first image only. The destination must have room for the level's width x height x
// 4 bytes, as its size is not passed and cannot be checked.
bool Texture2D::ExtractMipLevelRGBA32(int mipLevel, uint8_t* destination) const
{
    if (destination == nullptr)
        return false;
    ImageReference source;
    if (GetImageReference(&source, 0, mipLevel))
    {
        ImageReference out(source.GetWidth(), source.GetHeight(), source.GetWidth() * 4, kTexFormatRGBA32, destination);
        return out.BlitImage(source);
    }
    size_t offset = 0;
    size_t bytes = 0;
    // Uncompressed textures get here only if the view could not be made, so they fail; compressed
    // ones still need their level located.
    if (!IsCompressedTextureFormat(m_TextureFormat) || !FindLevelBytes(*this, 0, mipLevel, offset, bytes))
        return false;
    // Compressed levels are decoded at whole multiples of the format's smallest decoded size; a
    // level below that is decoded whole and its own corner copied out.
    const int minimum = GetMinimumTextureMipSizeForFormat(m_TextureFormat);
    // With a minimum of 4, level 3 of a 16-wide texture is 2 pixels wide but is decoded at 4.
    const int width = std::max(m_Width >> std::min(mipLevel, 31), minimum);
    const int height = std::max(m_Height >> std::min(mipLevel, 31), minimum);
    const int levelWidth = LevelSize(m_Width, mipLevel);
    const int levelHeight = LevelSize(m_Height, mipLevel);
    // If the level is itself a whole multiple, it can be decoded straight into the destination
    // without a scratch image.
    if (width % minimum == 0 && height % minimum == 0 && width == levelWidth && height == levelHeight)
        return DecompressNativeTextureFormat(m_TextureFormat, levelWidth, levelHeight, m_PixelData + offset, bytes, levelWidth,
                                             levelHeight, destination);
    // Rounds up to whole units: with a minimum of 4, a width of 10 becomes 12.
    const int paddedWidth = (width + minimum - 1) / minimum * minimum;
    const int paddedHeight = (height + minimum - 1) / minimum * minimum;
    dynamic_array<uint8_t> scratch(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight) * 4, 0, kMemTempAlloc);
    if (!DecompressNativeTextureFormat(m_TextureFormat, levelWidth, levelHeight, m_PixelData + offset, bytes, paddedWidth, paddedHeight,
                                       scratch.data()))
        return false;
    const ImageReference picture(levelWidth, levelHeight, paddedWidth * 4, kTexFormatRGBA32, scratch.data());
    ImageReference out(levelWidth, levelHeight, levelWidth * 4, kTexFormatRGBA32, destination);
    return out.BlitImage(picture);
}

namespace
{
// The level of a readable texture's data that pixel access may touch, reported when there is none.
bool CheckPixelAccess(const Texture2D& texture, int mipLevel, const char* what)
{
    // The order matters to the caller's message: readability first, then format, then level. A
    // zero width covers textures emptied by a rejected load.
    if (!texture.IsReadable() || texture.GetRawImageData() == nullptr || texture.GetDataWidth() == 0)
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(texture.GetTextureFormat()) || !IsBlitFormat(texture.GetTextureFormat()))
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "%s: texture '%s' is of format %d, whose pixels cannot be accessed", what,
                           texture.GetName(), texture.GetTextureFormat());
        return false;
    }
    if (mipLevel < 0 || mipLevel >= texture.CountDataMipmaps())
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "%s: texture '%s' has no mip level %d (it has %d)", what, texture.GetName(), mipLevel,
                           texture.CountDataMipmaps());
        return false;
    }
    return true;
}
} // namespace

// Copies a level of the first image into tightly packed RGBA32 rows. outRGBA is resized to fit,
// and left as it was if access is refused.
bool Texture2D::GetPixels32(int mipLevel, std::vector<uint8_t>& outRGBA) const
{
    ImageReference source;
    if (!CheckPixelAccess(*this, mipLevel, "GetPixels32") || !GetImageReference(&source, 0, mipLevel))
        return false;
    outRGBA.assign(static_cast<size_t>(source.GetWidth()) * static_cast<size_t>(source.GetHeight()) * 4, 0);
    ImageReference destination(source.GetWidth(), source.GetHeight(), source.GetWidth() * 4, kTexFormatRGBA32, outRGBA.data());
    return destination.BlitImage(source);
}

// Changes the CPU buffer only; other levels and the device keep the old picture until Apply or
// another upload.
bool Texture2D::SetPixels32(int mipLevel, const uint8_t* rgba, size_t pixelCount)
{
    ImageReference destination;
    if (!CheckPixelAccess(*this, mipLevel, "SetPixels32") || !GetImageReference(&destination, 0, mipLevel))
        return false;
    const size_t levelPixels = static_cast<size_t>(destination.GetWidth()) * static_cast<size_t>(destination.GetHeight());
    // The count must match the level exactly: a 64 x 32 level takes 2,048 pixels, no more and no
    // fewer.
    if (rgba == nullptr || pixelCount != levelPixels)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "SetPixels32: texture '%s' level %d holds %zu pixels, %zu were given", GetName(), mipLevel,
                           levelPixels, rgba == nullptr ? size_t(0) : pixelCount);
        return false;
    }
    // The view type takes a writable pointer, but this one serves only as the source of the copy.
    ImageReference source(destination.GetWidth(), destination.GetHeight(), destination.GetWidth() * 4, kTexFormatRGBA32,
                          const_cast<uint8_t*>(rgba));
    return destination.BlitImage(source);
}

namespace
{
// The block's view inside its level, reported when the block does not lie inside it.
bool FindPixelBlock(const Texture2D& texture, int x, int y, int blockWidth, int blockHeight, int mipLevel, int imageIndex,
                    const char* what, ImageReference& outBlock)
{
    if (!CheckPixelAccess(texture, mipLevel, what))
        return false;
    ImageReference level;
    if (imageIndex < 0 || imageIndex >= texture.GetImageCount() || !texture.GetImageReference(&level, imageIndex, mipLevel))
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "%s: texture '%s' has no image %d (it has %d)", what, texture.GetName(), imageIndex,
                           texture.GetImageCount());
        return false;
    }
    // Comparing with the space left avoids overflow in x + blockWidth. In a level 64 wide, a block
    // 8 wide at x = 60 is refused, because only 4 columns remain.
    if (x < 0 || y < 0 || blockWidth < 1 || blockHeight < 1 || blockWidth > level.GetWidth() - x || blockHeight > level.GetHeight() - y)
    {
        ORVEL_ERROR_OBJECT(texture.GetInstanceID(), "%s: the block (%d, %d, %d x %d) lies outside level %d of texture '%s' (%d x %d)", what,
                           x, y, blockWidth, blockHeight, mipLevel, texture.GetName(), level.GetWidth(), level.GetHeight());
        return false;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(level.GetFormat());
    // The block keeps the level's row length, so stepping down a row lands in the level's next row
    // and writes go straight to the texture.
    outBlock = ImageReference(blockWidth, blockHeight, level.GetRowBytes(), level.GetFormat(),
                              level.GetRowPtr(y) + static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel));
    return true;
}

// Clamps first so the cast stays in range, then rounds to the nearest: 0.5 becomes 127.5 + 0.5 =
// 128, and 1.0 becomes 255.
uint8_t ColorChannelToByte(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
} // namespace

// Writes blockWidth x blockHeight colours to out, row by row. They pass through 8 bits per
// channel, so even formats with finer values come back in steps of 1/255.
bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* out, int imageIndex) const
{
    ImageReference block;
    if (out == nullptr || !FindPixelBlock(*this, x, y, blockWidth, blockHeight, mipLevel, imageIndex, "GetPixels", block))
        return false;
    const size_t count = static_cast<size_t>(blockWidth) * static_cast<size_t>(blockHeight);
    dynamic_array<uint8_t> rgba(count * 4, 0, kMemTempAlloc);
    ImageReference bytes(blockWidth, blockHeight, blockWidth * 4, kTexFormatRGBA32, rgba.data());
    if (!bytes.BlitImage(block))
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = ColorRGBAf(rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f, rgba[i * 4 + 3] / 255.0f);
    return true;
}

// Expects blockWidth x blockHeight colours. Values outside 0 to 1 are clamped and the rest rounded
// to 8 bits; like SetPixels32, this leaves the device and the other levels alone.
bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, const ColorRGBAf* colors, int imageIndex)
{
    ImageReference block;
    if (colors == nullptr || !FindPixelBlock(*this, x, y, blockWidth, blockHeight, mipLevel, imageIndex, "SetPixels", block))
        return false;
    const size_t count = static_cast<size_t>(blockWidth) * static_cast<size_t>(blockHeight);
    dynamic_array<uint8_t> rgba(count * 4, 0, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        rgba[i * 4] = ColorChannelToByte(colors[i].r);
        rgba[i * 4 + 1] = ColorChannelToByte(colors[i].g);
        rgba[i * 4 + 2] = ColorChannelToByte(colors[i].b);
        rgba[i * 4 + 3] = ColorChannelToByte(colors[i].a);
    }
    const ImageReference bytes(blockWidth, blockHeight, blockWidth * 4, kTexFormatRGBA32, rgba.data());
    return block.BlitImage(bytes);
}

// Reads the top level of the first image. A failure also gives transparent black, so the result
// cannot be told from a pixel of that colour.
ColorRGBAf Texture2D::GetPixel(int x, int y) const
{
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    if (!GetPixels(x, y, 1, 1, 0, &color, 0))
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    return color;
}

// Runs the full block path, with its checks and a temporary buffer, for one pixel; for many pixels
// a single SetPixels call does less work.
bool Texture2D::SetPixel(int x, int y, const ColorRGBAf& color) { return SetPixels(x, y, 1, 1, 0, &color, 0); }

// --- Class registration --------------------------------------------------------------------------

void Texture2D::RegisterClass()
{
    // The record below names Texture as its parent, so the parent is registered first if that has
    // not happened yet.
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture::kClassID, kClassName, sizeof(Texture2D), &ProduceObjectOfClass<Texture2D>, false);
}

// Only hands over the callback; the class record itself is made when RegisterClass runs.
void Texture2D::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
}
