#pragma once
// Defining an engine class's field transfer once for the four passes (the class's header declares
// it with DECLARE_OBJECT_SERIALIZE, TransferDeclaration.h). In the class's .cpp, after the member
// template's definition:
//     IMPLEMENT_OBJECT_SERIALIZE(GameObject)
// defines the overrides. The write, read and remap slots run the field transfer directly
// (IMPLEMENT_OBJECT_TRANSFER_PASSES defines those three alone); the type-tree slot first opens
// the root node "Base" whose type name is the class name (the object itself is the root field, at
// offset 0), runs the field transfer inside it and closes it.

#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

// The write, read and remap slots alone, each running the field transfer: for a class whose
// type-tree slot opens its root node its own way.
#define IMPLEMENT_OBJECT_TRANSFER_PASSES(ClassName)                                                                    \
    void ClassName::RunTransfer(BinaryWriteTransfer& transfer) { Transfer(transfer); }                                 \
    void ClassName::RunTransfer(BinaryReadTransfer& transfer) { Transfer(transfer); }                                  \
    void ClassName::RunTransfer(PPtrRemapTransfer& transfer) { Transfer(transfer); }

#define IMPLEMENT_OBJECT_SERIALIZE(ClassName)                                                                          \
    IMPLEMENT_OBJECT_TRANSFER_PASSES(ClassName)                                                                        \
    void ClassName::RunTransfer(TypeTreeBuildTransfer& transfer)                                                       \
    {                                                                                                                  \
        transfer.BeginField("Base", Object::GetClassName(this), this, 0);                                              \
        Transfer(transfer);                                                                                            \
        transfer.EndField();                                                                                           \
    }
