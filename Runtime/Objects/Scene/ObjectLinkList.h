#pragma once
// Object link lists: how an asset keeps track of the objects that use it, so that it can tell them
// when it changes or goes away, and so that either side can drop the link in constant time,
// whichever goes first.
//
// An ObjectLinkList (embedded in the used object) holds entries; each entry names its other side,
// which is either an ObjectLinkNode (embedded in a user: one node links into one list) or another
// ObjectLinkList (a mutual link: both lists hold an entry naming the other's entry index). Every
// entry knows where its counterpart keeps the back link, so a removal moves the last entry into
// the hole and fixes that one back link: O(1), and all indices stay correct.
//
// Both sides unlink in their destructors, so an owner only has to embed them.
//
// An ObjectUserList is the other form, for users that are not objects (the one-frame renderers of a
// mesh or sprite): a ring of ObjectUserListNode that the users own, told through the ObjectUser
// interface in list order (NotifyObjectUsers) rather than by message, last entry first.
//
// Main thread only; nothing here locks.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

class Object;
class ObjectLinkList;
struct MessageIdentifier;

class ObjectLinkNode
{
public:
    explicit ObjectLinkNode(Object* owner) : m_Owner(owner) {}
    ~ObjectLinkNode() { Clear(); }
    ObjectLinkNode(const ObjectLinkNode&) = delete;
    ObjectLinkNode& operator=(const ObjectLinkNode&) = delete;

    // Unlinks from any current list, then appends itself to the list.
    void LinkTo(ObjectLinkList& list);
    // Takes the node's entry off its list; nothing when not linked.
    void Clear();

    bool IsLinked() const { return m_List != nullptr; }
    ObjectLinkList* GetList() const { return m_List; }
    // The index of the node's entry in its list, -1 when not linked.
    int GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }

private:
    friend class ObjectLinkList;

    Object* m_Owner;
    ObjectLinkList* m_List = nullptr;
    int m_Index = -1;
};

class ObjectLinkList
{
public:
    // One link. m_OtherIndex is -1 when the other side is a node; else the other side is a list
    // and m_OtherIndex is the index of the matching entry in it.
    struct Entry
    {
        void* m_Other;
        int32_t m_OtherIndex;
        // The walk that last delivered a message to this entry (see SendBuiltinMessageToAll).
        // Fills what would be padding on 64-bit builds, so an entry stays 16 bytes.
        uint32_t m_DeliveredWalk;

        bool IsNode() const { return m_OtherIndex < 0; }
        ObjectLinkNode* Node() const { return static_cast<ObjectLinkNode*>(m_Other); }
        ObjectLinkList* List() const { return static_cast<ObjectLinkList*>(m_Other); }
    };

    explicit ObjectLinkList(Object* owner, MemoryLabel label = kMemDynamicArray) : m_Owner(owner), m_Label(label) {}
    ~ObjectLinkList() { Clear(); }
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;

    // Links two lists to each other: each gets an entry naming the other's new entry.
    static void LinkMutual(ObjectLinkList& a, ObjectLinkList& b);

    // Unlinks every entry in order (nodes are left unlinked, mutually linked lists lose their
    // entry), then frees the storage when it is the list's own and empties the list.
    void Clear();
    // Room for at least n entries.
    void Reserve(size_t n);

    // Sends the message with empty data to the owner of every other side, last entry first.
    // Receivers may link or unlink anything during the walk: the position is clamped to the
    // current count after each send, and an entry that already received the message in this walk
    // (moved down into a hole left by a removal) is not sent it again. Entries appended during the
    // walk may or may not receive it. A receiver must not destroy the list itself (or its owner)
    // during the walk.
    void SendBuiltinMessageToAll(const MessageIdentifier& message);

    // Lets the list use storage it does not own (for example a small buffer inside the owner),
    // for a list that is empty and has no storage of its own yet; returns false otherwise. The
    // first growth past the capacity copies the entries into storage of the list's own label.
    bool UseExternalStorage(Entry* storage, size_t capacity);

    size_t GetCount() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    bool OwnsStorage() const { return m_OwnsStorage; }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }
    Object* GetOwner() const { return m_Owner; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    friend class ObjectLinkNode;

    void Append(void* other, int32_t otherIndex);
    // Removes entry i: the last entry moves into the hole and its other side learns the new index.
    void RemoveAt(size_t index);
    void Grow(size_t capacity);
    void FreeStorage();

    Object* m_Owner;
    Entry* m_Entries = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    MemoryLabel m_Label;
    bool m_OwnsStorage = true;
    uint32_t m_WalkCounter = 0;
};

// The objects that use an asset (mesh, sprite), told when it changes or goes away.
class ObjectUser
{
public:
    virtual ~ObjectUser() = default;
    virtual void OnUsedObjectDeleted() = 0;
    virtual void OnUsedObjectChanged() = 0;
};
// One user's place in an asset's list; the user owns it. A node leaves the list it is in when it
// is destroyed.
struct ObjectUserListNode
{
    ObjectUserListNode() = default;
    explicit ObjectUserListNode(ObjectUser* owner) : user(owner) {}
    ~ObjectUserListNode() { Unlink(); }
    ObjectUserListNode(const ObjectUserListNode&) = delete;
    ObjectUserListNode& operator=(const ObjectUserListNode&) = delete;
    bool IsLinked() const { return next != this; }
    void Unlink();

    ObjectUserListNode* previous = this;
    ObjectUserListNode* next = this;
    ObjectUser* user = nullptr;
};
// A ring with a sentinel; the nodes are the users'. Destroying the list unlinks every node.
class ObjectUserList
{
public:
    ObjectUserList() = default;
    ~ObjectUserList();
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;
    // At the end (a node in another list leaves that one first).
    void Add(ObjectUserListNode& node);
    static void Remove(ObjectUserListNode& node) { node.Unlink(); }
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    int GetCount() const;
    ObjectUserListNode& Sentinel() { return m_Sentinel; }

private:
    ObjectUserListNode m_Sentinel;
};
enum ObjectUserEvent : int
{
    kObjectUserDeleted = 0,
    kObjectUserChanged = 1,
};
// Event 1 calls each user's changed notification, 0 its deleted one, in list order; any other
// event calls nobody. A user may leave the list (or be destroyed) from its notification.
void NotifyObjectUsers(ObjectUserList& users, int event);
