/*
 * Gives a texture whose pixels come from a procedural graph its stored form, its device copy and
 * its tie to the owning material. Reading checks the stored image and picks the format;
 * AwakeAfterLoad then uploads that image or a placeholder, and UploadSubstanceData later replaces
 * either with a generated one. m_UploadState tells which of these was uploaded, and m_LastUpload
 * holds the size and format that decide between refilling the device texture and making a new one.
 * UnloadFromGfxDevice resets the state, so each upload sets it afterwards.
 */
#include "Runtime/Textures/Procedural/ProceduralTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"

int GetProceduralTextureFormat(int format)
{
    switch (format)
    {
    case 0: return kTexFormatPVRTC_RGBA4;
    case 2: return kTexFormatPVRTC_RGB4;
    // Selectors 1 and 3 end here too, as does a value outside 0 to 3 given to SetFormatSelector,
    // which does not clamp.
    default: return kTexFormatRGBA32;
    }
}

ProceduralTexture::ProceduralTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture()
{
    if (m_Owner == nullptr)
    {
        // Loaded objects only: a destructor never loads.
        Object* object = Object::IDToPointerNoLock(m_SubstanceMaterial.GetInstanceID());
        // The class check guards the cast: the identifier may name an object of another class.
        if (object != nullptr && object->GetClassID() == ProceduralMaterial::kClassID)
            m_Owner = static_cast<ProceduralMaterial*>(object);
    }
    // The worker never takes the object lock, so waiting for it here cannot deadlock with a
    // destruction that holds that lock.
    if (ProceduralSystem* system = GetProceduralSystem())
        system->RemoveTexture(*this);
    // Comes after RemoveTexture, so that the system has let go of the texture before its device
    // copy goes.
    UnloadFromGfxDevice(false);
}

template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Align();
    transfer.Transfer(m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Format, "Format");
    // Runs on every pass, not just on reading. A stored 7 becomes 0 and so selects PVRTC_RGBA4,
    // not the RGBA32 default.
    if (m_Format >= 4 || m_Format < 0)
        m_Format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Both checks need members read above, UpdateFormat even the late m_LightmapFormat, so they
    // stay at the end.
    if constexpr (TransferFunction::IsReading())
    {
        CheckBakedData();
        UpdateFormat();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

void ProceduralTexture::CheckBakedData()
{
    if (m_BakedParameters.width == 0 && m_BakedData.empty())
        return;
    const TextureParameters& p = m_BakedParameters;
    // Tested before the size is computed, so that ComputeMipChainSize sees only bounded dimensions
    // and a known format.
    const bool sane = p.width > 0 && p.height > 0 && p.width <= 8192 && p.height <= 8192 && p.mipLevels >= 1 &&
                      p.mipLevels <= CalculateMipMapCount(p.width, p.height, 1) && p.textureFormat > 0 && p.textureFormat < kTextureFormatCount;
    // Longer data is accepted, shorter is not: 4 x 4 RGBA32 with 3 levels needs 64 + 16 + 4 = 84
    // bytes, so 80 bytes are dropped.
    if (sane && m_BakedData.size() >= ComputeMipChainSize(p.width, p.height, p.textureFormat, p.mipLevels))
        return;
    // Reported before the reset, because p refers to m_BakedParameters and would show the cleared
    // values afterwards.
    ORVEL_ERROR_OBJECT(GetInstanceID(),
                       "The procedural texture '%s' has baked data of %zu bytes that does not match its parameters (%d x %d, %d levels, "
                       "format %d); it is left without a cached image",
                       GetName(), m_BakedData.size(), p.width, p.height, p.mipLevels, p.textureFormat);
    m_BakedData.clear();
    // Width 0 makes AwakeAfterLoad choose the placeholder and UploadToGfxDevice do nothing.
    m_BakedParameters = TextureParameters();
}

ProceduralTexture* ProceduralTexture::Create(AwakeFromLoadMode mode, MemoryLabel label)
{
    Object* object = Object::Produce(kClassID, 0, label, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->AwakeAfterLoad(mode);
    return static_cast<ProceduralTexture*>(object);
}

// The baked image is not copied, so the clone shows the placeholder that Create uploaded until its
// first generated image arrives. Returns null when no object can be produced; a null owner gives
// an empty reference.
ProceduralTexture* ProceduralTexture::Clone(const ProceduralTexture& source, ProceduralMaterial* owner)
{
    ProceduralTexture* clone = Create(kAwakeClonedOrAddedFromCode, kMemBaseObject);
    if (clone == nullptr)
        return nullptr;
    clone->m_SubstanceMaterial = PPtr<ProceduralMaterial>(owner != nullptr ? owner->GetInstanceID() : 0);
    clone->m_Owner = owner;
    clone->m_SubstanceTextureUID = source.m_SubstanceTextureUID;
    clone->m_Type = source.m_Type;
    clone->m_AlphaSource = source.m_AlphaSource;
    clone->m_AlphaSourceUID = source.m_AlphaSourceUID;
    clone->m_Mipmaps = source.m_Mipmaps;
    clone->m_Format = source.m_Format;
    clone->m_TextureFormat = source.m_TextureFormat;
    // Remembered so that BindToMaterialProperties can recognise which of the owner's properties
    // still show the source.
    clone->m_SourceTextureID = source.GetTextureID();
    clone->SetName(source.GetName());
    // Binding waits for the first generated image; until then the owner keeps showing the source,
    // not a placeholder.
    clone->m_UploadFlags |= kBindToOwnerProperties;
    clone->SetLightmapFormat(source.GetLightmapFormat());
    clone->SetColorSpace(source.GetColorSpace());
    return clone;
}

void ProceduralTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 2) == 0)
        (void)m_SubstanceMaterial.Get();
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // States 0 and 1 give way to the baked image; a baked (3) or generated (4) one stays. A
        // second awake after a baked upload finds the bytes cleared and takes the other branch,
        // where state 3 also keeps the texture as it is.
        if (m_UploadState < 2)
            UploadBakedData();
    }
    else if (m_UploadState == kUploadNothing)
        UploadPlaceholder();
    UpdateFormat();
}

void ProceduralTexture::UpdateFormat()
{
    int format = GetProceduralTextureFormat(m_Format);
    // Read before tag 3 is rewritten. Since 3 and 4 both count, running the method again gives the
    // same result.
    const bool specialLayout = m_LightmapFormat == 3 || m_LightmapFormat == 4;
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
    if (specialLayout && format == kTexFormatDXT1)
        format = kTexFormatDXT5;
    m_TextureFormat = format;
}

void ProceduralTexture::UploadToDevice(const uint8_t* pixels, size_t byteCount, int width, int height, int format, int mipCount,
                                       uint32_t uploadFlag, int skip, int colorSpace)
{
    if (!IsGfxDevice() || m_TextureID == 0)
        return;
    GetGfxDevice().UploadTexture2D(TextureID(m_TextureID), 2, pixels, static_cast<int>(byteCount), width, height, format, mipCount, uploadFlag,
                                   skip, m_LightmapFormat, colorSpace);
    // Set only after a real upload, so UnloadFromGfxDevice has nothing to delete when there was no
    // device or no texture id.
    m_UploadFlags |= kHasDeviceTexture;
}

// m_LastUpload is left alone, so the size queries do not report the 1 x 1 image.
void ProceduralTexture::UploadPlaceholder()
{
    UnloadFromGfxDevice(false);
    static const uint8_t kPlaceholder[4] = {0xFF, 0x00, 0x00, 0xFF};
    UploadToDevice(kPlaceholder, sizeof(kPlaceholder), 1, 1, kTexFormatARGB32, 1, 1, 0, 0);
    m_UploadState = kUploadPlaceholder;
    if (IsGfxDevice())
        m_TextureSettings.Apply(m_TextureID, 2, false, 0);
}

void ProceduralTexture::UploadBakedData()
{
    UnloadFromGfxDevice(false);
    const TextureParameters& p = m_BakedParameters;
    const int colorSpace = GetAppliedColorSpace();
    UploadToDevice(m_BakedData.data(), m_BakedData.size(), p.width, p.height, p.textureFormat, p.mipLevels, 1, 0, colorSpace);
    m_UploadState = kUploadBaked;
    if (IsGfxDevice())
        m_TextureSettings.Apply(m_TextureID, 2, p.mipLevels != 1, colorSpace);
    // Lets a generated image of the same size, level count and format refill this device texture
    // instead of replacing it.
    m_LastUpload = m_BakedParameters;
    UpdateTexelSize();
    // On the device now: the bytes are not kept (the storage is, for a later reload).
    m_BakedData.clear();
}

// Refills the device texture when size, level count and format equal the last upload, and
// otherwise deletes it and makes a new one. After a 512 x 512 image with 10 levels, another such
// image passes upload flag 0; a 256 x 256 one passes 1. The caller still owns the pixels
// afterwards.
void ProceduralTexture::UploadSubstanceData(ProceduralOutputImage& image)
{
    if (image.mipCount == 0)
        image.mipCount = static_cast<uint8_t>(CalculateMipMapCount(image.width, image.height, 1));
    const int w = image.width, h = image.height, m = image.mipCount, f = m_TextureFormat;
    uint32_t uploadFlag = 0;
    if (w != m_LastUpload.width || h != m_LastUpload.height || m != m_LastUpload.mipLevels || f != m_LastUpload.textureFormat)
    {
        UnloadFromGfxDevice(false);
        uploadFlag = 1;
    }
    // Keeps at least the smallest level: with 10 levels a limit of 2 skips 2, a limit of 20 skips
    // 9, and a single-level image skips none.
    const int skip = std::max(0, std::min(GetMasterTextureLimit(), m - 1));
    const int colorSpace = GetAppliedColorSpace();
    UploadToDevice(image.pixels, ComputeMipChainSize(w, h, f, m), w, h, f, m, uploadFlag, skip, colorSpace);
    m_LastUpload = TextureParameters{w, h, m, f};
    UpdateTexelSize();
    if (m_Owner != nullptr && m_Owner->HasFlag(ProceduralMaterial::kFlagReadable) && (f == kTexFormatRGBA32 || f == kTexFormatARGB32))
    {
        // Widened before multiplying, since two 16-bit sides times 4 can exceed an int. The bytes
        // are copied because the image's pixels are freed after the upload.
        const size_t top = size_t(w) * h * 4;
        m_BakedData.assign(image.pixels, image.pixels + top);
        m_BakedParameters = TextureParameters{w, h, m, f};
    }
    // Done once the device has the generated pixels, so the owner's properties switch straight to
    // a finished image.
    if ((m_UploadFlags & kBindToOwnerProperties) != 0)
        BindToMaterialProperties();
    if (IsGfxDevice())
        m_TextureSettings.Apply(m_TextureID, 2, m != 1, colorSpace);
    m_UploadState = kUploadGenerated;
}

// m_LastUpload and the baked members survive, so the size queries still answer and
// UploadToGfxDevice can bring the baked image back.
void ProceduralTexture::UnloadFromGfxDevice(bool /*forceUnloadAll*/)
{
    if ((m_UploadFlags & kHasDeviceTexture) == 0)
        return;
    if (IsGfxDevice() && m_TextureID != 0)
        GetGfxDevice().DeleteTexture(TextureID(m_TextureID));
    m_UploadFlags &= ~uint32_t(kHasDeviceTexture);
    m_UploadState = kUploadNothing;
}

void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        // Dropped after the last upload: the file has it, and the after-load step uploads it.
        if (PersistentManager* manager = GetPersistentManager(); manager != nullptr && IsPersistent())
            manager->ReloadFromDisk(this);
        return;
    }
    UploadBakedData();
}

// The reset values (width 0, format 60) match no generated image, so the next comparison in
// UploadSubstanceData fails and a new device texture is made.
void ProceduralTexture::InvalidateUploadCache() { m_LastUpload = TextureParameters(); }

void ProceduralTexture::SetOwner(ProceduralMaterial* material)
{
    // The first owner wins; another can be set only after ForgetOwner has cleared it.
    if (m_Owner == nullptr)
        m_Owner = material;
}

void ProceduralTexture::BindToMaterialProperties()
{
    if (m_Owner != nullptr)
    {
        Quillan::PropertySheet* sheet = m_Owner->GetProperties();
        if (sheet != nullptr)
        {
            // Collected first and set afterwards, so that SetTexture cannot change the map while
            // it is being walked.
            std::vector<int> properties;
            for (const auto& [name, environment] : m_Owner->GetSavedProperties().m_TexEnvs)
            {
                const Texture* shown = m_Owner->GetTexture(name.index);
                // An id of 0 means no source was recorded, and must not match textures that have
                // no id themselves.
                if (shown != nullptr && shown->GetTextureID() == m_SourceTextureID && m_SourceTextureID != 0)
                    properties.push_back(name.index);
            }
            for (int property : properties)
                m_Owner->SetTexture(property, this);
        }
    }
    // Cleared even when there was no owner or no sheet: the binding is tried once, not at every
    // upload.
    m_UploadFlags &= ~uint32_t(kBindToOwnerProperties);
}

void ProceduralTexture::RegisterClass()
{
    // The base record must exist before this class names it as its parent.
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture::kClassID, kClassName, sizeof(ProceduralTexture), &ProduceObjectOfClass<ProceduralTexture>,
                              false);
}

void ProceduralTexture::RegisterClassID() { RegisterClassCallbacks(kClassID, &ProceduralTexture::RegisterClass, nullptr, nullptr, nullptr); }
