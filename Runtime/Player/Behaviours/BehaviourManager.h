#pragma once
// The behaviour managers: ordered lists of behaviours that the player loop walks once per pass,
// calling one virtual update operation on each member.
//
//   BehaviourManager       Behaviour::Update       (GetBehaviourManager)
//   FixedBehaviourManager  Behaviour::FixedUpdate  (GetFixedBehaviourManager, every fixed step)
//   LateBehaviourManager   Behaviour::LateUpdate   (GetLateBehaviourManager)
//   UpdateManager          Behaviour::Update       (GetUpdateManager, after native messages)
//
// Members are kept by an integer key, the execution order: a pass runs the keys in ascending order
// and, within one key, the members in the order they joined. Each key holds its members in join
// order as a dense array of owners and a parallel one of nodes (a member's slot is its index in
// both); a pass walks the owners that were there when it began, so the walk reads one pointer per
// member and calls, and touches neither the nodes nor any other member. Members may join and leave
// while a pass runs:
//   - a member that leaves before its turn is skipped (its slot becomes an empty tombstone);
//   - a member that leaves during its own call leaves a tombstone as well;
//   - a member that joins during a pass waits until the next pass of that manager (even when its
//     key is still ahead in this pass): it is appended behind the slots the pass walks.
// After the outermost pass, the arrays that hold tombstones are compacted in place (join order
// kept), which rewrites the slot index of the nodes that moved.
//
// A behaviour embeds one BehaviourListNode per manager or list it can join; the node leaves
// whatever holds it when destroyed, so a manager never holds the address of a freed behaviour.
// Destroying a manager detaches every node still in it.
//
// The four managers exist from the init callback of class Behaviour (engine start) to its cleanup
// callback (engine teardown): CreateBehaviourManagers / DestroyBehaviourManagers.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class Behaviour;
class BaseBehaviourManager;

struct BehaviourSlots;

// A behaviour's membership in one manager (a slot of a key's array) or in one BehaviourList (the
// immediate-mode GUI and render lists, linked). A node is in at most one of them; both links and
// the slot pointer are null while it is in none. The owner is the behaviour whose operation the
// manager calls.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner = nullptr) : m_Owner(owner) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr || m_Slots != nullptr; }
    Behaviour* GetOwner() const { return m_Owner; }
    // Also the owner a manager calls when the node is in one.
    void SetOwner(Behaviour* owner);
    // Leaves whatever list or manager holds it; nothing when it is in none.
    void RemoveFromList();

private:
    friend class BehaviourList;
    friend class BaseBehaviourManager;
    friend struct BehaviourSlots;
    BehaviourListNode* m_Prev = nullptr;
    BehaviourListNode* m_Next = nullptr;
    Behaviour* m_Owner = nullptr;
    // The key's array that holds the node, and its slot there.
    BehaviourSlots* m_Slots = nullptr;
    uint32_t m_SlotIndex = 0;
};

// A circular doubly linked list of nodes whose head is itself a node without owner.
class BehaviourList
{
public:
    BehaviourList();
    // Unlinks every node still listed (their links become null).
    ~BehaviourList();
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    BehaviourListNode* Front() const { return IsEmpty() ? nullptr : m_Head.m_Next; }
    // Appends the node, unlinking it first when it is in a list.
    void PushBack(BehaviourListNode& node);
    // Moves all nodes of other to the end of this list in their order; other becomes empty.
    void SpliceBack(BehaviourList& other);
    // Unlinks every node.
    void Clear();
    int CountSlow() const;

    // Iteration for reading only (no change of the list while iterating).
    template <class Function>
    void ForEach(Function&& function) const
    {
        for (BehaviourListNode* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            function(*node);
    }

private:
    BehaviourListNode m_Head;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Detaches every node of every key and frees the arrays.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass over the members (see the top of this file).
    virtual void Update() = 0;

    // Appends the node to the key's array (creating the key when new), behind the slots a running
    // pass walks; a node that is in a list or manager leaves it first.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Takes the node out of whatever holds it; the manager itself is not consulted.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

    // Members over every key (for reports and tests).
    int GetMemberCount() const;
    bool IsEmpty() const { return GetMemberCount() == 0; }

protected:
    // The pass: walks every key in ascending order and calls call(owner) on each member that was
    // in the key when the pass began and is still there at its turn.
    template <class CallOperation>
    void CommonUpdate(CallOperation call);

private:
    // The key's slots, found or made.
    BehaviourSlots& SlotsOf(int32_t executionOrder);
    // Where the first key above executionOrder is (the end when none is).
    size_t FirstKeyAbove(int32_t executionOrder) const;
    // Removes the tombstones of every key (outside passes only).
    void Compact();

    // Sorted by execution order; a key keeps its array until the manager dies, so nodes may point
    // at it.
    std::vector<BehaviourSlots*> m_Keys;
    int m_PassDepth = 0;
};

class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override; // Behaviour::Update on each member
};

class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override; // Behaviour::FixedUpdate on each member
};

class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override; // Behaviour::LateUpdate on each member
};

class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override; // Behaviour::Update on each member
};

// Creates the four managers (nothing when they exist) / deletes them, unlinking their members.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

// The managers. Asked for before CreateBehaviourManagers, these report the error and create the
// four then (never a null reference); the Ptr forms answer null instead, for callers that may run
// before the classes are initialised and skip the pass then.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
BehaviourManager* GetBehaviourManagerPtr();
FixedBehaviourManager* GetFixedBehaviourManagerPtr();
LateBehaviourManager* GetLateBehaviourManagerPtr();
UpdateManager* GetUpdateManagerPtr();
