#pragma once
// NavMeshAgent (class id 195, a Behaviour): lets its game object walk on the loaded navigation
// mesh. While enabled and while a mesh is loaded it owns one crowd member placed at its feet
// (the local point (0, -m_BaseOffset, 0)); SetDestination asks the crowd for a path, and after
// each crowd step the manager updates its state (remaining distance, arrival, re-planning) and
// writes the member's position and a heading turned towards its velocity back to the transform.
//
// Stored form after the Behaviour part: m_Radius, m_Speed, m_Acceleration, avoidancePriority,
// m_AngularSpeed, m_StoppingDistance, m_AutoTraverseOffMeshLink, m_AutoBraking, m_AutoRepath
// (bytes), align, m_Height, m_BaseOffset, m_WalkableMask, m_ObstacleAvoidanceType.
//
// m_ObstacleAvoidanceType selects one of the crowd's 5 avoidance presets, so CheckConsistency
// holds it to 0-4 (a stored 7 would index past them).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Navigation/Core/NavCrowd.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class NavMeshAgent : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour)

    NavMeshAgent(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFittedToObject();
    static void InitializeClass();

    bool SetDestination(const Vector3f& point);
    float GetRemainingDistance();
    void CreateOnCrowd();
    void RemoveFromCrowd();
    void OnNavMeshChanged();
    void Replace();
    void UpdateState();
    void WriteBackTransform(float dt);
    void UpdateParams();
    void OnTransformChanged(int flags);

    void SetBaseOffset(float value);
    dtPolyHandle GetTraversedLinkHandle() const;
    void SetTraversedLinkHandle(dtPolyHandle handle);

    bool HasPath() const;
    bool IsOnOffMeshLink() const;
    bool IsPathValid() const;
    bool IsPathPartial() const;
    bool IsPathStale() const;

    int GetMemberHandle() const { return m_Member; }
    int& ManagerIndex() { return m_ManagerIndex; }
    bool HasArrived() const { return m_Arrived; }
    // A path that reaches (or has reached) its end and is not waiting on a re-plan: the arrival
    // test's condition besides the remaining distance.
    bool HasLivePath() const;
    const Vector3f& GetDestination() const { return m_Destination; }
    float GetHeading() const { return m_Heading; }
    void SetHeading(float heading) { m_Heading = heading; }
    dtCrowdMemberParams BuildParams();

    float m_Radius = 0.5f;
    float m_Speed = 3.5f;
    float m_Acceleration = 8.0f;
    int m_AvoidancePriority = 50;
    float m_AngularSpeed = 120.0f;
    float m_StoppingDistance = 0.0f;
    bool m_AutoTraverseOffMeshLink = true;
    bool m_AutoBraking = true;
    bool m_AutoRepath = true;
    float m_Height = 2.0f;
    float m_BaseOffset = 0.0f;
    uint32_t m_WalkableMask = 0xFFFFFFFFu;
    int m_ObstacleAvoidanceType = 4;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    const dtCrowdMember* Member() const;
    Vector3f FeetPoint();

    int m_Member = -1;
    int m_ManagerIndex = -1;
    dtPolyHandle m_TargetPoly = dtPolyHandle(-1);
    Vector3f m_RequestedDestination;
    Vector3f m_Destination;
    float m_Heading;
    bool m_Arrived = false;
    bool m_HasDestination = false;
};
