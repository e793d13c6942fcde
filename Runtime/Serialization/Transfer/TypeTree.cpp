/*
 * Copies, compares and searches layout trees, and reads zero-terminated strings from a byte
 * buffer. Nodes hold their children by value in a list, and each child points back at its parent
 * with a raw pointer, so both copy operations finish by redirecting those pointers. Copying and
 * comparing recurse through the children, while the path search descends one level per name.
 */
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

// Unlike assignment, this also takes over the father, byte offset and direct data. The copy
// therefore names other's father without being in that father's list.
TypeTree::TypeTree(const TypeTree& other)
    : m_Children(other.m_Children)
    , m_Father(other.m_Father)
    , m_TypeName(other.m_TypeName)
    , m_FieldName(other.m_FieldName)
    , m_ByteSize(other.m_ByteSize)
    , m_Index(other.m_Index)
    , m_IsArray(other.m_IsArray)
    , m_Version(other.m_Version)
    , m_MetaFlags(other.m_MetaFlags)
    , m_ByteOffset(other.m_ByteOffset)
    , m_DirectData(other.m_DirectData)
{
    // The list copied each child in place (each fixed its own children the same way); only the
    // first level still points at other.
    for (TypeTree& child : m_Children)
        child.m_Father = this;
}

namespace
{
// Climbs the father links, so it is only as right as those links are. A node counts as its own
// descendant.
bool IsSelfOrDescendant(const TypeTree* node, const TypeTree* ancestor)
{
    for (; node != nullptr; node = node->m_Father)
    {
        if (node == ancestor)
            return true;
    }
    return false;
}
} // namespace

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (&other == this)
        return *this;

    // Assigning a node from one of its own descendants would erase the source while copying it;
    // copy it out first.
    if (IsSelfOrDescendant(&other, this))
    {
        TypeTree detached(other);
        // The copy still names other's father, which lies inside this tree.
        detached.m_Father = nullptr;
        // With its father null, detached is not found below this node, so the nested assignment
        // skips this branch instead of recursing without end.
        return *this = detached;
    }

    // With three children here and two in other, two are assigned in place and the third is
    // erased; the other way round, the third is appended. Children assigned in place keep their
    // addresses.
    auto mine = m_Children.begin();
    auto theirs = other.m_Children.begin();
    for (; mine != m_Children.end() && theirs != other.m_Children.end(); ++mine, ++theirs)
        *mine = *theirs;
    m_Children.erase(mine, m_Children.end());
    for (; theirs != other.m_Children.end(); ++theirs)
        m_Children.push_back(*theirs);
    // Appended copies arrive with other as their father.
    for (TypeTree& child : m_Children)
        child.m_Father = this;

    m_TypeName = other.m_TypeName;
    m_FieldName = other.m_FieldName;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlags = other.m_MetaFlags;
    return *this;
}

bool IsEqual(const TypeTree& a, const TypeTree& b)
{
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version)
        return false;
    // Only this bit is compared, as it shifts where the following field starts in the stream.
    if ((a.m_MetaFlags & kMetaAlignAfter) != (b.m_MetaFlags & kMetaAlignAfter))
        return false;
    // std::basic_string equality compares the lengths before the bytes.
    if (a.m_FieldName != b.m_FieldName || a.m_TypeName != b.m_TypeName)
        return false;
    // Equal counts let the loop below test just the left iterator.
    if (a.m_Children.size() != b.m_Children.size())
        return false;

    auto left = a.m_Children.begin();
    auto right = b.m_Children.begin();
    for (; left != a.m_Children.end(); ++left, ++right)
    {
        if (!IsEqual(*left, *right))
            return false;
    }
    return true;
}

const TypeTree* FindTypeTreeByPath(const TypeTree& tree, const char* path)
{
    if (path == nullptr)
    {
        ORVEL_ERROR("FindTypeTreeByPath: the path is null.");
        return nullptr;
    }

    // For "a.b" the first round picks child "a" and the second picks "b" under it. The starting
    // tree's own name is not matched.
    const TypeTree* node = &tree;
    const char* name = path;
    for (;;)
    {
        const char* dot = std::strchr(name, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);

        const TypeTree* found = nullptr;
        for (const TypeTree& child : node->m_Children)
        {
            // Comparing lengths first keeps memcmp inside both strings and stops "m_Pos" from
            // matching "m_Position".
            if (child.m_FieldName.size() == length && std::memcmp(child.m_FieldName.data(), name, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        node = found;

        if (dot == nullptr)
            return node;
        // After a trailing dot this points at the terminator, so the next name is empty.
        name = dot + 1;
    }
}

bool ReadCString(std::string& destination, const uint8_t*& cursor, const uint8_t* end)
{
    // A cursor equal to end is accepted: it gives an empty string and stays where it is.
    if (cursor == nullptr || end == nullptr || cursor > end)
    {
        ORVEL_ERROR("ReadCString: the cursor lies outside the buffer.");
        destination.clear();
        return true;
    }

    // From the bytes 'a', 'b', 0, 'c' the destination gets "ab" and the cursor ends on 'c'.
    const uint8_t* terminator = static_cast<const uint8_t*>(std::memchr(cursor, 0, static_cast<size_t>(end - cursor)));
    const uint8_t* stop = terminator != nullptr ? terminator : end;
    destination.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(stop - cursor));
    cursor = terminator != nullptr ? terminator + 1 : end;
    return true;
}
