#pragma once
// The navigation module: the NavMesh asset and the scene's NavMeshSettings (NavMeshAsset.h), the
// layer table (NavMeshLayers.h), agents (NavMeshAgent.h), obstacles (NavMeshObstacle.h) with their
// carving (NavMeshCarving.h) and off-mesh link components (OffMeshLink.h), all driven by the one
// NavMeshManager.
//
// The manager keeps the lists of registered agents, obstacles and links (each component keeps
// its index; removal moves the last entry into the freed place), owns the crowd over the loaded
// mesh and the carving manager. Once per frame (the player loop's navigation step) it re-carves
// tiles around moved obstacles, refreshes off-mesh links, keeps agents that cross a rebuilt link
// on it, steps the crowd and writes every agent's pose back to its transform.
//
// The module starts with the NavMeshSettings class (its init creates the manager and takes the
// loop's navigation step, its cleanup destroys it).
//
// Main thread only; the crowd step spreads its phases over the job scheduler and has finished
// when Update goes on.

#include <vector>

#include "Runtime/Navigation/Core/NavCrowd.h"

class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;
class NavMeshCarving;

// The crowd's profiling context: both switches on, every timer call empty.
class CrowdProfiler final : public dtCrowdProfiler
{
public:
    bool enabled() const override { return true; }
    void beginTimer(int) override {}
    void endTimer(int) override {}
    float elapsed(int) const { return -1.0f; }
};

struct NavMeshFrameStats
{
    int tilesRecarved = 0; // tiles rebuilt by carving since the manager was made
    int carvingUpdates = 0; // frames in which carving rebuilt at least one tile
};

class NavMeshManager
{
public:
    NavMeshManager();
    virtual ~NavMeshManager();

    void RegisterAgent(NavMeshAgent& agent, int& outIndex);
    void UnregisterAgent(int& index);
    void RegisterObstacle(NavMeshObstacle& obstacle, int& outIndex);
    void UnregisterObstacle(int& index);
    void RegisterLink(OffMeshLink& link, int& outIndex);
    void UnregisterLink(int& index);

    // Builds or rebuilds the crowd over the mesh (null: unload) and re-seats every registered
    // component; a mesh without tiles or with tile slot 0 empty unloads.
    void LoadData(dtNavMesh* mesh, const dtHeightQuery* heightSource);
    // Takes every agent, obstacle and link off the mesh and destroys the crowd.
    void Unload();
    // Unloads when the crowd works on that mesh.
    void NavMeshDestroyed(const dtNavMesh* mesh);

    dtNavMeshQuery* GetCrowdQuery() const { return m_Crowd != nullptr ? m_Crowd->query : nullptr; }
    const dtNavMesh* GetCrowdNavMesh() const;
    dtCrowdSystem* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }

    // The frame's step with the time manager's delta time.
    virtual void Update();
    // The frame's step with the given delta time (0: carving and links only).
    void Step(float dt);

    const std::vector<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    const std::vector<NavMeshObstacle*>& GetObstacles() const { return m_Obstacles; }
    const std::vector<OffMeshLink*>& GetLinks() const { return m_Links; }
    const NavMeshFrameStats& GetStats() const { return m_Stats; }

private:
    bool SetUpCrowd(dtNavMesh* mesh, const dtHeightQuery* heightSource, const dtTileHeader& header);
    void SetUpAvoidancePresets();

    std::vector<NavMeshAgent*> m_Agents;
    std::vector<NavMeshObstacle*> m_Obstacles;
    std::vector<OffMeshLink*> m_Links;
    NavMeshCarving* m_Carving = nullptr;
    dtCrowdSystem* m_Crowd = nullptr;
    CrowdProfiler m_Profiler;
    NavMeshFrameStats m_Stats;
};

// The module's manager (null before the module started and after it stopped).
NavMeshManager* GetNavMeshManager();
// The module's start-up (creates the manager, from the NavMeshSettings class init) and shut-down.
void StartNavigationModule();
void StopNavigationModule();
// The loop's navigation step (the ModuleCallbackTable's navigationStep: the manager's update, doing
// nothing while there is no manager), installed by the module's registration
// (NavigationRegistration.h); removing clears it only while it is still the module's own.
void InstallNavigationStep();
void RemoveNavigationStep();
// Registers the module's six classes in the start-up order: NavMeshLayers, NavMesh, NavMeshAgent,
// NavMeshSettings, OffMeshLink, NavMeshObstacle.
void RegisterNavigationClasses();

class GameObject;
struct AABB;
// The game object's local bounds from its mesh filter's mesh; false when it has none.
bool CalculateLocalAABB(GameObject* gameObject, AABB& out);
