#include "Runtime/Objects/Scene/ObjectLinkList.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

// --- ObjectLinkNode ---

void ObjectLinkNode::LinkTo(ObjectLinkList& list)
{
    Clear();
    m_List = &list;
    m_Index = static_cast<int>(list.m_Size);
    list.Append(this, -1);
}

void ObjectLinkNode::Clear()
{
    if (m_List == nullptr)
        return;
    // RemoveAt rewrites the index of whatever entry moves into the hole, never this node's own.
    ObjectLinkList* list = m_List;
    const int index = m_Index;
    m_List = nullptr;
    m_Index = -1;
    list->RemoveAt(static_cast<size_t>(index));
}

// --- ObjectLinkList ---

void ObjectLinkList::LinkMutual(ObjectLinkList& a, ObjectLinkList& b)
{
    if (&a == &b)
    {
        // Both entries would live in one array and name each other's index before either exists.
        ORVEL_ERROR("ObjectLinkList::LinkMutual: a list cannot be linked to itself");
        return;
    }
    const int32_t countOfA = static_cast<int32_t>(a.m_Size);
    a.Append(&b, static_cast<int32_t>(b.m_Size));
    b.Append(&a, countOfA);
}

void ObjectLinkList::Clear()
{
    for (size_t i = 0; i < m_Size; ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.IsNode())
        {
            ObjectLinkNode* node = entry.Node();
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            // The other list's removal may move one of its entries that names this list; it then
            // rewrites that entry's back index here, which the later iterations read.
            entry.List()->RemoveAt(static_cast<size_t>(entry.m_OtherIndex));
        }
    }
    FreeStorage();
}

void ObjectLinkList::Reserve(size_t n)
{
    if (n > m_Capacity)
        Grow(n);
}

bool ObjectLinkList::UseExternalStorage(Entry* storage, size_t capacity)
{
    if (m_Size != 0 || (m_OwnsStorage && m_Entries != nullptr) || storage == nullptr)
        return false;
    m_Entries = storage;
    m_Capacity = capacity;
    m_OwnsStorage = false;
    return true;
}

void ObjectLinkList::SendBuiltinMessageToAll(const MessageIdentifier& message)
{
    // Each walk marks the entries it has delivered to. A removal moves the last entry (already
    // visited, since the walk goes from the end) into the hole; without the mark an entry moved
    // below the position by the removal of another user would receive the message twice. A
    // walk nested inside a receiver on the same list marks with its own number, so the outer walk
    // may then deliver once more to an entry that both moved and was reached by the inner walk.
    uint32_t walk = ++m_WalkCounter;
    if (walk == 0)
    {
        for (size_t i = 0; i < m_Size; ++i)
            m_Entries[i].m_DeliveredWalk = 0;
        walk = m_WalkCounter = 1;
    }

    size_t position = m_Size;
    while (position > 0)
    {
        --position;
        Entry& entry = m_Entries[position];
        if (entry.m_DeliveredWalk == walk)
            continue;
        entry.m_DeliveredWalk = walk;
        Object* receiver = entry.IsNode() ? entry.Node()->m_Owner : entry.List()->m_Owner;
        if (receiver != nullptr)
        {
            MessageData data;
            SendBuiltinMessageToObject(*receiver, message, data);
        }
        // Receivers may have unlinked themselves or others.
        if (position > m_Size)
            position = m_Size;
    }
}

void ObjectLinkList::Append(void* other, int32_t otherIndex)
{
    if (m_Size == m_Capacity)
        Grow(m_Capacity == 0 ? 1 : m_Capacity * 2);
    m_Entries[m_Size] = Entry {other, otherIndex, 0};
    ++m_Size;
}

void ObjectLinkList::RemoveAt(size_t index)
{
    const size_t last = m_Size - 1;
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.IsNode())
            moved.Node()->m_Index = static_cast<int>(index);
        else
            moved.List()->m_Entries[moved.m_OtherIndex].m_OtherIndex = static_cast<int32_t>(index);
    }
    m_Size = last;
}

void ObjectLinkList::Grow(size_t capacity)
{
    Entry* fresh = static_cast<Entry*>(
        MallocWithLabel(capacity * sizeof(Entry), static_cast<int>(alignof(Entry)), m_Label, kAllocateOptionNone, "", __LINE__));
    if (m_Size != 0)
        std::memcpy(fresh, m_Entries, m_Size * sizeof(Entry));
    if (m_OwnsStorage && m_Entries != nullptr)
        FreeWithLabel(m_Entries, m_Label);
    m_Entries = fresh;
    m_Capacity = capacity;
    m_OwnsStorage = true;
}

void ObjectLinkList::FreeStorage()
{
    if (m_OwnsStorage && m_Entries != nullptr)
        FreeWithLabel(m_Entries, m_Label);
    m_Entries = nullptr;
    m_Size = 0;
    m_Capacity = 0;
    m_OwnsStorage = true;
}

// --- Object users ----------------------------------------------------------------------------------

void ObjectUserListNode::Unlink()
{
    previous->next = next;
    next->previous = previous;
    previous = this;
    next = this;
}

ObjectUserList::~ObjectUserList()
{
    while (!IsEmpty())
        m_Sentinel.next->Unlink();
}

void ObjectUserList::Add(ObjectUserListNode& node)
{
    node.Unlink();
    node.previous = m_Sentinel.previous;
    node.next = &m_Sentinel;
    m_Sentinel.previous->next = &node;
    m_Sentinel.previous = &node;
}

int ObjectUserList::GetCount() const
{
    int count = 0;
    for (const ObjectUserListNode* node = m_Sentinel.next; node != &m_Sentinel; node = node->next)
        ++count;
    return count;
}

void NotifyObjectUsers(ObjectUserList& users, int event)
{
    if (event != kObjectUserChanged && event != kObjectUserDeleted)
        return;
    // A user may leave the list (or go away) from its notification, and a deleted notification
    // usually does: a cursor node after the current entry keeps the walk on the list.
    ObjectUserListNode cursor;
    ObjectUserListNode& sentinel = users.Sentinel();
    ObjectUserListNode* node = sentinel.next;
    while (node != &sentinel)
    {
        // The cursor goes right after node.
        cursor.previous = node;
        cursor.next = node->next;
        node->next->previous = &cursor;
        node->next = &cursor;
        if (ObjectUser* user = node->user)
        {
            if (event == kObjectUserChanged)
                user->OnUsedObjectChanged();
            else
                user->OnUsedObjectDeleted();
        }
        node = cursor.next;
        cursor.Unlink();
    }
}
