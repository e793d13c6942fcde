#include "Classes/StageCrowd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Classes/Primitives/Primitives.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Navigation/Core/NavCrowd.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/ModuleCallbackTable.h"

namespace
{
// Each extra starts at one side of the floor and walks to the mirrored point on the other.
constexpr float kFloorY = -1.0f;
constexpr float kStarts[][2] = {{-2.8f, 2.0f}, {2.8f, 3.0f}, {-2.8f, 5.0f}, {2.8f, 7.8f}, {-2.8f, 8.6f}, {2.8f, 9.3f}};
constexpr int kExtras = int(sizeof(kStarts) / sizeof(kStarts[0]));
constexpr float kRadius = 0.25f;
constexpr float kHeight = 0.9f;
constexpr float kArrivedWithin = 0.15f;
// The dancer, avoided as a crowd obstacle where its transform stands.
constexpr const char* kDancerPath = "Dancer";
constexpr float kDancerRadius = 0.5f;

struct StageCrowd
{
    std::string bytes; // the tile set; the mesh reads it in place
    dtNavMesh* mesh = nullptr;
    dtCrowdSystem crowd;
    int members[kExtras] = {};
    int bodies[kExtras] = {}; // instance ids of the drawn capsules, 0 = none
    float arrivedAt[kExtras] = {};
    int dancerObstacle = -1;
    bool running = false;
};

StageCrowd* s_Crowd = nullptr;

Transform* BodyOf(int k)
{
    if (s_Crowd->bodies[k] == 0)
        return nullptr;
    GameObject* go = dynamic_cast<GameObject*>(Object::IDToPointer(s_Crowd->bodies[k]));
    return go != nullptr ? go->GetTransformPtr() : nullptr;
}

// The capsules belong to the loaded level: a level load takes them, so they are made again.
Transform* EnsureBody(int k)
{
    if (Transform* t = BodyOf(k))
        return t;
    GameObject* go = CreatePrimitive(kPrimitiveCapsule);
    if (go == nullptr)
        return nullptr;
    go->SetName(FormatString("Extra%d", k).c_str());
    s_Crowd->bodies[k] = go->GetInstanceID();
    Transform* t = go->GetTransformPtr();
    if (t != nullptr)
        t->SetLocalScale(Vector3f(2.0f * kRadius, 0.5f * kHeight, 2.0f * kRadius));
    return t;
}

void StepStageCrowd()
{
    if (s_Crowd == nullptr || !s_Crowd->running)
        return;
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (!(dt > 0.0f))
        return;
    dtCrowdSystem& crowd = s_Crowd->crowd;
    if (Transform* dancer = FindActiveGameObjectByPath(kDancerPath))
    {
        const Vector3f p = dancer->GetPosition();
        const float at[3] = {p.x, kFloorY, p.z};
        setObstaclePosition(crowd, s_Crowd->dancerObstacle, at);
    }
    updateCrowd(crowd, dt);
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    for (int k = 0; k < kExtras; ++k)
    {
        const dtCrowdMember* m = crowdMember(crowd, s_Crowd->members[k]);
        if (m == nullptr)
            continue;
        if (s_Crowd->arrivedAt[k] < 0.0f && remainingDistance(crowd, s_Crowd->members[k]) <= kArrivedWithin)
            s_Crowd->arrivedAt[k] = now;
        if (Transform* t = EnsureBody(k))
            t->SetPosition(Vector3f(m->position[0], m->position[1] + 0.5f * kHeight, m->position[2]));
    }
}
} // namespace

bool StartStageCrowd(const std::string& navMeshPath)
{
    StopStageCrowd();
    StageCrowd* c = new StageCrowd;
    if (!ReadTextFile(navMeshPath, c->bytes))
    {
        delete c;
        return false;
    }
    dtNavStatus status = 0;
    c->mesh = createNavMeshFromTileSet(reinterpret_cast<const uint8_t*>(c->bytes.data()), c->bytes.size(), &status);
    bool ok = c->mesh != nullptr && initCrowd(c->crowd, kExtras, 100) && setCrowdMesh(c->crowd, c->mesh, kRadius);
    dtCrowdMemberParams params;
    params.radius = kRadius;
    params.height = kHeight;
    params.maxSpeed = 3.5f;
    params.maxAcceleration = 8.0f;
    const dtQueryFilter filter;
    for (int k = 0; ok && k < kExtras; ++k)
    {
        const float start[3] = {kStarts[k][0], kFloorY, kStarts[k][1]}, goal[3] = {-kStarts[k][0], kFloorY, kStarts[k][1]};
        dtPolyHandle target = 0;
        float nearest[3];
        ok = addMember(c->crowd, start, params, &c->members[k]) &&
             navSucceeded(c->crowd.query->findNearestPoly(goal, c->crowd.halfExtents, filter, &target, nearest)) && target != 0 &&
             requestMove(c->crowd, c->members[k], target, nearest);
        c->arrivedAt[k] = -1.0f;
    }
    if (ok)
    {
        c->dancerObstacle = addObstacle(c->crowd);
        setObstacleShape(c->crowd, c->dancerObstacle, kDancerRadius, 2.0f);
        ok = c->dancerObstacle >= 0;
    }
    s_Crowd = c;
    if (!ok)
    {
        ORVEL_WARNING("Stage crowd: the extras could not be placed on '%s'", navMeshPath.c_str());
        StopStageCrowd();
        return false;
    }
    c->running = true;
    GetModuleCallbackTable().navigationStep = &StepStageCrowd;
    return true;
}

void StopStageCrowd()
{
    if (s_Crowd == nullptr)
        return;
    if (GetModuleCallbackTable().navigationStep == &StepStageCrowd)
        GetModuleCallbackTable().navigationStep = nullptr;
    clearCrowd(s_Crowd->crowd);
    freeNavMesh(s_Crowd->mesh);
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
    if (arrived == kExtras)
        return FormatString("crowd: %d agents, all arrived, the last at %.2f s", kExtras, last);
    if (arrived == 0)
        return FormatString("crowd: %d agents, not all arrived (none yet)", kExtras);
    return FormatString("crowd: %d agents, not all arrived (%d, the last at %.2f s)", kExtras, arrived, last);
}
