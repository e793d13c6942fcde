#include "Classes/StageCrowd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Primitives/Primitives.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/ModuleCallbackTable.h"

namespace
{
// Each extra starts at one side of the floor and walks to its mark, the mirrored point on the other.
constexpr float kFloorY = -1.0f;
constexpr float kStarts[][2] = {{-2.8f, 2.0f}, {2.8f, 3.0f}, {-2.8f, 5.0f}, {2.8f, 7.8f}, {-2.8f, 8.6f}, {2.8f, 9.3f}};
constexpr int kExtras = int(sizeof(kStarts) / sizeof(kStarts[0]));
constexpr float kRadius = 0.25f;
constexpr float kHeight = 0.9f;
constexpr float kArrivedWithin = 0.15f;
// The dancer, avoided as a crowd obstacle where its transform stands.
constexpr const char* kDancerPath = "Dancer";
constexpr float kDancerRadius = 0.5f;
// The crate ("Carved Crate"): a carving obstacle on the floor at the left of the stage, between two
// of the extras' rows and away from the dancer; the game's StageCrate script slides it to and fro
// while the extras walk past the hole it cuts, each re-carve of the floor re-placing and
// re-planning them.
constexpr float kCrateSize = 0.6f;
constexpr float kCrateX = -1.8f;
constexpr float kCrateZ = 6.4f;

struct StageCrowd
{
    std::string bytes; // the stored tile set, copied into the NavMesh asset
    int asset = 0;     // instance ids, 0 = none (asset: the NavMesh made from the file)
    int bodies[kExtras] = {};
    int crate = 0;
    int dancerShadow = 0;
    float lastAt[kExtras][3] = {};
    float arrivedAt[kExtras] = {};
    bool running = false;
};

StageCrowd* s_Crowd = nullptr;

template <class T>
T* StageObject(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

template <class T>
T* StageComponent(int gameObject)
{
    GameObject* go = StageObject<GameObject>(gameObject);
    return go != nullptr ? static_cast<T*>(go->GetComponentExactClassID(T::kClassID)) : nullptr;
}

// The scene's settings name the stage's NavMesh: the one its data holds ("Stage NavMesh" of
// "mainData"), loaded with the settings; without it (older data, or a level load that brought
// settings of its own) the crowd makes one from the stored tile set of "stage.navmesh" (made again
// if a level load took it) and hands it over.
void EnsureStageMesh()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    if (settings == nullptr)
        return;
    if (NavMesh* named = settings->GetNavMesh(); named != nullptr && named->GetNavMesh() != nullptr)
        return; // the scene's own mesh, or the one made here
    NavMesh* asset = StageObject<NavMesh>(s_Crowd->asset);
    if (asset == nullptr)
    {
        asset = static_cast<NavMesh*>(Object::Produce(NavMesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        asset->SetName("Stage NavMesh");
        asset->SetMeshData(reinterpret_cast<const uint8_t*>(s_Crowd->bytes.data()), s_Crowd->bytes.size());
        asset->AwakeAfterLoad(kAwakeMadeFromCode);
        s_Crowd->asset = asset->GetInstanceID();
    }
    if (settings->GetNavMesh() != asset)
    {
        settings->SetNavMesh(asset);
        settings->AwakeAfterLoad(kAwakeMadeFromCode);
    }
}

// The capsules belong to the loaded level: a level load takes them, so they are made again
// where they last stood, and walk on to their marks.
NavMeshAgent* EnsureExtra(int k)
{
    if (NavMeshAgent* agent = StageComponent<NavMeshAgent>(s_Crowd->bodies[k]))
        return agent;
    GameObject* go = CreatePrimitive(kPrimitiveCapsule);
    if (go == nullptr)
        return nullptr;
    go->SetName(FormatString("Extra%d", k).c_str());
    s_Crowd->bodies[k] = go->GetInstanceID();
    Transform* t = go->GetTransformPtr();
    t->SetLocalScale(Vector3f(2.0f * kRadius, 0.5f * kHeight, 2.0f * kRadius));
    const float* at = s_Crowd->lastAt[k];
    t->SetPosition(Vector3f(at[0], at[1] + 0.5f * kHeight, at[2]));
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(AddComponent(*go, NavMeshAgent::kClassID));
    if (agent == nullptr)
        return nullptr;
    // The capsule's local height is 2 (scaled to 0.9): its feet lie 1 local unit below the pivot.
    agent->m_Radius = 0.5f;
    agent->m_Height = 2.0f;
    agent->m_BaseOffset = 1.0f;
    agent->m_StoppingDistance = kArrivedWithin;
    agent->m_AngularSpeed = 360.0f;
    agent->UpdateParams();
    if (agent->GetMemberHandle() < 0)
        agent->CreateOnCrowd();
    if (agent->GetMemberHandle() >= 0)
        agent->SetDestination(Vector3f(-kStarts[k][0], kFloorY, kStarts[k][1]));
    return agent;
}

void EnsureObstacles()
{
    if (StageObject<GameObject>(s_Crowd->dancerShadow) == nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents("DancerShadow", {"Transform"});
        NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*go, NavMeshObstacle::kClassID));
        if (obstacle != nullptr)
        {
            obstacle->SetRadius(kDancerRadius);
            obstacle->SetHeight(2.0f);
        }
        s_Crowd->dancerShadow = go->GetInstanceID();
    }
    if (Transform* dancer = FindActiveGameObjectByPath(kDancerPath))
    {
        const Vector3f p = dancer->GetPosition();
        StageObject<GameObject>(s_Crowd->dancerShadow)->GetTransformPtr()->SetPosition(Vector3f(p.x, kFloorY, p.z));
    }
    GameObject* crate = StageObject<GameObject>(s_Crowd->crate);
    if (crate == nullptr)
    {
        crate = CreatePrimitive(kPrimitiveCube);
        if (crate == nullptr)
            return;
        crate->SetName("Carved Crate");
        crate->GetTransformPtr()->SetLocalScale(Vector3f(kCrateSize, kCrateSize, kCrateSize));
        crate->GetTransformPtr()->SetPosition(Vector3f(kCrateX, kFloorY + 0.5f * kCrateSize, kCrateZ));
        NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*crate, NavMeshObstacle::kClassID));
        if (obstacle != nullptr)
        {
            obstacle->SetCarving(true);
            obstacle->m_MoveThreshold = 0.25f;
            obstacle->AwakeAfterLoad(kAwakeMadeFromCode);
        }
        s_Crowd->crate = crate->GetInstanceID();
    }
}

void StepStageCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (s_Crowd == nullptr || !s_Crowd->running || manager == nullptr)
        return;
    TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    EnsureStageMesh();
    if (manager->GetCrowd() != nullptr)
    {
        EnsureObstacles();
        for (int k = 0; k < kExtras; ++k)
            EnsureExtra(k);
    }
    manager->Update();
    for (int k = 0; k < kExtras; ++k)
    {
        NavMeshAgent* agent = StageComponent<NavMeshAgent>(s_Crowd->bodies[k]);
        if (agent == nullptr || agent->GetMemberHandle() < 0)
            continue;
        if (const dtCrowdMember* m = crowdMember(*manager->GetCrowd(), agent->GetMemberHandle()))
            std::copy(m->position, m->position + 3, s_Crowd->lastAt[k]);
        if (s_Crowd->arrivedAt[k] < 0.0f && agent->HasArrived())
            s_Crowd->arrivedAt[k] = now;
    }
}
} // namespace

bool StartStageCrowd(const std::string& navMeshPath)
{
    StopStageCrowd();
    if (GetNavMeshManager() == nullptr)
        return false;
    StageCrowd* c = new StageCrowd;
    if (!ReadTextFile(navMeshPath, c->bytes))
    {
        delete c;
        return false;
    }
    dtNavStatus status = 0;
    dtNavMesh* probe = createNavMeshFromTileSet(reinterpret_cast<const uint8_t*>(c->bytes.data()), c->bytes.size(), &status);
    if (probe == nullptr)
    {
        ORVEL_WARNING("Stage crowd: the extras could not be placed on '%s'", navMeshPath.c_str());
        delete c;
        return false;
    }
    freeNavMesh(probe);
    for (int k = 0; k < kExtras; ++k)
    {
        c->lastAt[k][0] = kStarts[k][0];
        c->lastAt[k][1] = kFloorY;
        c->lastAt[k][2] = kStarts[k][1];
        c->arrivedAt[k] = -1.0f;
    }
    c->running = true;
    s_Crowd = c;
    GetModuleCallbackTable().navigationStep = &StepStageCrowd;
    return true;
}

void StopStageCrowd()
{
    if (s_Crowd == nullptr)
        return;
    if (GetModuleCallbackTable().navigationStep == &StepStageCrowd)
        GetModuleCallbackTable().navigationStep = nullptr;
    for (int k = 0; k < kExtras; ++k)
        if (GameObject* go = StageObject<GameObject>(s_Crowd->bodies[k]))
            DestroyObjectChecked(go);
    for (int id : {s_Crowd->crate, s_Crowd->dancerShadow})
        if (GameObject* go = StageObject<GameObject>(id))
            DestroyObjectChecked(go);
    if (NavMeshSettings* settings = GetNavMeshSettings(); settings != nullptr && settings->GetNavMesh() != nullptr &&
                                                          settings->GetNavMesh()->GetInstanceID() == s_Crowd->asset)
    {
        settings->SetNavMesh(nullptr);
        settings->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (NavMesh* asset = StageObject<NavMesh>(s_Crowd->asset))
        Object::DestroySingleObject(asset);
    delete s_Crowd;
    s_Crowd = nullptr;
}

std::string DescribeStageCrowd()
{
    if (s_Crowd == nullptr)
        return std::string();
    int arrived = 0;
    float last = 0.0f;
    for (int k = 0; k < kExtras; ++k)
        if (s_Crowd->arrivedAt[k] >= 0.0f)
        {
            ++arrived;
            last = std::max(last, s_Crowd->arrivedAt[k]);
        }
    const NavMeshManager* manager = GetNavMeshManager();
    const int tiles = manager != nullptr ? manager->GetStats().tilesRecarved : 0;
    const std::string recarved = FormatString("; %d %s re-carved", tiles, tiles == 1 ? "tile" : "tiles");
    if (arrived == kExtras)
        return FormatString("crowd: %d agents, all arrived, the last at %.2f s", kExtras, last) + recarved;
    if (arrived == 0)
        return FormatString("crowd: %d agents, not all arrived (none yet)", kExtras) + recarved;
    return FormatString("crowd: %d agents, not all arrived (%d, the last at %.2f s)", kExtras, arrived, last) + recarved;
}
