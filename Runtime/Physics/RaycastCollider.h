#pragma once
// RaycastCollider (class id 140, base Collider): a collider shaped like a ray, a kit capsule of
// almost no thickness (radius 0.00001; 0.05 for a trigger, taken at creation) that runs from
// m_Center down the game object's local -Y axis for m_Length. It never adds to a body's mass.
//
// Stored form: the Collider part, aligned, "m_Center" (Vector3f), "m_Length" (float; Reset 1).
// The kit length is |m_Length * lossy scale y|, at least 0.00001. ResetFittedToObject takes
// half the height of the mesh's local bounds as the length and their centre as the centre.
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Physics/Collider.h"

class RaycastCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(RaycastCollider, Collider)

    RaycastCollider(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void ResetFittedToObject() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    void Create(const Rigidbody* excluded) override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;

    float GetLength() const { return m_Length; }
    void SetLength(float length);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetGlobalLength() const;

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    Vector3f m_Center = Vector3f::zero();
    float m_Length = 1.0f;
};
