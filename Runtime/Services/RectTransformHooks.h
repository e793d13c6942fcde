#pragma once
// RectTransformHooks (setter Transform::SetRectTransformHooks): held and called by orvel_scene
// (Transform.cpp (Transform::SetParent)); docs/upcalls.md lists who fills it and when.

#include "Runtime/Core/Vector3f.h"

class Component;

// The UI layout component (class id 224) keeps a rectangle that must survive a re-parenting.
// SetParent captures it before and restores it after, through this table, which the UI subsystem
// registers. Until it does, re-parenting skips the step.
struct RectTransformHooks
{
    // Copies the rectangle into rect and the game object's current world position.
    void (*captureBeforeReparent)(Component* rectTransform, Vector3f& worldPosition, float rect[4]) = nullptr;
    // Recomputes the rectangle under the new parent from what was captured.
    void (*restoreAfterReparent)(Component* rectTransform, const Vector3f& worldPosition, const float rect[4]) = nullptr;
};
