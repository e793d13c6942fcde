#pragma once
// Class ids of the 2D physics classes that Runtime/Objects/ClassIDs.h does not list (the body,
// the collider base and the polygon classes are there). The classes declare themselves with
// DECLARE_OBJECT_CLASS, which reads k<ClassName>ClassID.

inline constexpr int kPhysics2DSettingsClassID = 19;
inline constexpr int kCircleCollider2DClassID = 58;
inline constexpr int kBoxCollider2DClassID = 61;
inline constexpr int kPhysicsMaterial2DClassID = 62;
inline constexpr int kEdgeCollider2DClassID = 68;
inline constexpr int kAnchoredJoint2DClassID = 229;
inline constexpr int kJoint2DClassID = 230;
inline constexpr int kSpringJoint2DClassID = 231;
inline constexpr int kDistanceJoint2DClassID = 232;
inline constexpr int kHingeJoint2DClassID = 233;
inline constexpr int kSliderJoint2DClassID = 234;
inline constexpr int kWheelJoint2DClassID = 235;
