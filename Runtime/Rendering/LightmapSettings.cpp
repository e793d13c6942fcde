/*
 * Reads and writes a scene's list of baked lightmaps and binds the maps of one entry for drawing.
 * Loading, SetLightmaps and AppendLightmaps each end in RebuildTextureIDs, which turns the stored
 * references into a flat table of device texture ids. SetupObjectLightmaps reads that table for
 * each object, so code that changes the list has to rebuild it before the next draw. The free
 * functions find the settings through the manager context and give null or false when there are
 * none.
 */
#include "Runtime/Rendering/LightmapSettings.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A stored reference by its instance id, under a type name of a class this layer does not have
// (the 2D texture and light-probe classes): the pair (m_FileID, m_PathID) like any reference.
template <const char* const* TypeName>
struct NamedReference
{
    // Refers to the owner's id, so a read lands straight in that variable; the wrapper must not
    // outlive it.
    int32_t& instanceID;
};

inline constexpr const char* kTexture2DReference = "PPtr<Texture2D>";
inline constexpr const char* kLightProbesReference = "PPtr<LightProbes>";

using Texture2DReference = NamedReference<&kTexture2DReference>;
using LightProbesReference = NamedReference<&kLightProbesReference>;

// The device texture id of a referenced texture; 0 when the reference names nothing, an object
// that is gone, or one that is not a texture.
int32_t ResolveTextureID(const PPtr<Texture2D>& reference)
{
    if (reference.IsZero())
        return 0;
    Object* object = DereferenceInstanceID(reference.GetInstanceID());
    // The id alone says nothing of the object's type, so the class is checked before the
    // static_cast.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Texture::kClassID))
        return 0;
    return static_cast<Texture*>(object)->GetTextureID();
}

template <class TransferFunction>
void TransferTextureReference(PPtr<Texture2D>& reference, const char* name, TransferFunction& transfer)
{
    // The id is copied out, transferred and put back, which serves both directions: a reading
    // transfer changes the copy, a writing one puts back the same id.
    int32_t instanceID = reference.GetInstanceID();
    Texture2DReference stored{instanceID};
    transfer.Transfer(stored, name);
    reference.SetInstanceID(instanceID);
}

void BindLightmapSlot(BuiltinParamValues& params, int slot, int32_t textureID)
{
    BuiltinTextureSlot& binding = params.GetWritableTextureParam(slot);
    binding.textureID = textureID;
    binding.dimension = textureID != 0 ? kTexDim2D : BuiltinTextureSlot::kTexDimAnyValue;
}
} // namespace

template <const char* const* TypeName>
struct SerializeTraits<NamedReference<TypeName>>
{
    static const char* GetTypeString() { return *TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 8;

    template <class TransferFunction>
    static void Transfer(NamedReference<TypeName>& data, TransferFunction& transfer)
    {
        TransferPPtrInstanceID(data.instanceID, transfer);
    }
};

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    TransferTextureReference(m_Lightmap, "m_Lightmap", transfer);
    TransferTextureReference(m_IndirectLightmap, "m_IndirectLightmap", transfer);
}

// ---------------------------------------------------------------------------------------------

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode), m_TextureIDs(label)
{
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving or inserting one breaks data
    // already written.
    Super::Transfer(transfer);
    LightProbesReference probes{m_LightProbesID};
    transfer.Transfer(probes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    // The bool before this does not fill an aligned unit; without the padding the data that
    // follows would be read from the wrong offset.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The cache is not stored, so it is derived here from the references just read.
    RebuildTextureIDs();
}

// Entry i owns the ids at i * 3, i * 3 + 1 and i * 3 + 2, so entry 2 sits at 6 to 8. The resize
// can move the storage: a pointer from GetTextureIDs does not hold past a rebuild.
void LightmapSettings::RebuildTextureIDs()
{
    m_TextureIDs.clear();
    m_TextureIDs.resize_initialized(m_Lightmaps.size() * 3, 0);
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const LightmapData& entry = m_Lightmaps[i];
        m_TextureIDs[i * 3 + 0] = ResolveTextureID(entry.m_Lightmap);
        m_TextureIDs[i * 3 + 1] = ResolveTextureID(entry.m_IndirectLightmap);
        m_TextureIDs[i * 3 + 2] = ResolveTextureID(entry.m_ThirdLightmap);
    }
    m_TextureIDCount = static_cast<int>(m_Lightmaps.size());
}

// The list passed in must not be this object's own, since insert may not take iterators into the
// vector it grows. New entries go to the end, so the indices of those already present keep their
// meaning.
void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int present = static_cast<int>(m_Lightmaps.size());
    int appended = static_cast<int>(std::min<size_t>(lightmaps.size(), static_cast<size_t>(INT32_MAX)));
    // The sum is taken in 64 bits so that a huge count cannot overflow. With 250 present and 10
    // offered, 260 passes 254 and room is 4; a list already past the limit gives room 0, not a
    // negative count.
    if (present + static_cast<int64_t>(appended) > kMaxLightmaps)
    {
        const int room = std::max(kMaxLightmaps - present, 0);
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i "
                           "lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.",
                           appended, kMaxLightmaps, room);
        appended = room;
    }
    if (appended < 1)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + appended);
    RebuildTextureIDs();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

bool LightmapSettings::UseDualLightmapsInForward() const
{
    return m_LightmapsMode == kDualLightmapsMode && m_UseDualLightmapsInForward;
}

void LightmapSettings::RegisterClass()
{
    // The base record has to exist first, as the registration below names it as the parent.
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, LevelGameManager::kClassID, kClassName, sizeof(LightmapSettings),
                              &ProduceObjectOfClass<LightmapSettings>, false);
}

void LightmapSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &LightmapSettings::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------

LightmapSettings* GetLightmapSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kLightmapSettings);
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), LightmapSettings::kClassID)
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

LightProbes* GetSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

bool SceneHasLightProbeCells()
{
    const LightProbes* probes = GetSceneLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() > 0;
}

// On both paths one keyword of each pair is enabled and the other disabled, so nothing carries
// over from the object drawn before. Call it before the pass is set, so that the pass sees these
// keywords.
bool SetupObjectLightmaps(const LightmapSettings* settings, int lightmapIndex, const LightmapTilingOffset& tilingOffset,
                          bool setMatrix)
{
    ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
    const int32_t* textures = nullptr;
    // At the append limit of 254 entries the last index is 253, so 254 and 255 fall outside and
    // take the unlit branch.
    if (settings != nullptr && lightmapIndex >= 0 && lightmapIndex < settings->GetTextureIDCount())
    {
        textures = settings->GetTextureIDs(lightmapIndex);
        if (textures[0] == 0)
            textures = nullptr;
    }
    if (textures == nullptr)
    {
        keywords.Enable(kKeywordLightmapOff);
        keywords.Enable(kKeywordDirLightmapOff);
        keywords.Disable(kKeywordLightmapOn);
        keywords.Disable(kKeywordDirLightmapOn);
        return false;
    }

    keywords.Enable(kKeywordLightmapOn);
    keywords.Disable(kKeywordLightmapOff);
    const bool directional = settings->GetLightmapsMode() == kDirectionalLightmapsMode;
    keywords.Enable(directional ? kKeywordDirLightmapOn : kKeywordDirLightmapOff);
    keywords.Disable(directional ? kKeywordDirLightmapOff : kKeywordDirLightmapOn);

    // The keywords alone without a device (nothing draws then).
    if (!IsGfxDevice())
        return true;
    BuiltinParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    const int32_t fallback = GetDefaultLightmapTexture();
    BindLightmapSlot(params, kShaderTexEnvOrvelLightmap, textures[0]);
    // An entry may lack these two maps; the default texture fills in so that the shader does not
    // sample what the previous object bound.
    BindLightmapSlot(params, kShaderTexEnvOrvelLightmapInd, textures[1] != 0 ? textures[1] : fallback);
    BindLightmapSlot(params, kShaderTexEnvOrvelLightmapThird, textures[2] != 0 ? textures[2] : fallback);
    params.SetVectorParam(kShaderVecLightmapST, tilingOffset.x, tilingOffset.y, tilingOffset.z, tilingOffset.w);
    if (setMatrix)
    {
        // The tiling-offset mapping as a matrix (column-major): scale on the diagonal, offset in the
        // last column.
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A tiling of 0.5 with an offset of 0.25 takes u = 1 to 1 * 0.5 + 0.25 = 0.75.
        matrix[0] = tilingOffset.x;
        matrix[5] = tilingOffset.y;
        matrix[12] = tilingOffset.z;
        matrix[13] = tilingOffset.w;
        params.SetMatrixParam(kShaderMatLightmapMatrix, matrix);
    }
    return true;
}
