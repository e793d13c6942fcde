#pragma once
// OffMeshLink (class id 191, a Behaviour): joins two points of the navigation mesh that the
// surface does not join. With a baked connection (m_DtPolyRef) and fixed ends it only switches
// that stored connection, prices it and stamps it with its instance id; otherwise it keeps a
// run-time link between the world positions of its two end transforms, rebuilt when the mesh
// changes or (m_AutoUpdatePositions) when an end moves by the link radius.
//
// Stored form after the Behaviour part (version 2): m_NavMeshLayer, m_Start, m_End, m_DtPolyRef,
// m_CostOverride, align, m_BiDirectional, m_Activated, m_AutoUpdatePositions.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Navigation/Core/NavTypes.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class Transform;

class OffMeshLink : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour)

    OffMeshLink(MemoryLabel label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override {}

    void Rebuild();
    void CreateRuntimeLink();
    void RemoveRuntimeLink(bool unregister);
    bool EndpointsMoved();
    void FrameUpdate();
    void ForgetRuntimeLink() { m_RuntimeLink = 0; }
    void MarkForRebuild()
    {
        m_RuntimeLink = 0;
        m_NeedsUpdate = true;
    }

    dtPolyHandle GetRuntimeLink() const { return m_RuntimeLink; }
    bool NeedsUpdate() const { return m_NeedsUpdate; }
    int& ManagerIndex() { return m_ManagerIndex; }

    uint32_t m_NavMeshLayer = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    uint32_t m_DtPolyRef = 0;
    float m_CostOverride = -1.0f;
    bool m_BiDirectional = true;
    bool m_Activated = true;
    bool m_AutoUpdatePositions = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    dtPolyHandle m_RuntimeLink = 0;
    bool m_NeedsUpdate = false;
    int m_ManagerIndex = -1;
};
