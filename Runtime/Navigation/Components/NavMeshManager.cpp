/*
 * Runs navigation for the loaded mesh: it holds the lists of live agents, obstacles and links and
 * owns the crowd simulation and the carving. LoadData builds the crowd and then tells the listed
 * components to attach themselves to it; Unload detaches them and destroys the crowd but keeps the
 * lists, so a later load can attach them again. Step is the per-frame path and its order matters:
 * carving may replace tiles, links are then rebuilt on the new tiles, agents in mid-crossing get
 * their new link handles, and only then does the crowd move.
 */
#include "Runtime/Navigation/Components/NavMeshManager.h"

#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshCarving.h"
#include "Runtime/Navigation/Components/NavMeshLayers.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/ModuleCallbackTable.h"

namespace
{
NavMeshManager* s_NavMeshManager = nullptr;

void NavigationStepOfTheLoop()
{
    // The loop may call this before the module has started or after it has stopped, when there is
    // no manager.
    if (s_NavMeshManager != nullptr)
        s_NavMeshManager->Update();
}

// Registration keeps each component's index; removal moves the last entry into the freed place.
template <class T>
void NavListRemove(std::vector<T*>& list, int& index)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        index = -1;
        return;
    }
    // With A, B, C, D listed, removing index 1 puts D into slot 1 and sets D's index to 1, leaving
    // A, D, C. List order is therefore not stable. The caller's index is cleared last, because
    // when the removed entry is itself the last one, the line that updates the moved entry writes
    // to that same component.
    T* last = list.back();
    list[size_t(index)] = last;
    last->ManagerIndex() = index;
    list.pop_back();
    index = -1;
}

struct NavTraversalRecord
{
    int agent;
    int slot;
    int offMeshIndex; // -1: a run-time link
    uint32_t userValue;
};
} // namespace

NavMeshManager::NavMeshManager() = default;

NavMeshManager::~NavMeshManager()
{
    if (m_Crowd != nullptr)
    {
        clearCrowd(*m_Crowd);
        delete m_Crowd;
        m_Crowd = nullptr;
    }
    delete m_Carving;
    m_Carving = nullptr;
}

void NavMeshManager::RegisterAgent(NavMeshAgent& agent, int& outIndex)
{
    outIndex = int(m_Agents.size());
    m_Agents.push_back(&agent);
}
void NavMeshManager::UnregisterAgent(int& index) { NavListRemove(m_Agents, index); }
void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int& outIndex)
{
    outIndex = int(m_Obstacles.size());
    m_Obstacles.push_back(&obstacle);
}
void NavMeshManager::UnregisterObstacle(int& index) { NavListRemove(m_Obstacles, index); }
void NavMeshManager::RegisterLink(OffMeshLink& link, int& outIndex)
{
    outIndex = int(m_Links.size());
    m_Links.push_back(&link);
}
void NavMeshManager::UnregisterLink(int& index) { NavListRemove(m_Links, index); }

const dtNavMesh* NavMeshManager::GetCrowdNavMesh() const
{
    const dtNavMeshQuery* query = GetCrowdQuery();
    return query != nullptr ? query->mesh() : nullptr;
}

bool NavMeshManager::SetUpCrowd(dtNavMesh* mesh, const dtHeightQuery* heightSource, const dtTileHeader& header)
{
    // An existing crowd is kept and only pointed at the new mesh. If a step here fails, LoadData
    // calls Unload, which frees a half-prepared crowd.
    if (m_Crowd == nullptr)
    {
        m_Crowd = new dtCrowdSystem;
        if (!initCrowd(*m_Crowd, 4, 100))
            return false;
    }
    if (!setCrowdMesh(*m_Crowd, mesh, header.agentRadius * 10.0f))
        return false;
    setCrowdHeightQuery(*m_Crowd, heightSource);
    return true;
}

void NavMeshManager::SetUpAvoidancePresets()
{
    dtAvoidanceSettings base;
    if (!getAvoidancePreset(*m_Crowd, 0, &base))
        return;
    // Each row replaces three fields of preset 0 and is stored one place higher, so preset 0 stays
    // as it was. Row 2, for example, becomes preset 3 with 7 divisions, 2 rings and depth 3.
    const uint8_t table[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        dtAvoidanceSettings preset = base;
        preset.divisions = table[i][0];
        preset.rings = table[i][1];
        preset.depth = table[i][2];
        setAvoidancePreset(*m_Crowd, i + 1, preset);
    }
}

void NavMeshManager::LoadData(dtNavMesh* mesh, const dtHeightQuery* heightSource)
{
    if (m_Carving == nullptr)
        m_Carving = new NavMeshCarving;
    const dtMeshTile* first = mesh != nullptr ? mesh->slot(0) : nullptr;
    // The order of these tests protects the last one, which dereferences the header of slot 0.
    if (mesh == nullptr || mesh->tileCount() < 1 || first == nullptr || first->header == nullptr ||
        !SetUpCrowd(mesh, heightSource, *first->header))
    {
        Unload();
        return;
    }
    SetUpAvoidancePresets();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->OnNavMeshChanged();
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        m_Obstacles[i]->Reseat();
    for (size_t i = 0; i < m_Links.size(); ++i)
        m_Links[i]->MarkForRebuild();
}

void NavMeshManager::Unload()
{
    // Components let go while the crowd still exists, since an obstacle's removal has to reach the
    // crowd to free its entry there.
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (NavMeshObstacle* obstacle : m_Obstacles)
        obstacle->RemoveFromCrowd();
    for (OffMeshLink* link : m_Links)
        link->ForgetRuntimeLink();
    if (m_Crowd != nullptr)
    {
        clearCrowd(*m_Crowd);
        delete m_Crowd;
        m_Crowd = nullptr;
    }
}

void NavMeshManager::NavMeshDestroyed(const dtNavMesh* mesh)
{
    // The pointer is only compared, so destroying a mesh the crowd does not use changes nothing.
    if (mesh != nullptr && GetCrowdNavMesh() == mesh)
        Unload();
}

void NavMeshManager::Update()
{
    TimeManager* time = GetTimeManager();
    // Without a time manager the step gets 0, which still carves and refreshes links but moves no
    // agent.
    Step(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void NavMeshManager::Step(float dt)
{
    if (m_Crowd == nullptr || m_Crowd->query == nullptr)
        return;
    const dtNavMesh* mesh = GetCrowdNavMesh();

    // Agents crossing a link: the link's identity survives rebuilds of the handle.
    std::vector<NavTraversalRecord> crossing;
    // This must run before carving, while the old handles can still be resolved. A baked link is
    // remembered by tile slot and index within the tile, a run-time link by its user value, which
    // is later looked up as an object id. A run-time link with no usable user value is dropped.
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const dtPolyHandle link = m_Agents[i]->GetTraversedLinkHandle();
        if (link == 0 || mesh == nullptr)
            continue;
        NavTraversalRecord record{int(i), int(mesh->slotIndexOf(link)), mesh->offMeshIndexOfHandle(link), 0};
        if (record.offMeshIndex < 0)
        {
            if (navFailed(mesh->getOffMeshUserValue(link, &record.userValue)) || record.userValue == 0)
                continue;
        }
        crossing.push_back(record);
    }

    if (m_Carving != nullptr && m_Carving->Update())
    {
        ++m_Stats.carvingUpdates;
        // Rebuilt tiles invalidate what was attached to them, so run-time links are reset and
        // marked for rebuilding, and agents are told of the change, before the link loop below.
        if (NavMeshSettings* settings = GetNavMeshSettings())
            if (dtNavMesh* data = settings->GetNavMeshData())
                data->resetAllRuntimeLinks();
        for (OffMeshLink* link : m_Links)
            link->MarkForRebuild();
        for (NavMeshAgent* agent : m_Agents)
            agent->OnNavMeshChanged();
    }
    m_Stats.tilesRecarved = m_Carving != nullptr ? m_Carving->GetTilesRebuilt() : 0;

    const bool playing = IsWorldPlaying();
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        if (playing)
            m_Links[i]->FrameUpdate();
        else
            m_Links[i]->Rebuild();
    }

    // Runs after the link loop, so GetRuntimeLink can return the rebuilt handle. The mesh is not
    // null here, because records are only made when there is one.
    for (const NavTraversalRecord& record : crossing)
    {
        if (size_t(record.agent) >= m_Agents.size())
            continue;
        dtPolyHandle handle = 0;
        if (record.offMeshIndex >= 0)
            handle = mesh->offMeshHandle(record.slot, record.offMeshIndex);
        else
        {
            Object* object = Object::IDToPointer(int(record.userValue));
            // The id may no longer name a live link component, so both existence and class are
            // checked before the cast.
            if (object == nullptr || !IsDerivedFrom(object->GetClassID(), OffMeshLink::kClassID))
                continue;
            handle = static_cast<OffMeshLink*>(object)->GetRuntimeLink();
        }
        if (handle != 0)
            m_Agents[size_t(record.agent)]->SetTraversedLinkHandle(handle);
    }

    if (dt == 0.0f)
        return;
    updateCrowd(*m_Crowd, dt, &m_Profiler);
    // Two separate passes: no transform is written until each agent has updated its state from the
    // finished crowd step.
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->UpdateState();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->WriteBackTransform(dt);
}

NavMeshManager* GetNavMeshManager() { return s_NavMeshManager; }

void StartNavigationModule()
{
    if (s_NavMeshManager == nullptr)
        s_NavMeshManager = new NavMeshManager;
}

void StopNavigationModule()
{
    delete s_NavMeshManager;
    s_NavMeshManager = nullptr;
}

void InstallNavigationStep() { GetModuleCallbackTable().navigationStep = &NavigationStepOfTheLoop; }

void RemoveNavigationStep()
{
    // The comparison leaves a callback that someone else has installed since then in place.
    if (GetModuleCallbackTable().navigationStep == &NavigationStepOfTheLoop)
        GetModuleCallbackTable().navigationStep = nullptr;
}

void RegisterNavigationClasses()
{
    NavMeshLayers::RegisterClassID();
    NavMesh::RegisterClassID();
    NavMeshAgent::RegisterClassID();
    NavMeshSettings::RegisterClassID();
    OffMeshLink::RegisterClassID();
    NavMeshObstacle::RegisterClassID();
}
