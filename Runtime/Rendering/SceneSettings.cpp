/*
 * Stores a scene's baked occlusion data with its renderer references, and hands both to the
 * renderer scene as one flat view. Reading gives the stored bytes to the occlusion kit, which
 * either yields loaded data or leaves the raw bytes kept for writing back. A rebuild is requested
 * after loading, and that rebuild pulls the view through the installed source function. The
 * renderer scene keeps a pointer to the view, so the view is refilled only while it is not held,
 * and releasing the data first makes the scene let go. Class init and cleanup also create and
 * destroy the renderer scene.
 */
#include "Runtime/Rendering/SceneSettings.h"

#include <algorithm>
#include <cstring>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

// A stored reference: the two ints of a persistent reference, kept as the instance id.
template <const char* const* TypeName>
struct SerializeTraits<StoredObjectReference<TypeName>>
{
    static const char* GetTypeString() { return *TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
    static constexpr size_t kMinimalByteSize = 8;

    template <class TransferFunction>
    static void Transfer(StoredObjectReference<TypeName>& data, TransferFunction& transfer)
    {
        int instanceID = data.instanceID;
        TransferPPtrInstanceID(instanceID, transfer);
        // The transfer works on a local copy; only reading and remapping passes may change the
        // stored id, so writing leaves the object untouched.
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
            data.instanceID = instanceID;
    }
};

namespace
{
// The occlusion bytes as one field: the byte vector, then the alignment to 4 inside the field, so
// that the type tree marks the "Array" node as aligned after and the field as holding an aligned
// child, exactly where the stream passes align.
struct AlignedByteVector
{
    // A reference, not a copy: reading through the wrapper fills the caller's array, which must
    // outlive it.
    dynamic_array<uint8_t>& bytes;
};
} // namespace

template <>
struct SerializeTraits<AlignedByteVector>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(AlignedByteVector& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.bytes);
        // Pads to a multiple of 4: from an aligned start, a 4-byte count and 5 data bytes end at
        // 9, and the next field begins at 12.
        transfer.Align();
    }
};

namespace
{
bool s_UnusedDataNoticeGiven = false;

// Looks the settings up on every call, so no pointer to a particular scene's settings is held.
// Null, for no settings or no loaded data, leaves the renderer scene without static nodes.
const RendererSceneOcclusionData* SceneSettingsOcclusionDataSource()
{
    SceneSettings* settings = GetSceneSettings();
    return settings != nullptr ? settings->GetRendererSceneOcclusionData() : nullptr;
}

// A reference array whose elements lie in the active resource image: the stream holds the count
// and the offset, each element is the stored pair (m_FileID, m_PathID). Returns false when no
// image is active (the array is then read from the stream as usual).
template <class Reference>
bool ReadReferencesFromResourceImage(BinaryReadTransfer& transfer, dynamic_array<Reference>& references)
{
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.GetActiveResourceImage() == nullptr)
        return false;
    uint32_t count = 0;
    const uint8_t* data = reader.ReadResourceImageArray(2 * sizeof(int32_t), count);
    // A failed image read counts as an empty array and still returns true, so the caller does not
    // go on to read the same field from the stream.
    if (data == nullptr)
        count = 0;
    references.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t fileID = 0;
        int32_t pathID = 0;
        std::memcpy(&fileID, data + i * 8, sizeof(fileID));
        std::memcpy(&pathID, data + i * 8 + 4, sizeof(pathID));
        // Elements are 8 bytes apart, so element 2 has its file id at byte 16 and its path id at
        // byte 20. Without remapping the first int already is the instance id and the second is
        // ignored.
        references[i].instanceID = transfer.NeedsInstanceIDRemapping() ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID;
    }
    return true;
}

template <class TransferFunction, class Reference>
void TransferReferences(TransferFunction& transfer, dynamic_array<Reference>& references, const char* name)
{
    // Decided at compile time, because the image helper takes a BinaryReadTransfer and must not be
    // instantiated for transfers that do not read.
    if constexpr (TransferFunction::IsReading())
    {
        if (ReadReferencesFromResourceImage(transfer, references))
            return;
    }
    transfer.Transfer(references, name);
}
} // namespace

SceneSettings::SceneSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_PVSObjectsArray(label), m_PVSPortalsArray(label), m_KeptPVSData(label),
      m_ObjectUserIndices(label), m_PVSObjectIDs(label)
{
}

// The view is a member of this object, so the renderer scene has to drop its pointer before the
// memory goes; the release sees to that.
SceneSettings::~SceneSettings() { ReleaseOcclusionData(); }

void SceneSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Only requested here: the nodes are rebuilt at the next BeginCameraRender, when the bytes and
    // both reference arrays have been read.
    if (RendererScene* scene = GetRendererScene())
        scene->RequestOcclusionRebuild();
}

void SceneSettings::ReleaseOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return;
    if (RendererScene* scene = GetRendererScene())
    {
        // The scene would keep pointing at released data until its next rebuild.
        const RendererSceneOcclusionData* held = scene->GetOcclusionData();
        // The request clears the scene's data pointer at once, not at the rebuild, so it has to
        // come before the kit releases the data below. Data from another source is left alone.
        if (held != nullptr && held->kitData == m_OcclusionData && held->kitDataSecondWord == m_OcclusionDataSecondWord)
            scene->RequestOcclusionRebuild();
    }
    // Goes to the kit that loaded the data, which need not be the one GetOcclusionKit returns now.
    m_DataKit->ReleaseOcclusionData(m_OcclusionData);
    m_OcclusionData = nullptr;
    m_OcclusionDataSecondWord = 0;
    m_DataKit = nullptr;
}

// Expects that earlier data was released and the kept bytes were cleared. Afterwards exactly one
// of the two is set: the kit's data on success, the raw bytes otherwise. Writing relies on this to
// choose its source.
void SceneSettings::LoadOcclusionData(const uint8_t* bytes, size_t size)
{
    OcclusionKit& kit = GetOcclusionKit();
    OcclusionData* data = kit.LoadOcclusionData(bytes, size);
    if (data != nullptr && kit.GetOcclusionDataStatus(data) == 0)
    {
        m_OcclusionData = data;
        m_OcclusionDataSecondWord = 0;
        m_DataKit = &kit;
        return;
    }

    // No data is used: the bytes are kept as stored, so that writing the scene back loses nothing.
    m_KeptPVSData.assign(bytes, bytes + size);
    if (data == nullptr && &kit == &GetNullOcclusionKit())
    {
        // Said once per process: every scene of the build carries such data.
        if (!s_UnusedDataNoticeGiven)
        {
            s_UnusedDataNoticeGiven = true;
            ORVEL_WARNING_OBJECT(GetInstanceID(),
                                 "The scene's occlusion culling data (%zu bytes) is not used on this platform, which has no "
                                 "occlusion culling kit: scenes are culled by their camera frustum only. The data is kept "
                                 "and saved unchanged.",
                                 size);
        }
        return;
    }
    // Reached when a real kit returns null, or when data was made but its status is not 0; such
    // data is never stored in the object, so it is released here.
    ORVEL_WARNING_OBJECT(GetInstanceID(), "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
    if (data != nullptr)
        kit.ReleaseOcclusionData(data);
}

template <class TransferFunction>
void SceneSettings::TransferOcclusionBytes(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // No references in the bytes.
    }
    else if constexpr (TransferFunction::IsReading())
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        const uint8_t* data = nullptr;
        size_t size = 0;
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            // The bytes lie in the resource image; the kit copies what it keeps.
            uint32_t count = 0;
            data = reader.ReadResourceImageArray(1, count);
            size = data != nullptr ? count : 0;
            // The ordinary path aligns inside AlignedByteVector; this one bypasses it and must
            // align itself, or the reference arrays that follow would be read from the wrong
            // position.
            transfer.Align();
        }
        else
        {
            AlignedByteVector field{bytes};
            transfer.Transfer(field, "m_PVSData");
            data = bytes.data();
            size = bytes.size();
        }
        // The old data goes before the new is loaded, since loading overwrites the pointer and the
        // kit that would be needed to release it. An empty field ends with neither data nor kept
        // bytes.
        ReleaseOcclusionData();
        m_KeptPVSData.clear();
        if (size != 0)
            LoadOcclusionData(data, size);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        if (m_OcclusionData != nullptr)
        {
            // The kit's bytes, exactly as it keeps them.
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            const uint8_t* data = m_DataKit->GetOcclusionDataBytes(m_OcclusionData);
            // When the kit returns no bytes the size is taken as 0, so an empty vector is written.
            const size_t size = data != nullptr ? m_DataKit->GetOcclusionDataSize(m_OcclusionData) : 0;
            bytes.assign(data, data + size);
            AlignedByteVector field{bytes};
            transfer.Transfer(field, "m_PVSData");
        }
        else
        {
            AlignedByteVector field{m_KeptPVSData};
            transfer.Transfer(field, "m_PVSData");
        }
    }
    else
    {
        // The remaining transfers visit the field through an empty temporary array, so they meet
        // the same name and layout without touching the loaded or kept data.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        AlignedByteVector field{bytes};
        transfer.Transfer(field, "m_PVSData");
    }
}

template <class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in the stream, so reading and writing
    // must share it.
    Super::Transfer(transfer);
    TransferOcclusionBytes(transfer);
    TransferReferences(transfer, m_PVSObjectsArray, "m_PVSObjectsArray");
    TransferReferences(transfer, m_PVSPortalsArray, "m_PVSPortalsArray");
}

IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

const RendererSceneOcclusionData* SceneSettings::GetRendererSceneOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return nullptr;
    // While the renderer scene holds this view, its arrays stay as they are.
    if (RendererScene* scene = GetRendererScene(); scene != nullptr && scene->GetOcclusionData() == &m_RendererSceneData)
        return &m_RendererSceneData;

    // A negative count becomes 0; the renderer scene then ignores the view and treats all nodes as
    // dynamic.
    const int objectCount = std::max(0, m_DataKit->GetObjectCount(m_OcclusionData));
    m_ObjectUserIndices.resize_uninitialized(static_cast<size_t>(objectCount));
    for (int i = 0; i < objectCount; ++i)
        m_ObjectUserIndices[static_cast<size_t>(i)] = m_DataKit->GetObjectUserIndex(m_OcclusionData, i);
    m_PVSObjectIDs.resize_uninitialized(m_PVSObjectsArray.size());
    // Flattens the references to bare ids, indexed by user index: if occlusion object 3 has user
    // index 7, its renderer is the one named by m_PVSObjectIDs[7].
    for (size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
        m_PVSObjectIDs[i] = m_PVSObjectsArray[i].instanceID;

    m_RendererSceneData.kitData = m_OcclusionData;
    m_RendererSceneData.kitDataSecondWord = m_OcclusionDataSecondWord;
    m_RendererSceneData.clusterCount = std::max(0, m_DataKit->GetClusterCount(m_OcclusionData));
    // The array pointers are taken after both resizes, which may move the storage. Later resizing
    // is held off by the early return above for as long as the scene uses the view.
    m_RendererSceneData.objectUserIndices = m_ObjectUserIndices.data();
    m_RendererSceneData.objectCount = objectCount;
    m_RendererSceneData.pvsObjectIDs = m_PVSObjectIDs.data();
    m_RendererSceneData.pvsObjectCount = static_cast<int>(m_PVSObjectIDs.size());
    return &m_RendererSceneData;
}

void SceneSettings::ResetUnusedDataNotice() { s_UnusedDataNoticeGiven = false; }

void SceneSettings::RegisterClass()
{
    // The base class record must exist before this class names it as its parent; the check avoids
    // registering it twice when another class got there first.
    if (Object::ClassIDToClassRecord(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, LevelGameManager::kClassID, kClassName, sizeof(SceneSettings),
                              &ProduceObjectOfClass<SceneSettings>, false);
}

void SceneSettings::InitializeClass() { CreateRendererScene(); }

// From here on GetRendererScene returns null, which the release and load code above tests for, so
// settings destroyed later skip the scene.
void SceneSettings::CleanupClass() { DestroyRendererScene(); }

void SceneSettings::InstallOcclusionDataSource() { SetRendererSceneOcclusionDataSource(&SceneSettingsOcclusionDataSource); }

// With no source installed, a rebuild finds no data and the scene keeps only dynamic nodes.
void SceneSettings::RemoveOcclusionDataSource() { SetRendererSceneOcclusionDataSource(nullptr); }

void SceneSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &SceneSettings::RegisterClass, &SceneSettings::InitializeClass, nullptr,
                           &SceneSettings::CleanupClass);
}

SceneSettings* GetSceneSettings()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kSceneSettings);
    // The class is checked before the static cast, so an empty slot or a manager of another class
    // gives null and callers must test for it.
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), SceneSettings::kClassID) ? static_cast<SceneSettings*>(manager)
                                                                                               : nullptr;
}
