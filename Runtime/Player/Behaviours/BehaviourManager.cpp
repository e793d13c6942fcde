#include "Runtime/Player/Behaviours/BehaviourManager.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

// ---------------------------------------------------------------------------------------------
// A key's slots

// A key's members in join order, as two parallel arrays: the owners, which are all a pass reads
// (one pointer per member, as a plain list of behaviours would be), and the nodes, which only
// joining, leaving and compaction touch. A tombstone has both entries null; a member's owner alone
// may be null (it is skipped).
struct BehaviourSlots
{
    explicit BehaviourSlots(int32_t executionOrder) : order(executionOrder) {}

    int32_t order;
    // How many slots the running pass walks: those there when it began.
    uint32_t passEnd = 0;
    uint32_t tombstones = 0;
    std::vector<Behaviour*> owners;
    std::vector<BehaviourListNode*> nodes;

    size_t size() const { return nodes.size(); }

    void Append(Behaviour* owner, BehaviourListNode* node)
    {
        owners.push_back(owner);
        nodes.push_back(node);
    }

    void MakeTombstone(uint32_t index)
    {
        owners[index] = nullptr;
        nodes[index] = nullptr;
        ++tombstones;
    }

    // Drops the tombstones, keeping the members' order, and tells every moved node its new slot.
    void Compact()
    {
        size_t kept = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            BehaviourListNode* node = nodes[i];
            if (node == nullptr)
                continue;
            if (kept != i)
            {
                owners[kept] = owners[i];
                nodes[kept] = node;
                node->m_SlotIndex = static_cast<uint32_t>(kept);
            }
            ++kept;
        }
        owners.resize(kept);
        nodes.resize(kept);
        tombstones = 0;
    }
};

namespace
{
// Arrays shorter than this keep their tombstones until the next pass ends; longer ones are
// compacted when joining finds more than half of them empty outside a pass.
constexpr size_t kCompactOnJoinMinimum = 32;
// How many slots ahead a pass prefetches the owner it will call.
constexpr uint32_t kPrefetchDistance = 16;
} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes and lists

void BehaviourListNode::RemoveFromList()
{
    if (m_Slots != nullptr)
    {
        m_Slots->MakeTombstone(m_SlotIndex);
        m_Slots = nullptr;
        m_SlotIndex = 0;
    }
    if (m_Next == nullptr)
        return;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = nullptr;
    m_Next = nullptr;
}

void BehaviourListNode::SetOwner(Behaviour* owner)
{
    m_Owner = owner;
    if (m_Slots != nullptr)
        m_Slots->owners[m_SlotIndex] = owner;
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
    for (BehaviourSlots* key : m_Keys)
    {
        for (BehaviourListNode* node : key->nodes)
            if (node != nullptr)
            {
                node->m_Slots = nullptr;
                node->m_SlotIndex = 0;
            }
        delete key;
    }
    m_Keys.clear();
}

size_t BaseBehaviourManager::FirstKeyAbove(int32_t executionOrder) const
{
    return static_cast<size_t>(
        std::upper_bound(m_Keys.begin(), m_Keys.end(), executionOrder,
                         [](int32_t order, const BehaviourSlots* key) { return order < key->order; }) -
        m_Keys.begin());
}

BehaviourSlots& BaseBehaviourManager::SlotsOf(int32_t executionOrder)
{
    auto at = std::lower_bound(m_Keys.begin(), m_Keys.end(), executionOrder,
                               [](const BehaviourSlots* key, int32_t order) { return key->order < order; });
    if (at != m_Keys.end() && (*at)->order == executionOrder)
        return **at;
    // A key made during a pass has no slot that the pass walks (passEnd 0).
    return **m_Keys.insert(at, new BehaviourSlots(executionOrder));
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    node.RemoveFromList();
    BehaviourSlots& key = SlotsOf(executionOrder);
    if (m_PassDepth == 0 && key.size() >= kCompactOnJoinMinimum && key.tombstones * 2 > key.size())
        key.Compact();
    node.m_Slots = &key;
    node.m_SlotIndex = static_cast<uint32_t>(key.size());
    key.Append(node.GetOwner(), &node);
}

int BaseBehaviourManager::GetMemberCount() const
{
    size_t count = 0;
    for (const BehaviourSlots* key : m_Keys)
        count += key->size() - key->tombstones;
    return static_cast<int>(count);
}

void BaseBehaviourManager::Compact()
{
    for (BehaviourSlots* key : m_Keys)
        if (key->tombstones != 0)
            key->Compact();
}

template <class CallOperation>
void BaseBehaviourManager::CommonUpdate(CallOperation call)
{
    // Every member that joined before this point takes part; later ones are appended behind the
    // bound and wait for the next pass.
    for (BehaviourSlots* key : m_Keys)
        key->passEnd = static_cast<uint32_t>(key->size());
    ++m_PassDepth;
    size_t keyIndex = 0;
    while (keyIndex < m_Keys.size())
    {
        BehaviourSlots* key = m_Keys[keyIndex];
        const uint32_t end = key->passEnd;
        // The owners are read afresh for each member: a call may append to the array (which may
        // move it) or empty slots ahead. The members of one key lie anywhere in memory (the
        // behaviours of a scene join many keys in turn), so the walk asks for the owner a few
        // slots ahead while it calls this one, which the processor cannot foresee by itself.
        for (uint32_t i = 0; i < end; ++i)
        {
            if (i + kPrefetchDistance < end)
                __builtin_prefetch(key->owners[i + kPrefetchDistance]);
            if (Behaviour* owner = key->owners[i])
                call(*owner);
        }
        // A key made during the calls may have moved this one along the sorted keys.
        if (keyIndex < m_Keys.size() && m_Keys[keyIndex] == key)
            ++keyIndex;
        else
            keyIndex = FirstKeyAbove(key->order);
    }
    // The slot indices stay put while any pass walks them.
    if (--m_PassDepth == 0)
        Compact();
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
