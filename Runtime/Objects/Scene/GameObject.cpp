/*
 * Keeps a game object's component list, its activity in the hierarchy, its layer and tag, and its
 * place in the global lists of active game objects. Activity is cached per game object and derived
 * from its own flag and its parents; a change walks the Transform tree, deactivates components on
 * the way and wakes the others from a queue afterwards. Messages are dispatched through the
 * component list by the class id stored in each entry, so that id must match the component.
 * CheckConsistency restores these rules after loading. InitializeClass must have made the list
 * heads before a game object can be linked as active.
 */
#include "Runtime/Objects/Scene/GameObject.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Scene/SceneLinks.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
GameObjectListNode* s_TaggedHead = nullptr;
GameObjectListNode* s_UntaggedHead = nullptr;

constexpr const char* kOrphanTransformName = "!! ORPHAN TRANSFORM !!";
// The hide flags a component that another game object owns gets when it is dropped from a list.
constexpr int kDroppedComponentHideFlags = 13;

// An empty list is a head that points at itself both ways. Insertion and removal therefore never
// meet a null neighbour and need no special case for the first or last node.
GameObjectListNode* MakeListHead()
{
    GameObjectListNode* head = ORVEL_NEW(kMemBaseObject, GameObjectListNode)();
    head->m_Previous = head;
    head->m_Next = head;
    return head;
}

void FreeListHead(GameObjectListNode*& head)
{
    if (head == nullptr)
        return;
    // Game objects outlive the heads in some shut-downs; their nodes must not point at freed heads.
    GameObjectListNode* node = head->m_Next;
    while (node != head)
    {
        // The successor is read before the links are cleared. A null m_Next is what marks a node
        // as being in no list, so a later RemoveFromList on this node does nothing.
        GameObjectListNode* next = node->m_Next;
        node->m_Previous = nullptr;
        node->m_Next = nullptr;
        node = next;
    }
    ORVEL_DELETE(head, kMemBaseObject);
    // The parameter is a reference to the static itself, so clearing it lets InitializeClass make
    // new heads later and lets UpdateActiveListLink notice that there are none.
    head = nullptr;
}

std::string ClassNameOf(int classID) { return Object::ClassIDToString(classID); }

// The component of a list entry, resolved through the shared list-safe look-up.
Component* ResolveEntry(GameObject::Container& list, size_t index)
{
    // The lambda only tells the shared look-up where the link sits inside an entry. The look-up
    // takes the list and an index rather than a reference to the entry, because resolving may read
    // objects and change the list meanwhile.
    return ResolveLinkInList(list, index, [](ComponentPair& pair) -> PointerOrID<Component>& {
        return pair.m_Component;
    });
}

void ReportActivationWalkCut(const GameObject& origin)
{
    ORVEL_ERROR_OBJECT(origin.GetInstanceID(),
                       "The hierarchy under '%s' is deeper than %d levels or its links form a cycle; the activation "
                       "walk over it was cut short",
                       origin.GetName(), Transform::kMaxHierarchyDepth);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Active lists

void GameObjectListNode::RemoveFromList()
{
    // Being in no list is a normal state, so callers may unlink without asking first.
    if (m_Next == nullptr)
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

// Moves the node if it is in a list already. With head and A linked, inserting B gives head, A, B
// and back to head. The head's m_Previous is overwritten last, because the two steps before it
// still need the old tail.
void GameObjectListNode::InsertAtEnd(GameObjectListNode& head)
{
    RemoveFromList();
    m_Previous = head.m_Previous;
    m_Next = &head;
    head.m_Previous->m_Next = this;
    head.m_Previous = this;
}

// Both pointers are null before InitializeClass and after CleanupClass.
ActiveGameObjectLists GetActiveGameObjectLists()
{
    ActiveGameObjectLists lists;
    lists.m_Tagged = s_TaggedHead;
    lists.m_Untagged = s_UntaggedHead;
    return lists;
}

// ---------------------------------------------------------------------------------------------
// Construction and life cycle

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(kMemBaseObject)
{
    // The node lies inside the game object, and m_Owner leads from a list node back to it.
    m_ActiveGONode.m_Owner = this;
}

GameObject::~GameObject()
{
    // Must happen before the memory goes, since the neighbours in the list point into this object.
    m_ActiveGONode.RemoveFromList();
    // Components that outlive their game object (destroyed on its own) are detached rather than
    // left pointing at freed memory. In a hierarchy destruction they are gone already: each took
    // itself off this list.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = LoadedLinkTarget(m_Component[i].m_Component);
        if (component != nullptr && component->LinksToGameObject(this))
            component->SetGameObjectInternal(nullptr);
    }
}

// The activity query inside UpdateActiveListLink also fills the cache if it is still unknown, so a
// loaded game object has a definite state from here on.
void GameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateSupportedMessages();
    UpdateActiveListLink();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = kUntagged;
}

void GameObject::SetName(const char* name) { m_Name.Create(name != nullptr ? name : "", GetMemoryLabel()); }

// Components carry the same hide flags as their game object; AddComponentInternal copies them to a
// newcomer for the same reason.
void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = ResolveEntry(m_Component, i);
        if (component != nullptr)
            component->SetHideFlags(flags);
    }
}

// ---------------------------------------------------------------------------------------------
// Component list

void GameObject::AddComponentInternal(Component* component)
{
    // The full way to add a component: it is checked, linked, given the hide flags, woken and
    // announced. An ownerless component, or one that names this game object but is not listed yet,
    // passes the checks; a refused one leaves the list as it was.
    if (component == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "GameObject::AddComponentInternal: the component is null");
        return;
    }
    GameObject* owner = component->GetGameObjectPtr();
    if (owner != nullptr && owner != this)
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "GameObject::AddComponentInternal: the component (%s) already belongs to another game object",
            Object::GetClassName(component));
        return;
    }
    if (GetComponentIndex(component) != -1)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "GameObject::AddComponentInternal: the component (%s) is already added to the game object",
                           Object::GetClassName(component));
        return;
    }
    // Linking comes first, because waking the component and sending the message both need it to
    // know its game object and to be in the list.
    AddComponentToListNoAwake(component);
    component->SetHideFlags(GetHideFlags());
    // The mode tells the component whether it starts out active: kAwakeActivated under an active
    // hierarchy, kAwakeMadeFromCode otherwise.
    component->AwakeAfterLoad(IsActiveInHierarchy() ? kAwakeActivated : kAwakeMadeFromCode);
    MessageData data;
    data.SetPointer(component, Component::kClassID);
    // The new component is in the list by now, so it receives this message too if its class has a
    // callback for it.
    SendBuiltinMessage(kDidAddComponent, data);
    UpdateSupportedMessages();
}

// Only links: no check for a duplicate or a foreign owner, no hide flags, no awake, no message and
// no new message mask. A caller that uses it directly has to take care of these.
void GameObject::AddComponentToListNoAwake(Component* component)
{
    if (component == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "GameObject::AddComponentToListNoAwake: the component is null");
        return;
    }
    ComponentPair entry;
    // The class id is stored beside the link so that queries and dispatch can pass over an entry
    // without resolving its component.
    entry.m_ClassID = component->GetClassID();
    entry.m_Component.SetObject(component);
    m_Component.push_back(entry);
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "GameObject::RemoveComponentAtIndex: index %d is outside the %d components",
                           index, GetComponentCount());
        return;
    }
    // Resolved before the erase, as the entry is the only way to the component here. The back link
    // is cleared only if it still names this game object, so a component that belongs elsewhere
    // keeps its owner.
    Component* component = ResolveEntry(m_Component, static_cast<size_t>(index));
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr && component->GetGameObjectPtr() == this)
        component->SetGameObjectInternal(nullptr);
    UpdateSupportedMessages();
}

void GameObject::EraseComponentEntry(const Component* component)
{
    // Every entry that names the component goes, so that none is left holding its address.
    bool erased = false;
    for (size_t i = 0; i < m_Component.size();)
    {
        // The component is being destroyed and already out of the id map, so a tagged entry is
        // matched by its id, not resolved.
        PointerOrID<Component>& link = m_Component[i].m_Component;
        const bool same = link.IsResolved() ? link.Get() == component : link.GetInstanceID() == component->GetInstanceID();
        if (same)
        {
            m_Component.erase(m_Component.begin() + i);
            erased = true;
            continue;
        }
        ++i;
    }
    // An unlisted component changes nothing, so the mask is not recomputed for it.
    if (erased)
        UpdateSupportedMessages();
}

// Returns -1 for null as well as for a component that is not listed. The null test is needed
// because an entry that fails to resolve also gives null and would otherwise count as a match.
int GameObject::GetComponentIndex(const Component* component)
{
    if (component == nullptr)
        return -1;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (ResolveEntry(m_Component, i) == component)
            return static_cast<int>(i);
    return -1;
}

Component* GameObject::GetComponentAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return nullptr;
    return ResolveEntry(m_Component, static_cast<size_t>(index));
}

// Answers from the stored id alone, which is why it can be const and never resolves a component.
// An index outside the list gives -1.
int GameObject::GetComponentClassIDAtIndex(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Component.size())
        return -1;
    return m_Component[static_cast<size_t>(index)].m_ClassID;
}

// The first entry with the id decides: if its component cannot be resolved the result is null, and
// later entries of the same class are not tried.
Component* GameObject::GetComponentExactClassID(int classID)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].m_ClassID == classID)
            return ResolveEntry(m_Component, i);
    return nullptr;
}

// Takes the first match in list order, so when several components derive from the class, the order
// in which they were added or loaded picks the result.
Component* GameObject::GetComponentDerivedFrom(int classID)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (IsDerivedFrom(m_Component[i].m_ClassID, classID))
            return ResolveEntry(m_Component, i);
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (IsDerivedFrom(m_Component[i].m_ClassID, classID))
            ++count;
    return count;
}

// The argument is the class whose conflicts are looked up, not the class to find. The result is a
// component already here that such a class could not share the game object with, or null.
Component* GameObject::FindComponentDerivedFromAnyOf(int classID)
{
    const ComponentClassSet& conflicts = GetConflictingComponents(classID);
    if (conflicts.empty())
        return nullptr;
    // Components in list order first: the first component that matches any conflict class wins,
    // whichever conflict class it matches.
    for (size_t i = 0; i < m_Component.size(); ++i)
        for (int conflictClassID : conflicts)
            if (IsDerivedFrom(m_Component[i].m_ClassID, conflictClassID))
                return ResolveEntry(m_Component, i);
    return nullptr;
}

// The cast relies on the stored class id alone. Null means that no entry carries the Transform's
// id or that its component did not resolve.
Transform* GameObject::GetTransformPtr() { return static_cast<Transform*>(GetComponentExactClassID(Transform::kClassID)); }

// ---------------------------------------------------------------------------------------------
// Activation

bool GameObject::IsActiveInHierarchy()
{
    // A known cache is trusted without looking at the parents, so code that changes the flag or
    // the parent has to reset it through the activation walk.
    if (m_IsActiveCached != kActiveCacheUnknown)
        return m_IsActiveCached != 0;
    // Up the parent chain without recursion: each game object whose own flag allows it is marked
    // active on the way up (which also ends a walk round a parent cycle), and once the answer is
    // known the marked ones take it.
    int marked = 0;
    bool active = true;
    for (GameObject* walk = this;;)
    {
        if (walk->m_IsActiveCached != kActiveCacheUnknown)
        {
            active = walk->m_IsActiveCached != 0;
            break;
        }
        // A persistent game object counts as inactive whatever its own flag says, and so does
        // everything below it.
        walk->m_IsActiveCached = (walk->m_IsActive && !walk->IsPersistent()) ? 1 : 0;
        if (walk->m_IsActiveCached == 0)
        {
            active = false;
            break;
        }
        ++marked;
        walk = ParentGameObject(*walk);
        if (walk == nullptr)
            break;
    }
    // Example: A under B under C, with only C's own flag off. A and B are first marked 1, C gets 0
    // and ends the climb with marked at 2, and this loop then sets A and B to 0. C already holds
    // its final value and is not counted.
    GameObject* walk = this;
    for (int i = 0; i < marked && walk != nullptr; ++i)
    {
        walk->m_IsActiveCached = active ? 1 : 0;
        walk = ParentGameObject(*walk);
    }
    return active;
}

void GameObject::Activate()
{
    // Besides the early exit, the query fills this game object's cache, so BeginActivationStep can
    // compare against a real old value. Under an inactive parent the flag is still stored, but the
    // walk finds the activity unchanged at 0 and wakes nothing here.
    if (IsActiveInHierarchy())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(kDeactivateNormal);
}

void GameObject::Deactivate(int deactivateMode)
{
    if (IsActiveInHierarchy())
    {
        m_IsActive = false;
        ActivateAwakeRecursively(deactivateMode);
    }
    else
    {
        // An inactive parent or its own flag already keeps it inactive, so there is nothing to
        // tell the components; the flag matters once the parents become active.
        m_IsActive = false;
    }
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeactivateNormal);
}

void GameObject::SetActiveRecursively(bool active)
{
    // All flags are set before the walk, since the walk works out each game object's activity from
    // its own flag and its parent's result.
    SetActiveFlagRecursive(active);
    ActivateAwakeRecursively(kDeactivateNormal);
}

void GameObject::SetActiveFlagRecursive(bool active)
{
    // Children first, then the game object itself, with an explicit stack. The walk is bounded
    // like the Transform walks, so child lists that link in a cycle cannot make it run forever.
    struct Frame
    {
        GameObject* gameObject;
        int next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame {this, 0});
    int visits = 1;
    while (!stack.empty())
    {
        // The reference is good only until the stack grows or shrinks. The child index is
        // therefore advanced before the push, and top is not used after it.
        Frame& top = stack.back();
        Transform* transform = top.gameObject->GetTransformPtr();
        if (transform != nullptr && top.next < transform->GetChildrenCount())
        {
            GameObject* childObject = transform->GetChildGameObject(top.next++);
            // A child list that leads back to a game object of the open frames is not followed.
            if (childObject == nullptr || IsOnStack(stack, childObject))
                continue;
            // Two limits: the depth of the stack, and the number of visits. A wide but sound tree
            // may exceed kMaxHierarchyDepth visits, so these count as a fault only when they also
            // exceed the number of loaded objects, which no real tree can do. The object count is
            // asked for only past the first threshold.
            if (stack.size() >= static_cast<size_t>(Transform::kMaxHierarchyDepth) ||
                (++visits > Transform::kMaxHierarchyDepth && visits > Object::GetLoadedObjectCount()))
            {
                ReportActivationWalkCut(*this);
                break;
            }
            stack.push_back(Frame {childObject, 0});
            continue;
        }
        top.gameObject->m_IsActive = active;
        stack.pop_back();
    }
    // A complete walk has set this already when the last frame was popped. After a cut walk the
    // frames still open are dropped with their flags unchanged, and this line makes sure the
    // starting game object takes the new value.
    m_IsActive = active;
}

// Deactivation happens during the walk, waking only after it. By the time the first component
// wakes, the game objects the walk reached have their new activity, so a component that asks about
// a parent or child gets the final answer.
void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    queue.AwakeInQueueOrder(kAwakeActivated);
}

// Recomputes the activity and reports whether it differs from before. A true result obliges the
// caller to call EndActivationStep once for this game object; after false the out values are
// untouched and no step is open.
bool GameObject::BeginActivationStep(bool& outChanged, bool& outNowActive)
{
    if (m_IsActivating)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "GameObject is already being activated or deactivated.");
        return false;
    }
    m_IsActivating = true;
    // No earlier state is known, so the step counts as a change even when the answer is inactive,
    // and the components are told either way.
    if (m_IsActiveCached == kActiveCacheUnknown)
    {
        outNowActive = IsActiveInHierarchy();
        outChanged = true;
        return true;
    }
    const bool wasActive = m_IsActiveCached != 0;
    // Forces a fresh computation. The parent's step began earlier in the walk, so its cache is
    // already new: with this one at 1 and the parent now at 0, the climb stops at the parent, this
    // cache becomes 0 and outChanged is true.
    m_IsActiveCached = kActiveCacheUnknown;
    outNowActive = IsActiveInHierarchy();
    outChanged = wasActive != outNowActive;
    return true;
}

void GameObject::EndActivationStep(bool changed, bool nowActive, int deactivateMode, AwakeAfterLoadQueue& queue)
{
    if (changed)
    {
        // The length is re-read: a component's Deactivate may change the list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = ResolveEntry(m_Component, i);
            if (component == nullptr)
                continue;
            if (nowActive)
            {
                // The back link is set again before queueing, so that the component knows its game
                // object when it is woken.
                component->SetGameObjectInternal(this);
                queue.Add(component);
            }
            else
            {
                component->Deactivate(deactivateMode);
            }
        }
        // The list holds active game objects only. Joining goes through UpdateActiveListLink,
        // which picks the list by tag.
        if (nowActive)
            UpdateActiveListLink();
        else
            m_ActiveGONode.RemoveFromList();
    }
    // Cleared only after the component callbacks, so that one of them starting another activation
    // of this game object is turned away by BeginActivationStep.
    m_IsActivating = false;
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, AwakeAfterLoadQueue& queue)
{
    // Each game object's activity is recomputed on the way down (its children's depends on it), its
    // components are deactivated or queued on the way up (children first), with an explicit stack
    // instead of recursion. Every game object on the stack is marked as being activated, which
    // keeps it alive (destruction refuses it) and refuses a second visit through a cycle.
    struct Frame
    {
        GameObject* gameObject;
        int next;
        bool changed;
        bool nowActive;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    Frame first {this, 0, false, false};
    if (!BeginActivationStep(first.changed, first.nowActive))
        return;
    stack.push_back(first);
    int visits = 1;
    while (!stack.empty())
    {
        Frame& top = stack.back();
        Transform* transform = top.gameObject->GetTransformPtr();
        if (transform != nullptr && top.next < transform->GetChildrenCount())
        {
            // The index moves on before the child is looked at, so a null or refused child is
            // passed over and not tried again.
            GameObject* childObject = transform->GetChildGameObject(top.next++);
            if (childObject == nullptr)
                continue;
            if (stack.size() >= static_cast<size_t>(Transform::kMaxHierarchyDepth) ||
                (++visits > Transform::kMaxHierarchyDepth && visits > Object::GetLoadedObjectCount()))
            {
                ReportActivationWalkCut(*this);
                // The game objects on the stack still finish their step, innermost first.
                while (!stack.empty())
                {
                    const Frame frame = stack.back();
                    stack.pop_back();
                    frame.gameObject->EndActivationStep(frame.changed, frame.nowActive, deactivateMode, queue);
                }
                return;
            }
            Frame child {childObject, 0, false, false};
            // A child that refuses the step is already being activated, for instance through a
            // cycle in the links. It is skipped together with its children, and its siblings still
            // get their turn.
            if (childObject->BeginActivationStep(child.changed, child.nowActive))
                stack.push_back(child);
            continue;
        }
        // Copied before the pop, because top refers to memory inside the stack.
        const Frame frame = top;
        stack.pop_back();
        frame.gameObject->EndActivationStep(frame.changed, frame.nowActive, deactivateMode, queue);
    }
}

void GameObject::UpdateActivationAfterReparent()
{
    // An unknown cache needs no work: the first query will climb through the new parent anyway. A
    // known one may be wrong under the new parent, and so may those of the children.
    if (m_IsActiveCached != kActiveCacheUnknown)
        ActivateAwakeRecursively(kDeactivateNormal);
}

// ---------------------------------------------------------------------------------------------
// Layer and tag

void GameObject::SetLayer(int layer)
{
    // Checked while still signed: -1 cast to an unsigned layer would become a huge number. A
    // refused layer leaves the old one in place and sends no message.
    if (layer < 0 || layer > kMaxLayer)
    {
        ORVEL_ERROR("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = static_cast<uint32_t>(layer);
    SendBuiltinMessage(kLayerChanged);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides between the tagged and the untagged list, so an active game object is linked
    // anew. It goes to the end even when the list stays the same, as from one tag to another.
    UpdateActiveListLink();
    // Tag changes use the same message as layer changes; a handler cannot tell from the message
    // alone which of the two happened.
    SendBuiltinMessage(kLayerChanged);
}

// ---------------------------------------------------------------------------------------------
// Messages

void GameObject::SendBuiltinMessage(const MessageIdentifier& message, MessageData& data)
{
    // Without a registry, or with a message whose index is negative, sending silently does
    // nothing.
    const MessageHandlerRegistry* registry = GetMessageHandlerRegistry();
    const int messageIndex = message.m_MessageIndex;
    if (registry == nullptr || messageIndex < 0)
        return;
    // A handler may destroy this game object (a camera's script destroying its own object from
    // "OnPostRender"): then the walk stops, since the component list is gone with it.
    const int instanceID = GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].m_ClassID;
        // Tested on the stored class id first, so a component whose class does not handle the
        // message is not resolved for it.
        if (!registry->HasMessageCallback(classID, messageIndex))
            continue;
        Component* component = ResolveEntry(m_Component, i);
        if (component == nullptr)
            continue;
        // The same data object goes to each handler in list order, so what one handler writes into
        // it is seen by the next.
        registry->GetMessageForwarder(classID)->HandleMessage(component, messageIndex, data);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
}

void GameObject::SendBuiltinMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendBuiltinMessage(message, data);
}

// The counterpart for a single object: it has no component list to walk, so its own class decides
// whether there is a handler.
void SendBuiltinMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandlerRegistry* registry = GetMessageHandlerRegistry();
    const int messageIndex = message.m_MessageIndex;
    if (registry == nullptr || messageIndex < 0)
        return;
    const int classID = object.GetClassID();
    if (registry->HasMessageCallback(classID, messageIndex))
        registry->GetMessageForwarder(classID)->HandleMessage(&object, messageIndex, data);
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandlerRegistry* registry = GetMessageHandlerRegistry();
    if (registry == nullptr || message.m_MessageIndex < 0)
        return false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].m_ClassID;
        if (!registry->HasMessageCallback(classID, message.m_MessageIndex))
            continue;
        Component* component = ResolveEntry(m_Component, i);
        // A class can have a callback while this particular component does not want the message,
        // so both are asked. The first component that says yes ends the search.
        if (component != nullptr && registry->WillHandleMessage(component, classID, message.m_MessageIndex))
            return true;
    }
    return false;
}

void GameObject::RecalculateSupportedMessages()
{
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = ResolveEntry(m_Component, i);
        // The mask is the union over the components: one answering 1 and another answering 4 give
        // 5. It is rebuilt from zero, because a bit cannot simply be taken out when one component
        // leaves while another may still need it.
        if (component != nullptr)
            mask |= component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
}

void GameObject::UpdateSupportedMessages()
{
    const uint32_t previous = m_SupportedMessages;
    // During destruction the mask stays 0 and no component is told, so components leaving the list
    // one after another do not set off a round of notices each time.
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    RecalculateSupportedMessages();
    // Components hear of the mask only when its value changes; adding a second component with the
    // same messages tells nobody.
    if (m_SupportedMessages == previous)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = ResolveEntry(m_Component, i);
        if (component != nullptr)
            component->SupportedMessagesDidChange(m_SupportedMessages);
    }
}

// ---------------------------------------------------------------------------------------------
// Life-cycle helpers

void GameObject::UpdateActiveListLink()
{
    // Unlinking first makes the call repeatable and covers all outcomes: an inactive game object
    // ends up in no list, and one with a new tag leaves the old list.
    m_ActiveGONode.RemoveFromList();
    if (!IsActiveInHierarchy())
        return;
    GameObjectListNode* head = m_Tag != kUntagged ? s_TaggedHead : s_UntaggedHead;
    if (head == nullptr)
    {
        ORVEL_ERROR_OBJECT(
            GetInstanceID(),
            "GameObject: the active game object lists do not exist (the GameObject class is not initialised); the game object is left off them");
        return;
    }
    m_ActiveGONode.InsertAtEnd(*head);
}

void GameObject::WillDestroy()
{
    // Set before the components are told, so that whatever they do to the list in response finds
    // UpdateSupportedMessages already switched off.
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = ResolveEntry(m_Component, i);
        if (component != nullptr)
            component->WillDestroyComponent();
    }
}

// ---------------------------------------------------------------------------------------------
// Repair of loaded data

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const int instanceID = GetInstanceID();

    // 1. Links whose object can no longer be had.
    for (size_t i = 0; i < m_Component.size();)
    {
        // Works on the id alone, so links to missing objects are gone before the next steps try to
        // resolve the rest. The index stays put after an erase, as the next entry has moved into
        // its place.
        const int componentID = m_Component[i].m_Component.GetInstanceID();
        if (!Object::IsInstanceIDAvailable(componentID))
        {
            ORVEL_ERROR_OBJECT(instanceID, "Component %s could not be loaded when loading game object. Cleaning up!",
                               ClassNameOf(m_Component[i].m_ClassID).c_str());
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        ++i;
    }

    // 2. and 3. Resolve, then check that each component names this game object back.
    for (size_t i = 0; i < m_Component.size(); ++i)
        ResolveEntry(m_Component, i);
    for (size_t i = 0; i < m_Component.size();)
    {
        // Each look-up may change the list, so after every one of them the index and the entry are
        // checked again before anything is erased or corrected at that position.
        Component* component = ResolveEntry(m_Component, i);
        if (i >= m_Component.size())
            break;
        // The list changed under the look-up: the entry now at this place is looked at afresh.
        if (!m_Component[i].m_Component.IsResolved())
            continue;
        if (component == nullptr)
        {
            const std::string message = "Failed to load component (" + ClassNameOf(m_Component[i].m_ClassID) + ")! Removing it!";
            ORVEL_ERROR_OBJECT(instanceID, "%s", message.c_str());
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        // Resolving the owner may read it, and what that read repairs may change this list.
        GameObject* owner = component->GetGameObjectPtr();
        if (i >= m_Component.size())
            break;
        if (m_Component[i].m_Component.Get() != component)
            continue;
        // The entry's class id is what dispatch and the queries trust (GetTransformPtr casts by
        // it); a kept entry carries the component's own.
        if ((owner == this || owner == nullptr) && m_Component[i].m_ClassID != component->GetClassID())
        {
            ORVEL_ERROR_OBJECT(instanceID, "Component %s is listed as %s. Fixing!",
                               ClassNameOf(component->GetClassID()).c_str(), ClassNameOf(m_Component[i].m_ClassID).c_str());
            m_Component[i].m_ClassID = component->GetClassID();
        }
        if (owner == this || owner == nullptr)
        {
            // A component listed twice would be woken, told and destroyed twice.
            bool listedBefore = false;
            // Looks only at earlier entries, so the first one is kept: in the list A, B, A the
            // entry at index 2 finds its match at index 0 and is removed.
            for (size_t j = 0; j < i && !listedBefore; ++j)
                listedBefore = ResolveEntry(m_Component, j) == component;
            if (listedBefore)
            {
                ORVEL_ERROR_OBJECT(instanceID, "Component (%s) is listed more than once. Removing the extra entry!",
                                   ClassNameOf(component->GetClassID()).c_str());
                m_Component.erase(m_Component.begin() + i);
                continue;
            }
        }
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            // A component that names no owner is adopted, since this list is the only evidence of
            // where it belongs.
            component->SetGameObjectInternal(this);
            const std::string message = "Component (" + ClassNameOf(component->GetClassID()) +
                                        ") has a broken GameObject reference. Fixing!";
            ORVEL_ERROR_OBJECT(instanceID, "%s", message.c_str());
            ++i;
            continue;
        }
        // The component names another game object. That claim wins over this list: the entry goes,
        // and the component itself keeps its owner.
        const std::string message = "Failed to load component (" + ClassNameOf(component->GetClassID()) + ")! Removing it!";
        ORVEL_ERROR_OBJECT(instanceID, "%s", message.c_str());
        component->SetHideFlags(kDroppedComponentHideFlags);
        m_Component.erase(m_Component.begin() + i);
    }

    // 4. One Transform only; each further one moves to a game object of its own.
    int transformCount = 0;
    for (size_t i = 0; i < m_Component.size();)
    {
        if (m_Component[i].m_ClassID != Transform::kClassID)
        {
            ++i;
            continue;
        }
        // The first Transform in list order stays. In Transform, other component, Transform, the
        // entry at index 2 brings the count to 2 and is the one dealt with.
        if (++transformCount == 1)
        {
            ++i;
            continue;
        }
        // For a persistent game object the extra Transform is only reported and stays in the list;
        // no new game object is made.
        if (IsPersistent())
        {
            ORVEL_ERROR_OBJECT(instanceID, "Object has multiple transform components!");
            ++i;
            continue;
        }
        Transform* extra = static_cast<Transform*>(ResolveEntry(m_Component, i));
        // Order matters: the extra Transform leaves its parent, then the list, then loses its
        // owner. AddComponentInternal refuses a component that still belongs to another game
        // object, so the owner must be null before the orphan takes it.
        extra->SetParent(nullptr);
        m_Component.erase(m_Component.begin() + i);
        extra->SetGameObjectInternal(nullptr);
        GameObject* orphan = CreateGameObjectNoComponents(kOrphanTransformName);
        if (orphan != nullptr)
            orphan->AddComponentInternal(extra);
        ORVEL_ERROR_OBJECT(
            instanceID,
            "Object has multiple transform components. Created dummy GameObject and added transform to it!");
    }

    // 5. A game object always has a Transform.
    if (transformCount == 0)
    {
        ORVEL_ERROR_OBJECT(instanceID, "Transform component could not be found on game object. Adding one!");
        std::string error;
        if (AddComponent(*this, Transform::kClassID, &error) == nullptr)
            ORVEL_ERROR_OBJECT(instanceID, "%s", error.c_str());
    }

    // The repairs above erase entries directly, without touching the mask, so it is brought up to
    // date once at the end.
    UpdateSupportedMessages();
}

// ---------------------------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the order of the fields in the stream, and reading and writing
    // share it. Moving one changes the layout for both.
    Super::Transfer(transfer);
    // A memory copy leaves the component list out, so copying the fields of one game object onto
    // another does not make both list the same components.
    if (!transfer.HasFlag(kTransferMemoryCopy))
        transfer.Transfer(m_Component, "m_Component", kGameObjectComponentLinkMetaFlags);
    transfer.Transfer(m_Layer, "m_Layer");
    // The name lives in an interned string; the stream holds it as a plain string.
    if constexpr (TransferFunction::IsReading())
    {
        std::string name;
        transfer.Transfer(name, "m_Name");
        m_Name.Create(name.c_str(), GetMemoryLabel());
    }
    else
    {
        std::string name(m_Name.c_str());
        transfer.Transfer(name, "m_Name");
    }
    // The name has a variable length; aligning after it puts the tag at the same kind of offset
    // for reader and writer.
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
}

IMPLEMENT_OBJECT_SERIALIZE(GameObject)

// ---------------------------------------------------------------------------------------------
// Class set-up

void GameObject::RegisterClass()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, kClassName, sizeof(GameObject),
                              &ProduceObjectOfClass<GameObject>, false);
}

void GameObject::RegisterClassID()
{
    // The list heads live from the initialise callback to the cleanup callback; the null takes the
    // place of a callback this class does not have.
    RegisterClassCallbacks(kClassID, &GameObject::RegisterClass, &GameObject::InitializeClass, nullptr,
                           &GameObject::CleanupClass);
}

void GameObject::InitializeClass()
{
    // Making new heads over existing ones would leak them and leave the linked game objects in
    // lists that nobody can reach.
    if (s_TaggedHead != nullptr || s_UntaggedHead != nullptr)
    {
        ORVEL_ERROR("GameObject::InitializeClass: the active game object lists already exist");
        return;
    }
    s_TaggedHead = MakeListHead();
    s_UntaggedHead = MakeListHead();
}

void GameObject::CleanupClass()
{
    FreeListHead(s_TaggedHead);
    FreeListHead(s_UntaggedHead);
    // The message registry ends together with the lists. The sending and querying methods above
    // test for a null registry, so a game object still alive after this can call them without
    // effect.
    CleanupMessageHandlerRegistry();
}
