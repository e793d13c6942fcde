/*
 * Keeps six square faces in the Texture2D pixel buffer and sends them to the device as one cube
 * texture. InitTexture checks the size and has Texture2D lay out six images; RebuildMipMaps then
 * works face by face through GetFaceData, while UploadTexture sends the buffer whole. Stored data
 * can bring another layout, so both check the image count again before touching pixels.
 */
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/ImageOps/ImageOps.h"

namespace
{
// A power of two shares no bit with its predecessor: 64 & 63 is 0, but 48 & 47 is 32. Zero would
// pass the bit test, hence the first condition.
bool IsPowerOfTwoFaceSide(int value) { return value > 0 && (value & (value - 1)) == 0; }
} // namespace

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kFaceCount) {}

Cubemap::~Cubemap() = default;

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so the base fields must stay first.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

template void Cubemap::Transfer(BinaryWriteTransfer&);
template void Cubemap::Transfer(BinaryReadTransfer&);
template void Cubemap::Transfer(PPtrRemapTransfer&);
template void Cubemap::Transfer(TypeTreeBuildTransfer&);

bool Cubemap::InitTexture(int width, int height, int format, int flags, int /*imageCount*/, intptr_t nativeTexture)
{
    if (!IsPowerOfTwoFaceSide(width) || !IsPowerOfTwoFaceSide(height))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture has non-power of two size");
        return false;
    }
    if (width != height)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    // kFaceCount goes in place of the caller's image count, and a failure in the base leaves the
    // dimension unset.
    if (!Texture2D::InitTexture(width, width, format, flags, kFaceCount, nativeTexture))
        return false;
    m_TextureDimension = 4;
    return true;
}

void Cubemap::UploadTexture(bool forceWholeUpload)
{
    // Only stored data can break the layout: six faces of the complete image size are read from
    // the buffer below, which holds fewer when the count is not 6. Such a cube map stays off the
    // device.
    if (m_GLWidth != m_GLHeight || m_ImageCount != kFaceCount || m_Width != m_Height)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        return;
    }
    if (m_PixelData == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "No Texture memory available to upload");
        return;
    }
    // Widened to size_t so that multiplying by six cannot overflow an int.
    const size_t faceBytes = static_cast<size_t>(m_CompleteImageSize);
    // An empty texture, a buffer too short for six faces or a missing device ends here without a
    // report, and m_Uploaded keeps its value.
    if (m_Width == 0 || faceBytes * kFaceCount > m_PixelDataSize || !IsGfxDevice())
        return;
    const uint32_t flags = (forceWholeUpload || !m_Uploaded) ? 1u : 0u;
    // This player renders in gamma space: the colour space is not sent.
    const int colorSpace = 0;
    GetGfxDevice().UploadTextureCube(TextureID(m_TextureID), m_PixelData, static_cast<int>(faceBytes * kFaceCount),
                                     static_cast<int>(faceBytes), m_GLWidth, m_TextureFormat, CountMipmaps(), flags, colorSpace);
    // A cube's edges would sample the opposite face when repeated.
    m_TextureSettings.m_WrapMode = 1;
    // Has to follow the wrap mode change so that the clamp is among the settings applied.
    ApplySettings();
    m_Uploaded = true;
    if (!m_IsReadable)
    {
        // Only now, since the upload above reads this buffer.
        FreePixelData();
        m_CompleteImageSize = 0;
    }
}

void Cubemap::RebuildMipMaps()
{
    if (m_PixelData == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_ImageCount != kFaceCount)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    for (int face = 0; face < kFaceCount; ++face)
    {
        // The first face that fails ends the loop with one report; faces already done keep their
        // new levels.
        if (!GenerateMipMaps(GetFaceData(face), m_Width, m_Width, 1, m_TextureFormat))
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Cubemap '%s': rebuilding the mip maps of format %d is not supported yet", GetName(),
                               m_TextureFormat);
            return;
        }
    }
}

uint8_t* Cubemap::GetFaceData(int face)
{
    // The end of the face must fit, not just its start: with images of 64 bytes, face 2 starts at
    // 128 and needs 192 bytes in the buffer.
    if (m_PixelData == nullptr || face < 0 || face >= m_ImageCount ||
        static_cast<size_t>(face + 1) * static_cast<size_t>(m_CompleteImageSize) > m_PixelDataSize)
        return nullptr;
    return m_PixelData + static_cast<size_t>(face) * static_cast<size_t>(m_CompleteImageSize);
}

void Cubemap::SetSourceTexture(int face, PPtr<Texture2D> texture)
{
    if (face < 0)
        return;
    // The list may be shorter than six after loading. It grows just far enough, so setting face 5
    // on an empty list gives six entries. Pixels are not touched.
    if (static_cast<size_t>(face) >= m_SourceTextures.size())
        m_SourceTextures.resize(static_cast<size_t>(face) + 1);
    m_SourceTextures[static_cast<size_t>(face)] = texture;
}

void Cubemap::RegisterClass()
{
    // The base class record has to exist before this class names it as its parent; the check
    // avoids registering it twice.
    if (Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
        Texture2D::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture2D::kClassID, kClassName, sizeof(Cubemap), &ProduceObjectOfClass<Cubemap>, false);
}

void Cubemap::RegisterClassID() { RegisterClassCallbacks(kClassID, &Cubemap::RegisterClass, nullptr, nullptr, nullptr); }
