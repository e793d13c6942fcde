#pragma once
// Describing a whole object's stored layout: the type tree its class's field transfer produces,
// rooted at "Base" with the class name as type name. Fields that lie inside the object get their
// byte offsets, measured against the size registered for the object's class.
#include <cstdint>

class Object;
class TypeTree;

// Resets tree to a default node, then fills it by running the object's type-tree slot with the
// given transfer flags (kTransferSkipUnindexed leaves unindexed fields without an index).
void BuildTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags);
