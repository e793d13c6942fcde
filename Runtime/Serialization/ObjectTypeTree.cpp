#include "Runtime/Serialization/ObjectTypeTree.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

void BuildTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags)
{
    // Assignment from a fresh node drops whatever an earlier build left in the tree.
    tree = TypeTree();

    // An unregistered class has no known size: every field then keeps byte offset -1, which is
    // the safe answer for a lookup that would otherwise poke outside the object.
    const ClassInfo* record = Object::ClassIDToClassRecord(object.GetClassID());
    const int objectSize = record != nullptr ? record->size : 0;

    TypeTreeBuildTransfer transfer(tree, transferFlags, &object, objectSize);
    object.RunTransfer(transfer);
}
