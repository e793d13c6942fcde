#pragma once
// TypeTree: the stored layout of one class (or of one script component, whose fields vary by
// instance): one node per field with its name, type name, byte size, flags and children, in the
// order the class's field transfer visits them. Trees are built at run time by running an
// object's field transfer with TypeTreeBuildTransfer; they serve to compare two layouts before
// state is copied between them, and to find a field, with its byte offset in the object, by its
// dotted path.
//
// Nodes and their strings are allocated under the TypeTree label and freed with the node that owns
// them. The children list keeps its nodes at stable addresses while a build appends to it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "Runtime/Core/LabelledAllocator.h"

using TypeTreeString = std::basic_string<char, std::char_traits<char>, LabelledAllocator<char, kMemTypeTree>>;

class TypeTree
{
public:
    using TypeTreeList = std::list<TypeTree, LabelledAllocator<TypeTree, kMemTypeTree>>;

    TypeTree() = default;
    // A deep copy of every field and of the children, whose fathers become the new node.
    TypeTree(const TypeTree& other);
    // Makes the children a deep copy of other's (existing children assigned in place, surplus ones
    // erased, missing ones appended), points every child's father at this node and copies type
    // name, field name, byte size, index, array flag, version and meta flags. This node's own
    // father, byte offset and direct data stay as they were.
    TypeTree& operator=(const TypeTree& other);

    // Frees all children recursively with their strings.
    void ClearChildren() { m_Children.clear(); }

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    TypeTreeString m_TypeName;
    TypeTreeString m_FieldName;
    // Bytes the field occupies in a stream; -1 when variable (arrays, strings, whatever holds them).
    int32_t m_ByteSize = -1;
    // Depth-first pre-order number of the node; -1 for an unindexed node.
    int32_t m_Index = -1;
    // Set on the "Array" node of every array, string and blob.
    int32_t m_IsArray = 0;
    int32_t m_Version = 1;
    uint32_t m_MetaFlags = 0;
    // Offset of the field's storage from the start of the described object, when it lies inside.
    int32_t m_ByteOffset = -1;
    // The field's storage during the build (a temporary's for array elements).
    void* m_DirectData = nullptr;
};

// Equal when byte size, field name, type name, version and the align-after bit of the meta flags
// are equal and the children are pairwise equal in order; indices, array flags, offsets, data and
// the other meta flags are not compared.
bool IsEqual(const TypeTree& a, const TypeTree& b);

// Follows a path of field names joined by "." from the tree: each name selects the first child whose
// field name equals it exactly (an empty name only a child with an empty name). Null as soon as a
// name matches no child.
const TypeTree* FindTypeTreeByPath(const TypeTree& tree, const char* path);

// Reads one zero-terminated string of a file's metadata: the bytes from the cursor up to the first
// zero byte or the end, whichever comes first, go to the destination, and the cursor moves past the
// terminator (to the end when there is none). Always succeeds.
bool ReadCString(std::string& destination, const uint8_t*& cursor, const uint8_t* end);
