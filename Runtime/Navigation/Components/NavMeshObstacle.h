#pragma once
// NavMeshObstacle (class id 208, a Behaviour): a moving upright cylinder that agents avoid as a
// crowd obstacle, or (m_Carve) a box that the carving manager cuts out of the mesh. A carving
// obstacle reports when it moved, turned or grew beyond m_MoveThreshold since its last carve.
//
// Stored form after the Behaviour part: m_Radius, m_Height, m_MoveThreshold, m_Carve (byte).
//
// Main thread only.

#include <cstdint>

#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class NavMeshObstacle : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour)

    static constexpr int kMoved = 1, kRotated = 2, kScaled = 4, kForced = 8;

    NavMeshObstacle(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFittedToObject();
    uint32_t GetSupportedMessages() override { return 32; }
    static void InitializeClass();

    void SetRadius(float r);
    void SetHeight(float h);
    void SetCarving(bool carve) { m_Carve = carve; }
    bool GetCarving() const { return m_Carve; }
    void AddToCrowd();
    void RemoveFromCrowd();
    void UpdateCarveState();
    void Reseat();
    bool NeedsRecarve();
    void TakeCarveShape(Matrix4x4f& matrix, Vector3f& extents);
    // Horizontal (radius) and vertical (height) extents under the lossy scale.
    Vector3f GetScaledExtents();
    void GetCarveShape(Matrix4x4f& matrix, Vector3f& extents);

    void OnTransformChanged(int flags);
    void OnVelocityChanged(const Vector3f& velocity);

    int& ManagerIndex() { return m_ManagerIndex; }
    int& CarveIndex() { return m_CarveIndex; }
    int GetCrowdObstacle() const { return m_CrowdObstacle; }
    int GetDirtyBits() const { return m_Dirty; }

    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    float m_MoveThreshold = 0.0f;
    bool m_Carve = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int m_ManagerIndex = -1;
    int m_CrowdObstacle = -1;
    int m_CarveIndex = -1;
    int m_Dirty = kForced;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_LastRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_LastScale{1.0f, 1.0f, 1.0f};
    float m_LastExtentsSq = 0.0f;
};
