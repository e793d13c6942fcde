#pragma once
// Conversions between the engine's maths types and the physics kit's plain records.

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"

inline PhysicsVec3 ToKitVec(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Vector3f FromKitVec(const PhysicsVec3& v) { return {v.x, v.y, v.z}; }
inline PhysicsQuat ToKitQuat(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternionf FromKitQuat(const PhysicsQuat& q) { return {q.x, q.y, q.z, q.w}; }
inline PhysicsPose ToKitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return {ToKitVec(position), ToKitQuat(rotation)};
}
