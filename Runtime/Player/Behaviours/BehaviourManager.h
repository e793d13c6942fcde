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
// and, within one key, the members in the order they joined. Each key holds two lists: the active
// list that a pass walks and the pending list where members wait that joined since the last pass.
// Members may join and leave while a pass runs:
//   - a member that leaves before its turn is skipped;
//   - a member that leaves during its own call is simply unlinked;
//   - a member that joins during a pass waits until the next pass of that manager (even when its
//     key is still ahead in this pass).
//
// A behaviour embeds one BehaviourListNode per manager it can join; the node unlinks itself when
// destroyed, so a manager never holds the address of a freed behaviour. Destroying a manager
// unlinks every node still in it.
//
// The four managers exist from the init callback of class Behaviour (engine start) to its cleanup
// callback (engine teardown): CreateBehaviourManagers / DestroyBehaviourManagers.
//
// Main thread only.

#include <cstdint>
#include <map>

class Behaviour;
class BaseBehaviourManager;

// A link of a behaviour into one manager's list. prev and next are null while the node is in no
// list. The owner is the behaviour whose operation the manager calls.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner = nullptr) : m_Owner(owner) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    Behaviour* GetOwner() const { return m_Owner; }
    void SetOwner(Behaviour* owner) { m_Owner = owner; }
    // Unlinks the node from whatever list holds it; nothing when it is in none.
    void RemoveFromList();

private:
    friend class BehaviourList;
    BehaviourListNode* m_Prev = nullptr;
    BehaviourListNode* m_Next = nullptr;
    Behaviour* m_Owner = nullptr;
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
    // Unlinks every node of every list and frees the lists.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass over the members (see the top of this file).
    virtual void Update() = 0;

    // Appends the node to the pending list of the key (creating the key's lists when new); a node
    // that is linked elsewhere is unlinked first.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it; the manager itself is not consulted.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

    // Members of both lists over every key (for reports and tests).
    int GetMemberCount() const;
    bool IsEmpty() const { return GetMemberCount() == 0; }

protected:
    // The pass: integrates the pending lists, then walks every key in ascending order and calls
    // call(owner) on each member.
    template <class CallOperation>
    void CommonUpdate(CallOperation call);

private:
    struct Lists
    {
        BehaviourList active;
        BehaviourList pending;
    };
    void IntegrateLists();

    std::map<int32_t, Lists*> m_Lists;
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
