#pragma once
// Collider2D (class id 53, base Behaviour): a collider of 2D physics, without a shape.
//
// There is no 2D physics kit in this build, so the collider owns no kit shape and takes part in
// no query; what it answers is the body it belongs to.
//
// Stored form: the Behaviour part alone.
//
// Main thread only.

#include "Runtime/Player/Behaviours/Behaviour.h"

class Rigidbody2D;

class Collider2D : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Collider2D, Behaviour)

    Collider2D(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()

    // No 2D physics scene to join or leave.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The Rigidbody2D of the collider's game object, else of its nearest ancestor that has one;
    // null when none.
    Rigidbody2D* GetAttachedRigidbody() const;
};
