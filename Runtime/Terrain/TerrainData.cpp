/*
 * Brings a loaded terrain asset into a usable state and passes change flags on to the game objects
 * that use it. On a threaded load, the base map and the detail atlas are prepared on the loading
 * thread and the main-thread awake step completes them; otherwise the main thread does that work
 * itself. Checks on the heightmap and trees run before users are notified, because users rebuild
 * their renderers from this data.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Terrain/TerrainManager.h"

static_assert(TerrainData::kClassID == kTerrainDataClassID);

TerrainData::TerrainData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_DetailDatabase(m_TreeDatabase), m_Heightmap(this)
{
    // The owner pointers are set before any load step runs, as both databases are default-built
    // without one.
    m_TreeDatabase.owner = this;
    m_DetailDatabase.owner = this;
}

TerrainData::~TerrainData()
{
    // Runs while the databases and the heightmap still exist, since members are destroyed only
    // after this body ends.
    NotifyUsers(kWillBeDestroyed);
    m_Users.clear();
}

template <class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The tree database has no line here: the detail database writes its fields through the
    // reference it was constructed with.
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase");
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase");
    transfer.Transfer(m_Heightmap, "m_Heightmap");
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

void TerrainData::AwakeAfterLoadThreaded()
{
    m_SplatDatabase.ComputeBaseMap(false);
    m_DetailDatabase.SetDirty();
    m_DetailDatabase.PrepareAtlasThreaded();
}

void TerrainData::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const bool threaded = (int(mode) & 2) != 0;
    m_SplatDatabase.CreateMissingAlphaTextures(int(mode));
    m_DetailDatabase.SetDirty();
    // Without the threaded bit the details stay dirty until something calls UpdateIfDirty.
    if (threaded)
        m_DetailDatabase.UpdateIfDirty();
    m_Heightmap.Validate(GetInstanceID());
    // The asset's consistency check: instances naming no prototype go before anything reads them.
    m_TreeDatabase.ValidateTrees();
    m_TreeDatabase.RefreshPrototypes();
    NotifyUsers(kFlushEverythingImmediately);
    m_Heightmap.UpdatePhysics();
    if (threaded)
        m_SplatDatabase.RegisterBaseMap();
    else
        m_SplatDatabase.ComputeBaseMapIfDirty();
}

void TerrainData::NotifyUsers(int flags)
{
    const std::set<int> users = m_Users; // a user may leave while told
    for (int id : users)
    {
        // Ids that no longer resolve are skipped but stay in the set.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || object->GetClassID() != GameObject::kClassID)
            continue;
        MessageData data;
        data.SetInt(flags);
        static_cast<GameObject*>(object)->SendBuiltinMessage(kTerrainChanged, data);
    }
}

TerrainData* ToTerrainData(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), TerrainData::kClassID)
               ? static_cast<TerrainData*>(object)
               : nullptr;
}

void TerrainData::RegisterClass()
{
    // The parent class has to be known before this one is registered under it.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(TerrainData), &ProduceObjectOfClass<TerrainData>,
                              false);
}

void TerrainData::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
}
