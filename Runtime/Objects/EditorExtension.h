#pragma once
// EditorExtension (class id 18): the common base of game objects, components and named assets.
// It adds nothing to the object root; its registration stub makes the root class known too.

#include "Runtime/Objects/BaseObject.h"

class EditorExtension : public Object
{
public:
    // RegisterClass registers Object first when it has no record yet, then this class.
    // RegisterClassID, the registration stub: enters RegisterClass as class 18's register callback.
    DECLARE_OBJECT_CLASS(EditorExtension, Object)

    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    // No fields of its own.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
    }
};
