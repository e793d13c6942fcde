#pragma once
// EditorExtension (class id 18): the common base of game objects, components and named assets.
// It adds nothing to the object root; its registration stub makes the root class known too.

#include "Runtime/Objects/BaseObject.h"

class EditorExtension : public Object
{
public:
    static constexpr int kClassID = 18;
    static constexpr const char* kClassName = "EditorExtension";

    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }

    // No fields of its own.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
    }

    // Registers Object first when it has no record yet, then this class.
    static void RegisterClass();
    // The registration stub: enters RegisterClass as class 18's register callback.
    static void RegisterClassID();
};
