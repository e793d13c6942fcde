#include "Runtime/Serialization/StoredLayoutRead.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// Far deeper than any class nests its fields; a stored tree deeper than this is refused.
constexpr int kMaxLayoutDepth = 64;

// A read position in one stream; positions count from the stream's start, where alignment counts.
struct StoredStreamCursor
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    bool Read32(int32_t& value)
    {
        if (position > size || size - position < 4)
            return false;
        std::memcpy(&value, data + position, 4);
        position += 4;
        return true;
    }
    bool Skip(uint64_t bytes)
    {
        if (position > size || bytes > size - position)
            return false;
        position += static_cast<size_t>(bytes);
        return true;
    }
    // A writer pads after an aligned field, so the padding is there; at the very end of the stream
    // it may have been cut, which loses nothing.
    void Align() { position = std::min(size, (position + 3) & ~size_t(3)); }
};

bool IsLayoutLeaf(const TypeTree& node) { return node.m_Children.empty(); }

// The element node of an array ("size" first, then "data").
const TypeTree* LayoutArrayElement(const TypeTree& node)
{
    if (node.m_Children.size() < 2)
        return nullptr;
    return &*std::next(node.m_Children.begin());
}

// A plain value of a fixed size whose element can be stepped over by arithmetic.
bool IsFixedLayoutLeaf(const TypeTree& node) { return IsLayoutLeaf(node) && node.m_ByteSize >= 0; }

// Steps over the node's bytes, its trailing alignment included. False when the stream does not hold
// what the node describes.
bool SkipStoredNode(const TypeTree& node, StoredStreamCursor& cursor, int depth)
{
    if (depth > kMaxLayoutDepth)
        return false;
    if (node.m_IsArray != 0)
    {
        int32_t count = 0;
        const TypeTree* element = LayoutArrayElement(node);
        if (element == nullptr || !cursor.Read32(count) || count < 0)
            return false;
        if (IsFixedLayoutLeaf(*element))
        {
            if (!cursor.Skip(uint64_t(count) * uint64_t(element->m_ByteSize)))
                return false;
        }
        else
        {
            // Every element that is no fixed value holds at least a count of its own or a value: a
            // count beyond the bytes left cannot be true.
            if (static_cast<size_t>(count) > cursor.size - cursor.position)
                return false;
            for (int32_t i = 0; i < count; ++i)
                if (!SkipStoredNode(*element, cursor, depth + 1))
                    return false;
        }
    }
    else if (IsLayoutLeaf(node))
    {
        if (node.m_ByteSize < 0 || !cursor.Skip(uint64_t(node.m_ByteSize)))
            return false;
    }
    else
    {
        for (const TypeTree& child : node.m_Children)
            if (!SkipStoredNode(child, cursor, depth + 1))
                return false;
    }
    if ((node.m_MetaFlags & kMetaAlignAfter) != 0)
        cursor.Align();
    return true;
}

// The start of every child's bytes, stepping from the record's start.
bool LayoutChildPositions(const TypeTree& record, StoredStreamCursor cursor, std::vector<size_t>& outPositions, int depth)
{
    outPositions.clear();
    for (const TypeTree& child : record.m_Children)
    {
        outPositions.push_back(cursor.position);
        if (!SkipStoredNode(child, cursor, depth + 1))
            return false;
    }
    return true;
}

bool SameLayoutName(const TypeTreeString& a, const TypeTreeString& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a stored node may be read as the current one: the same type, or one registered as
// readable as it, of the same shape.
bool IsReadableAs(const TypeTree& current, const TypeTree& stored)
{
    if (!SameLayoutName(current.m_TypeName, stored.m_TypeName) &&
        !IsAllowedTypeNameConversion(stored.m_TypeName.c_str(), current.m_TypeName.c_str()))
        return false;
    if ((current.m_IsArray != 0) != (stored.m_IsArray != 0) || IsLayoutLeaf(current) != IsLayoutLeaf(stored))
        return false;
    return !IsLayoutLeaf(current) || current.m_ByteSize == stored.m_ByteSize;
}

// The stored child that holds the current field: the one of its name, else one of its registered
// old names. -1 when there is none.
int FindStoredLayoutField(const TypeTree& storedRecord, const TypeTree& currentField, const char* ownerClass)
{
    int index = 0;
    for (const TypeTree& child : storedRecord.m_Children)
    {
        if (SameLayoutName(child.m_FieldName, currentField.m_FieldName))
            return index;
        ++index;
    }
    const NameConversionOldNames* oldNames = GetFieldNameConversions(ownerClass, currentField.m_FieldName.c_str());
    if (oldNames == nullptr)
        return -1;
    index = 0;
    for (const TypeTree& child : storedRecord.m_Children)
    {
        if (oldNames->count(std::string_view(child.m_FieldName.data(), child.m_FieldName.size())) != 0)
            return index;
        ++index;
    }
    return -1;
}

void AppendLayoutPadding(dynamic_array<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void AppendLayoutBytes(dynamic_array<uint8_t>& out, const uint8_t* bytes, size_t count)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + count);
    if (count != 0)
        std::memcpy(out.data() + at, bytes, count);
}

// Writes the current node's bytes into out from a source node readable as it (the stored field,
// or the current field itself in the current state's stream). defaults, when given, is the
// current node's place in the current state's stream, from which fields the source lacks are
// taken; without it (inside an array's elements) a missing field fails the node, and the caller
// falls back to the current state for the whole field.
bool EmitInCurrentLayout(const TypeTree& current, const TypeTree& source, StoredStreamCursor from, const StoredStreamCursor* defaults,
          dynamic_array<uint8_t>& out, int depth)
{
    if (depth > kMaxLayoutDepth)
        return false;
    if (current.m_IsArray != 0)
    {
        int32_t count = 0;
        const TypeTree* currentElement = LayoutArrayElement(current);
        const TypeTree* sourceElement = LayoutArrayElement(source);
        if (currentElement == nullptr || sourceElement == nullptr || !from.Read32(count) || count < 0)
            return false;
        AppendLayoutBytes(out, reinterpret_cast<const uint8_t*>(&count), 4);
        if (IsFixedLayoutLeaf(*currentElement) && IsFixedLayoutLeaf(*sourceElement) &&
            currentElement->m_ByteSize == sourceElement->m_ByteSize)
        {
            const uint64_t bytes = uint64_t(count) * uint64_t(sourceElement->m_ByteSize);
            const size_t start = from.position;
            if (!from.Skip(bytes))
                return false;
            AppendLayoutBytes(out, from.data + start, static_cast<size_t>(bytes));
        }
        else
        {
            if (!IsReadableAs(*currentElement, *sourceElement) || static_cast<size_t>(count) > from.size - from.position)
                return false;
            for (int32_t i = 0; i < count; ++i)
            {
                if (!EmitInCurrentLayout(*currentElement, *sourceElement, from, nullptr, out, depth + 1) ||
                    !SkipStoredNode(*sourceElement, from, depth + 1))
                    return false;
            }
        }
    }
    else if (IsLayoutLeaf(current))
    {
        const size_t start = from.position;
        if (current.m_ByteSize < 0 || !from.Skip(uint64_t(current.m_ByteSize)))
            return false;
        AppendLayoutBytes(out, from.data + start, static_cast<size_t>(current.m_ByteSize));
    }
    else
    {
        std::vector<size_t> sourcePositions;
        std::vector<size_t> defaultPositions;
        if (!LayoutChildPositions(source, from, sourcePositions, depth))
            return false;
        if (defaults != nullptr && !LayoutChildPositions(current, *defaults, defaultPositions, depth))
            return false;
        const char* owner = current.m_TypeName.c_str();
        size_t index = 0;
        for (const TypeTree& field : current.m_Children)
        {
            const size_t mark = out.size();
            const int stored = FindStoredLayoutField(source, field, owner);
            bool written = false;
            if (stored >= 0)
            {
                const TypeTree& storedField = *std::next(source.m_Children.begin(), stored);
                StoredStreamCursor at = from;
                at.position = sourcePositions[static_cast<size_t>(stored)];
                StoredStreamCursor fieldDefaults;
                if (defaults != nullptr)
                {
                    fieldDefaults = *defaults;
                    fieldDefaults.position = defaultPositions[index];
                }
                written = IsReadableAs(field, storedField) &&
                          EmitInCurrentLayout(field, storedField, at, defaults != nullptr ? &fieldDefaults : nullptr, out, depth + 1);
            }
            if (!written)
            {
                out.resize_uninitialized(mark);
                if (defaults == nullptr)
                    return false;
                StoredStreamCursor fieldDefaults = *defaults;
                fieldDefaults.position = defaultPositions[index];
                if (!EmitInCurrentLayout(field, field, fieldDefaults, &fieldDefaults, out, depth + 1))
                    return false;
            }
            ++index;
        }
    }
    if ((current.m_MetaFlags & kMetaAlignAfter) != 0)
        AppendLayoutPadding(out);
    return true;
}
} // namespace

bool ReadObjectWithStoredLayout(Object& object, const TypeTree& storedTree, const dynamic_array<uint8_t>& storedBytes,
                                uint32_t transferFlags)
{
    const char* className = Object::GetClassName(&object);
    TypeTree current;
    BuildTypeTree(object, current, transferFlags);
    if (!SameLayoutName(current.m_TypeName, storedTree.m_TypeName) &&
        !IsAllowedTypeNameConversion(storedTree.m_TypeName.c_str(), current.m_TypeName.c_str()))
    {
        ORVEL_ERROR("A '%s' cannot be read from data stored as a '%s'; it keeps its state.", className,
                    storedTree.m_TypeName.c_str());
        return false;
    }
    StoredStreamCursor stored{storedBytes.data(), storedBytes.size(), 0};
    {
        StoredStreamCursor check = stored;
        if (!SkipStoredNode(storedTree, check, 0))
        {
            ORVEL_ERROR("The stored data of a '%s' does not hold what its stored layout describes (%zu bytes); it keeps its state.",
                        className, storedBytes.size());
            return false;
        }
    }

    // The object's current state in the current layout stands in for every field not stored.
    dynamic_array<uint8_t> state(kMemTempAlloc);
    WriteObjectToBuffer(object, state, transferFlags);
    const StoredStreamCursor defaults{state.data(), state.size(), 0};
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    converted.reserve(storedBytes.size() + state.size());
    if (!EmitInCurrentLayout(current, storedTree, stored, &defaults, converted, 0))
    {
        ORVEL_ERROR("The current state of a '%s' does not hold what its layout describes; it keeps its state.", className);
        return false;
    }
    ReadObjectFromBuffer(object, converted, transferFlags);
    return true;
}
