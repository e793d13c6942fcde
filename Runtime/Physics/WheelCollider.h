#pragma once
// WheelCollider (class id 146, base Collider): a vehicle wheel on a Rigidbody. Its kit shape is
// a wheel (Platform/Physics): a ray from the wheel's centre down the object's local -Y axis,
// radius plus suspension travel long, whose contact pushes the body up with the suspension spring
// and damper and gives tire forces from the slip through the forward and sideways friction
// curves. No material (SupportsMaterial is false), never a trigger; the motor torque, brake torque
// and steer angle stay 0. A wheel without a body on its object or a parent logs "WheelCollider
// requires an attached Rigidbody to function." at each creation and has no shape.
//
// Stored form (version 1): the Component part, "m_Center" (Vector3f), "m_Radius",
// "m_SuspensionDistance" (float), "m_SuspensionSpring" (JointSpring), "m_Mass" (float),
// "m_ForwardFriction", "m_SidewaysFriction" (WheelFrictionCurve), "m_Enabled" (bool), aligned.
// Radius and suspension travel scale with |lossy scale y| (at least 0.00001); the kit's inverse
// wheel mass is 1 / max(0.00001, m_Mass).
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joints.h"

struct WheelFrictionCurve
{
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    static constexpr bool kMightContainPPtr = false;
    float extremumSlip = 1, extremumValue = 20000, asymptoteSlip = 2, asymptoteValue = 10000, stiffnessFactor = 1;
    template <class T>
    void Transfer(T& transfer);
};

class WheelCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(WheelCollider, Collider)

    WheelCollider(MemoryLabel label, ObjectCreationMode mode);
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void ResetFittedToObject() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    bool SupportsMaterial() const override { return false; }

    void Create(const Rigidbody* excluded) override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;

    void SetCenter(const Vector3f& center);
    void SetRadius(float radius);
    void SetSuspensionDistance(float distance);
    void SetSuspensionSpring(const JointSpring& spring);
    void SetForwardFriction(const WheelFrictionCurve& curve);
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    void SetMass(float mass);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    float GetMass() const { return m_Mass; }
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    // Writes the wheel's fields into the kit shape and wakes its body.
    void ApplyWheel();

    Vector3f m_Center = Vector3f::zero();
    float m_Radius = 1;
    float m_SuspensionDistance = 0.1f;
    JointSpring m_SuspensionSpring{1, 0, 0};
    float m_Mass = 1;
    WheelFrictionCurve m_ForwardFriction{1, 0.02f, 2, 0.01f, 1000000};
    WheelFrictionCurve m_SidewaysFriction{1, 0.02f, 2, 0.01f, 1000000};
};
