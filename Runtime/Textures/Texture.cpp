/*
 * Keeps the sampling settings, device id and user list that the texture kinds share, together with
 * the process-wide anisotropy and mip limits. A setter that sees a new value stores it and calls
 * ApplySettings, which sends the sampling state to the device and the mip bias to the texture
 * environments. A change of the anisotropic mode applies the settings of the live textures again,
 * while a reload takes them through unload and upload. The quality settings reach the same static
 * setters through installed hooks.
 */
#include "Runtime/Textures/Texture.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"

namespace
{
int s_MasterTextureLimit = 0;
int s_UserMinAniso = 1;
int s_UserMaxAniso = 16;
int s_AnisotropicMode = 1;
void (*s_ProceduralReload)(int unload, int load) = nullptr;

// Every live object derived from Texture (instance ids sorted when asked).
dynamic_array<Texture*> CollectLiveTextures(int textureClassID, bool sorted)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(textureClassID, &ids, sorted);
    dynamic_array<Texture*> textures(kMemTempAlloc);
    // An id with no object behind it is dropped, so callers need no null check. The pointers are a
    // snapshot, so a loop over them must not destroy textures still to come.
    for (const int id : ids)
        if (auto* texture = static_cast<Texture*>(Object::IDToPointer(id)))
            textures.push_back(texture);
    return textures;
}
} // namespace

void GLTextureSettings::CheckConsistency()
{
    // Anisotropy and mip bias are left as stored; the anisotropy is limited only on its way to the
    // device.
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int GLTextureSettings::GetAppliedAniso() const
{
    // Tested before the limits, so the forced mode's minimum of 9 does not raise a texture that
    // has point filtering or no anisotropy. Otherwise, with limits 9..16, 4 becomes 9, 12 stays
    // and 20 becomes 16.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    // Raised to the minimum, else lowered to the maximum (well defined whatever limits are stored).
    if (m_Aniso < s_UserMinAniso)
        return s_UserMinAniso;
    return m_Aniso > s_UserMaxAniso ? s_UserMaxAniso : m_Aniso;
}

void GLTextureSettings::Apply(int32_t texture, int dimension, bool hasMipMap, int colorSpace) const
{
    if (!IsGfxDevice() || texture == 0)
        return;
    // The limited anisotropy is worked out for this call and not written back, so the texture's
    // own value returns when the limits widen again.
    GetGfxDevice().SetTextureParams(TextureID(texture), dimension, m_FilterMode, m_WrapMode, GetAppliedAniso(), hasMipMap, colorSpace);
}

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // Ids come from the device's process-wide counter; without a device there is nothing to
    // name yet (id 0), and ApplySettings skips the texture.
    if (IsGfxDevice())
        m_TextureID = GetGfxDevice().CreateTextureID().m_ID;
}

// Derived parts are already gone at this point, so an override in a concrete kind cannot be
// reached from here; the qualified name makes that plain.
Texture::~Texture() { Texture::ReleaseDeviceResources(); }

bool Texture::ReleaseDeviceResources()
{
    if (m_TextureID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(TextureID(m_TextureID));
    // Cleared even when no device was there to free it, so a repeated call does not free the id
    // twice.
    m_TextureID = 0;
    ForgetTexEnvUsers();
    return true;
}

void Texture::ForgetTexEnvUsers()
{
    // ForgetTexture must not add or remove users of this texture, because the loop is walking the
    // list.
    for (Quillan::TexEnv* user : m_TexEnvUsers)
        user->ForgetTexture();
    m_TexEnvUsers.clear();
}

int Texture::AddTexEnvUser(Quillan::TexEnv* user)
{
    const int known = user->GetTextureUserIndex();
    // The user's own index stands in for a search. It may come from another texture or be out of
    // range, so it counts only if that slot holds this very user.
    if (known >= 0 && known < GetTexEnvUserCount() && m_TexEnvUsers[static_cast<size_t>(known)] == user)
        return known;
    m_TexEnvUsers.push_back(user);
    // The index is only returned; the caller must see that the user stores it, or the check above
    // cannot recognise the user next time.
    return GetTexEnvUserCount() - 1;
}

void Texture::RemoveTexEnvUser(int index)
{
    const int count = GetTexEnvUserCount();
    if (index < 0 || index >= count)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Texture '%s': no texture environment at user index %d (the texture has %d); nothing removed",
                           GetName(), index, count);
        return;
    }
    // The user is told before the move below overwrites its slot.
    m_TexEnvUsers[static_cast<size_t>(index)]->ForgetTexture();
    const size_t last = static_cast<size_t>(count - 1);
    // Fills the gap without shifting the rest, so the order is not kept: removing index 0 from A,
    // B, C leaves C, B, with C told index 0. Removing the last user needs no move.
    if (static_cast<size_t>(index) != last)
    {
        m_TexEnvUsers[static_cast<size_t>(index)] = m_TexEnvUsers[last];
        m_TexEnvUsers[static_cast<size_t>(index)]->SetTextureUserIndex(index);
    }
    m_TexEnvUsers.pop_back();
}

void Texture::NotifyMipBiasChanged()
{
    for (Quillan::TexEnv* user : m_TexEnvUsers)
        user->SetMipBias(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (Quillan::TexEnv* user : m_TexEnvUsers)
        user->SetUVScale(m_UVScale[0], m_UVScale[1]);
}

void Texture::SetUVScale(float x, float y)
{
    if (m_UVScale[0] == x && m_UVScale[1] == y)
        return;
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    NotifyUVScaleChanged();
}

bool Texture::StoredImageDataIsPresent(CachedReader& reader, uint32_t byteCount, const char* kind) const
{
    const size_t left = reader.GetBytesLeftInRange();
    // Comparing the claim with what is left involves no addition that could overflow; with 100
    // bytes left, a claim of 100 passes and 101 fails.
    if (byteCount <= left)
        return true;
    ORVEL_ERROR_OBJECT(GetInstanceID(),
                       "%s '%s': the stored image data claims %u bytes, but only %zu are left in the file; the texture is left "
                       "without pixels",
                       kind, GetName(), byteCount, left);
    reader.Skip(left);
    return false;
}

void Texture::UpdateTexelSize()
{
    const int width = GetGLWidth();
    const int height = GetGLHeight();
    // One zero side is enough to keep both old values, which avoids dividing by zero.
    if (width == 0 || height == 0)
        return;
    m_TexelSize[0] = 1.0f / static_cast<float>(width);
    m_TexelSize[1] = 1.0f / static_cast<float>(height);
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

template <class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture)

// The concrete kinds' transfers run the base part through these.
template void Texture::Transfer(BinaryWriteTransfer&);
// The template's body is in this source file, so a further transfer type used from another file
// needs its own line here to link.
template void Texture::Transfer(BinaryReadTransfer&);
template void Texture::Transfer(PPtrRemapTransfer&);
template void Texture::Transfer(TypeTreeBuildTransfer&);

int Texture::GetAppliedColorSpace() const
{
    // Decided at each send, leaving the stored colour space intact; a switch of the player's
    // colour space shows at the next ApplySettings.
    return IsActiveColorSpaceLinear() ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    // With id 0 the device is sent nothing, yet the users below still receive the bias.
    m_TextureSettings.Apply(m_TextureID, GetDimension(), HasMipMap(), GetAppliedColorSpace());
    NotifyMipBiasChanged();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

void Texture::SetAnisoLimits(int minAniso, int maxAniso)
{
    // Textures are not sent again from here: they keep the anisotropy they were last sent until
    // their settings are next applied.
    s_UserMinAniso = minAniso;
    s_UserMaxAniso = maxAniso;
    if (minAniso <= 0)
        ORVEL_ERROR("gUserMinAniso < 1");
    if (maxAniso > 16)
        ORVEL_ERROR("gUserMaxAniso > 16");
}

int Texture::GetAnisotropicMode() { return s_AnisotropicMode; }

namespace
{
// Gives the hook a function of one argument, without force. Its address also serves
// RemoveQualitySettingsHooks as the mark that the texture hooks are installed.
void SetAnisotropicModeFromQuality(int mode) { Texture::SetAnisotropicMode(mode); }
} // namespace

void Texture::InstallQualitySettingsHooks()
{
    QualitySettingsHooks hooks;
    // Starts from the installed set, so that hooks entered for other settings survive.
    if (const QualitySettingsHooks* installed = GetQualitySettingsHooks())
        hooks = *installed;
    hooks.setAnisoMode = &SetAnisotropicModeFromQuality;
    hooks.setMasterTextureLimit = &Texture::SetMasterTextureLimit;
    SetQualitySettingsHooks(&hooks);
    if (QualitySettings* settings = GetQualitySettingsPtr())
    {
        SetAnisotropicMode(settings->GetCurrent().anisotropicTextures);
        SetMasterTextureLimit(settings->GetCurrent().textureQuality, false);
    }
}

void Texture::RemoveQualitySettingsHooks()
{
    const QualitySettingsHooks* installed = GetQualitySettingsHooks();
    // Hooks whose mode function is not ours are left alone, which also makes a second removal do
    // nothing.
    if (installed == nullptr || installed->setAnisoMode != &SetAnisotropicModeFromQuality)
        return;
    QualitySettingsHooks hooks = *installed;
    hooks.setAnisoMode = nullptr;
    hooks.setMasterTextureLimit = nullptr;
    SetQualitySettingsHooks(&hooks);
}

void Texture::SetAnisotropicMode(int mode, bool force)
{
    if (mode == s_AnisotropicMode && !force)
        return;
    s_AnisotropicMode = mode;
    switch (mode)
    {
    case 0:
        SetAnisoLimits(1, 1);
        break;
    case 2:
        SetAnisoLimits(9, 16);
        break;
    // Takes mode 1 and values outside 0..2 alike; the mode itself is stored as given.
    default:
        SetAnisoLimits(1, 16);
        break;
    }
    // The limits must be set by now, because each ApplySettings below reads them.
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(kClassID, &textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::ReloadAllTextures(bool unload, bool load, bool forceUnloadAll)
{
    for (Texture* texture : CollectLiveTextures(kClassID, true))
    {
        // Skipped only while a reload function is entered; without one, procedural textures go
        // through this loop like the others.
        if (s_ProceduralReload != nullptr && texture->GetClassID() == kProceduralTextureClassID)
            continue;
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    if (s_ProceduralReload != nullptr)
        s_ProceduralReload(unload ? 1 : 0, load ? 1 : 0);
}

void Texture::SetProceduralReload(void (*reload)(int unload, int load)) { s_ProceduralReload = reload; }

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::GetAnisoLimits(int& outMin, int& outMax)
{
    outMin = s_UserMinAniso;
    outMax = s_UserMaxAniso;
}

bool IsNPOTTextureAllowed(bool hasMipMap)
{
    return hasMipMap ? gGraphicsCaps.npotTextures == 2 : gGraphicsCaps.npotTextures > 0;
}

int Texture::GetMasterTextureLimit() { return s_MasterTextureLimit; }

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload, so that uploads asking for the limit get the new one.
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (Texture* texture : CollectLiveTextures(kClassID, false))
    {
        // Unlike in ReloadAllTextures, procedural textures are passed over here even when no
        // reload function is entered.
        if (texture->GetClassID() == kProceduralTextureClassID)
            continue;
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    if (s_ProceduralReload != nullptr)
        s_ProceduralReload(1, 1);
}

void Texture::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    // The class is abstract, so it is registered with ProduceNothing as its producer.
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Texture), &ProduceNothing, true);
}

void Texture::RegisterClassID() { RegisterClassCallbacks(kClassID, &Texture::RegisterClass, nullptr, nullptr, nullptr); }
