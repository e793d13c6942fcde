/*
 * Connects the terrain component to the terrain manager through m_Entry, the record the manager is
 * given. Serialized fields and setters hold the values as set, and ApplySettings copies them,
 * limited to their ranges, into the entry. While registered, the component also lists its game
 * object as a user of the terrain data, and messages from the data come back through
 * TerrainChanged. Everything that replaces the data or the template first destroys the entry's
 * camera renderers.
 */
#include "Runtime/Terrain/Terrain.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
void OnTerrainChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Terrain*>(receiver)->TerrainChanged(data.GetInt());
}
} // namespace

Terrain::Terrain(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Terrain::~Terrain()
{
    // The manager was given a pointer to m_Entry, a member of this object, so the entry must leave
    // the manager before the memory goes.
    if (m_Registered)
        if (ITerrainManager* manager = GetTerrainManager())
            manager->RemoveTerrain(&m_Entry);
}

template <class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_PixelError, "m_PixelError");
    transfer.Transfer(m_BasemapDistance, "m_BasemapDistance");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    // The bool before this takes a single byte; the padding is part of the serialized layout and
    // must stay in this place.
    transfer.Align();
    transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
}

IMPLEMENT_OBJECT_SERIALIZE(Terrain)

void Terrain::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading writes the fields directly, without the setters, so the entry is brought up to date
    // here.
    ApplySettings();
}

void Terrain::ApplySettings()
{
    // A pixel error below 1 would split every patch to the finest level at any distance.
    m_Entry.pixelError = std::clamp(m_PixelError, 1.0f, 200.0f);
    // A negative distance counts as 0.
    m_Entry.baseMapDistance = std::max(0.0f, m_BasemapDistance);
    m_Entry.castShadows = m_CastShadows;
    m_Entry.materialTemplate = m_MaterialTemplate;
    // Compares ids, so no object has to be loaded for the test. The camera renderers belong to the
    // old data and go before the entry switches.
    if (m_Entry.terrainData.GetInstanceID() != m_TerrainData.GetInstanceID())
    {
        m_Entry.DestroyCameraRenderers();
        m_Entry.terrainData = m_TerrainData;
    }
    m_Entry.gameObject = PPtr<GameObject>(GetGameObjectPtr());
}

void Terrain::SetTerrainData(TerrainData* data)
{
    // The old data must lose this user before m_TerrainData is overwritten, as the reference to it
    // is gone afterwards. An unregistered terrain was not added as a user, so it skips both steps.
    if (m_Registered)
        if (TerrainData* old = m_TerrainData)
            if (GameObject* owner = GetGameObjectPtr())
                old->RemoveUser(owner->GetInstanceID());
    m_TerrainData = PPtr<TerrainData>(data);
    ApplySettings();
    if (m_Registered && data != nullptr)
        if (GameObject* owner = GetGameObjectPtr())
            data->AddUser(owner->GetInstanceID());
}

void Terrain::SetPixelError(float error)
{
    m_PixelError = error;
    ApplySettings();
}

void Terrain::SetBasemapDistance(float distance)
{
    m_BasemapDistance = distance;
    ApplySettings();
}

void Terrain::SetMaterialTemplate(Material* material)
{
    m_MaterialTemplate = PPtr<Material>(material);
    m_Entry.DestroyCameraRenderers(); // the splat materials follow the new template
    ApplySettings();
}

void Terrain::SetCastShadows(bool cast)
{
    m_CastShadows = cast;
    ApplySettings();
}

void Terrain::TerrainChanged(int flags)
{
    // The renderers must not outlive the data they draw. No other flag matters after that.
    if ((flags & TerrainData::kWillBeDestroyed) != 0)
    {
        m_Entry.DestroyCameraRenderers();
        return;
    }
    // Only marks the entry as changed; nothing is rebuilt inside the message.
    if ((flags & TerrainData::kFlushEverythingImmediately) != 0)
        m_Entry.pendingChanges |= TerrainEntry::kChangedEverything;
}

void Terrain::AddToManager()
{
    // The entry is filled before the manager sees it. Without a manager m_Registered stays false,
    // and RemoveFromManager then does nothing.
    ApplySettings();
    ITerrainManager* manager = GetTerrainManager();
    if (manager == nullptr)
        return;
    manager->AddTerrain(&m_Entry);
    m_Registered = true;
    if (TerrainData* data = m_TerrainData)
        if (GameObject* owner = GetGameObjectPtr())
            data->AddUser(owner->GetInstanceID());
}

void Terrain::RemoveFromManager()
{
    if (!m_Registered)
        return;
    if (ITerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(&m_Entry);
    // Cleared even when the manager is already gone, so neither a second call nor the destructor
    // removes the entry again.
    m_Registered = false;
    m_Entry.DestroyCameraRenderers();
    if (TerrainData* data = m_TerrainData)
        if (GameObject* owner = GetGameObjectPtr())
            data->RemoveUser(owner->GetInstanceID());
}

void Terrain::InitializeClass()
{
    RegisterMessageHandler(kClassID, kTerrainChanged, &OnTerrainChangedMessage, kMessageParameterInt);
}

void Terrain::RegisterClass()
{
    // The base class record must exist before this class names it as its parent.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Terrain), &ProduceObjectOfClass<Terrain>, false);
}

void Terrain::RegisterClassID() { RegisterClassCallbacks(kClassID, &Terrain::RegisterClass, &Terrain::InitializeClass, nullptr, nullptr); }
