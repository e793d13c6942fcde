#include "Runtime/Player/Behaviours/BehaviourManager.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

// ---------------------------------------------------------------------------------------------
// Nodes and lists

void BehaviourListNode::RemoveFromList()
{
    if (m_Next == nullptr)
        return;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = nullptr;
    m_Next = nullptr;
}

BehaviourList::BehaviourList()
{
    m_Head.m_Prev = &m_Head;
    m_Head.m_Next = &m_Head;
}

BehaviourList::~BehaviourList()
{
    Clear();
    // The head is no member; its own destructor must not try to unlink it.
    m_Head.m_Prev = nullptr;
    m_Head.m_Next = nullptr;
}

void BehaviourList::PushBack(BehaviourListNode& node)
{
    node.RemoveFromList();
    BehaviourListNode* last = m_Head.m_Prev;
    node.m_Prev = last;
    node.m_Next = &m_Head;
    last->m_Next = &node;
    m_Head.m_Prev = &node;
}

void BehaviourList::SpliceBack(BehaviourList& other)
{
    if (&other == this || other.IsEmpty())
        return;
    BehaviourListNode* first = other.m_Head.m_Next;
    BehaviourListNode* last = other.m_Head.m_Prev;
    BehaviourListNode* tail = m_Head.m_Prev;
    tail->m_Next = first;
    first->m_Prev = tail;
    last->m_Next = &m_Head;
    m_Head.m_Prev = last;
    other.m_Head.m_Prev = &other.m_Head;
    other.m_Head.m_Next = &other.m_Head;
}

void BehaviourList::Clear()
{
    while (!IsEmpty())
        m_Head.m_Next->RemoveFromList();
}

int BehaviourList::CountSlow() const
{
    int count = 0;
    ForEach([&count](const BehaviourListNode&) { ++count; });
    return count;
}

// ---------------------------------------------------------------------------------------------
// BaseBehaviourManager

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
        delete entry.second; // each list unlinks its nodes
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    Lists*& lists = m_Lists[executionOrder];
    if (lists == nullptr)
        lists = new Lists();
    lists->pending.PushBack(node);
}

int BaseBehaviourManager::GetMemberCount() const
{
    int count = 0;
    for (const auto& entry : m_Lists)
        count += entry.second->active.CountSlow() + entry.second->pending.CountSlow();
    return count;
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second->active.SpliceBack(entry.second->pending);
}

template <class CallOperation>
void BaseBehaviourManager::CommonUpdate(CallOperation call)
{
    IntegrateLists();
    // The map only grows (a key keeps its lists until the manager dies), so its iterators stay
    // valid while members join during the pass.
    for (auto& entry : m_Lists)
    {
        BehaviourList& active = entry.second->active;
        // The members still to run wait in a list on the stack; each one goes back to the active
        // list just before its call. A member that leaves before its turn is unlinked from the
        // waiting list and so never called; one that joins is in the pending list until the
        // next pass.
        BehaviourList waiting;
        waiting.SpliceBack(active);
        while (BehaviourListNode* node = waiting.Front())
        {
            active.PushBack(*node);
            if (Behaviour* owner = node->GetOwner())
                call(*owner);
        }
        // The waiting list's destructor unlinks whatever might remain in it.
    }
}

void BehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}

void UpdateManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

// ---------------------------------------------------------------------------------------------
// The four managers

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;

void CreateWhenMissing(const char* getterName)
{
    if (s_BehaviourManager != nullptr)
        return;
    ORVEL_ERROR("%s: the behaviour managers are used before the Behaviour class was initialised; they are created now.",
                getterName);
    CreateBehaviourManagers();
}
} // namespace

void CreateBehaviourManagers()
{
    if (s_BehaviourManager != nullptr)
        return;
    s_BehaviourManager = new BehaviourManager();
    s_FixedBehaviourManager = new FixedBehaviourManager();
    s_LateBehaviourManager = new LateBehaviourManager();
    s_UpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    delete s_BehaviourManager;
    delete s_FixedBehaviourManager;
    delete s_LateBehaviourManager;
    delete s_UpdateManager;
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}

BehaviourManager& GetBehaviourManager()
{
    CreateWhenMissing("GetBehaviourManager");
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    CreateWhenMissing("GetFixedBehaviourManager");
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    CreateWhenMissing("GetLateBehaviourManager");
    return *s_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    CreateWhenMissing("GetUpdateManager");
    return *s_UpdateManager;
}

BehaviourManager* GetBehaviourManagerPtr() { return s_BehaviourManager; }
FixedBehaviourManager* GetFixedBehaviourManagerPtr() { return s_FixedBehaviourManager; }
LateBehaviourManager* GetLateBehaviourManagerPtr() { return s_LateBehaviourManager; }
UpdateManager* GetUpdateManagerPtr() { return s_UpdateManager; }
