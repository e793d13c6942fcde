#pragma once
// GameObject (class id 1): the node of a scene. It has a name, a layer, a tag, its own active flag
// and an ordered list of components, exactly one of which is its Transform; the transforms link
// game objects into a hierarchy.
//
// Activity: a game object is active in the hierarchy when its own flag is set, it does not belong
// to a serialized file, and its parent's game object is active in the hierarchy. The answer is
// cached (255 = not computed) and recomputed by the activation passes, which walk the hierarchy
// children first, deactivate the components of what became inactive at once, and wake the
// components of what became active only after the whole walk, through one awake queue.
//
// Every game object that is active in the hierarchy sits on one of two process-wide intrusive
// lists, the tagged one (tag != 0) or the untagged one; the searches by tag and name walk them.
// The list heads exist from InitializeClass to CleanupClass.
//
// Main thread only; nothing here locks.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/InternedString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"

class Component;
class Transform;
class AwakeAfterLoadQueue;
class GameObject;
struct MessageIdentifier;
struct MessageData;

// One entry of a game object's component list: the component's class id (so that dispatch and
// queries test the class without touching the component) and the link to it.
struct ComponentPair
{
    int m_ClassID = 0;
    PointerOrID<Component> m_Component;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ClassID, "first");
        transfer.Transfer(m_Component, "second");
    }
};

// A node of an active list. A list is circular through its head (a node without owner); a node
// that is on no list has null links.
struct GameObjectListNode
{
    GameObjectListNode* m_Previous = nullptr;
    GameObjectListNode* m_Next = nullptr;
    GameObject* m_Owner = nullptr;

    bool IsInList() const { return m_Next != nullptr; }
    // Takes the node off whatever list holds it; nothing for a node on no list.
    void RemoveFromList();
    // Appends the node at the end of the list of the given head (taking it off its old list first).
    void InsertAtEnd(GameObjectListNode& head);
};

struct ActiveGameObjectLists
{
    GameObjectListNode* m_Tagged = nullptr;
    GameObjectListNode* m_Untagged = nullptr;
};

// The two list heads; both null outside InitializeClass ... CleanupClass.
ActiveGameObjectLists GetActiveGameObjectLists();

// Sends the message to one object that the caller holds directly, when the object's class
// handles it.
void SendBuiltinMessageToObject(Object& object, const MessageIdentifier& message, MessageData& data);

class GameObject : public EditorExtension
{
public:
    // RegisterClass: class 1 under EditorExtension (registered first when needed).
    // RegisterClassID, the registration stub: register, init and cleanup callbacks.
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
    using Container = dynamic_array<ComponentPair>;

    static constexpr uint8_t kActiveCacheUnknown = 255;
    static constexpr int kMaxLayer = 31;
    static constexpr uint16_t kUntagged = 0;

    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    // The message mask, then the active-list link.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Repairs a loaded component list; every repair is reported with this object's id.
    void CheckConsistency() override;
    // Layer 0, tag 0.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Stores the flags and hands them to every component.
    void SetHideFlags(int flags) override;

    DECLARE_OBJECT_SERIALIZE()

    // --- Component list ---
    // Appends the component, gives it this object's hide flags and link, wakes it (mode 8 when
    // this object is active in the hierarchy, else 0), sends "OnDidAddComponent" and updates the
    // message mask. Null, or a component that already has a game object, is refused with an error.
    void AddComponentInternal(Component* component);
    // Appends and links only; the caller wakes both objects itself.
    void AddComponentToListNoAwake(Component* component);
    // Takes the entry off the list and clears the component's link; the component lives on. An
    // index outside the list is reported.
    void RemoveComponentAtIndex(int index);
    // The index of the entry that links to the component, or -1.
    int GetComponentIndex(const Component* component);
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    // The resolved component at the index (null outside the list or when the link names nothing).
    Component* GetComponentAtIndex(int index);
    int GetComponentClassIDAtIndex(int index) const;
    Component* GetComponentExactClassID(int classID);
    Component* GetComponentDerivedFrom(int classID);
    int CountComponentsDerivedFrom(int classID) const;
    // The first component, in list order, whose class derives from any class the component rules
    // name as conflicting with the given class (ComponentRequirement.h); null when the class has no
    // conflicts.
    Component* FindComponentDerivedFromAnyOf(int classID);
    // GetComponentExactClassID(4).
    Transform* GetTransformPtr();
    const Container& GetComponentContainer() const { return m_Component; }

    // --- Activation ---
    bool IsActiveInHierarchy();
    bool IsActive() const { return m_IsActive; }
    void Activate();
    void Deactivate(int deactivateMode = 0);
    void SetActive(bool active);
    void SetActiveRecursively(bool active);
    // Sets the own flag of every game object under this one, children first, then its own; no pass.
    void SetActiveFlagRecursive(bool active);
    // One activation pass over the hierarchy with a fresh awake queue, then the queued components
    // wake with mode 8 in the queue's order.
    void ActivateAwakeRecursively(int deactivateMode);
    // The pass for this game object and its children; components that become active are queued.
    void ActivateAwakeRecursivelyInternal(int deactivateMode, AwakeAfterLoadQueue& queue);
    // Re-runs the activation when the cached activity is known (a transform changed its parent).
    void UpdateActivationAfterReparent();
    bool IsActivating() const { return m_IsActivating; }
    uint8_t GetActiveCache() const { return m_IsActiveCached; }

    // --- Layer, tag, flags ---
    // A layer outside [0, 31] is reported and changes nothing; else stored and "OnLayersChanged".
    void SetLayer(int layer);
    int GetLayer() const { return static_cast<int>(m_Layer); }
    void SetTag(uint16_t tag);
    uint16_t GetTag() const { return m_Tag; }
    bool IsStatic() const { return false; }
    void SetStatic(bool) {}
    bool IsStaticBatchable() const { return false; }

    // --- Messages ---
    // Calls the handler of every component whose class handles the message, in list order; the
    // list length is re-read after every call, so handlers may add or remove components.
    void SendBuiltinMessage(const MessageIdentifier& message, MessageData& data);
    void SendBuiltinMessage(const MessageIdentifier& message);
    // Whether some component will handle the message (a forward-all handler asks its test).
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    // The OR of the components' masks, stored.
    void RecalculateSupportedMessages();
    // Recomputes the mask (0 while being destroyed) and tells every component when it changed.
    void UpdateSupportedMessages();

    // --- Life cycle ---
    // Off the active lists; on the list of its tag when active in the hierarchy.
    void UpdateActiveListLink();
    // Marks the object as being destroyed and tells every component.
    void WillDestroy();
    bool IsDestroying() const { return m_IsDestroying; }
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveGONode; }

    // Makes the two active-list heads. A second call is reported and keeps the existing heads.
    static void InitializeClass();
    // Unlinks every node, frees the heads, then frees the message handler registry.
    static void CleanupClass();

private:
    // One game object's part of an activation pass: Begin marks it as being activated and
    // recomputes its activity (false, reported, when it already is being activated); End
    // deactivates or queues its components when the activity changed and clears the mark.
    bool BeginActivationStep(bool& outChanged, bool& outNowActive);
    void EndActivationStep(bool changed, bool nowActive, int deactivateMode, AwakeAfterLoadQueue& queue);
    // Erases the entry without touching the component (the component's destructor uses it).
    void EraseComponentEntry(const Component* component);
    friend class Component;

    Container m_Component;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    uint8_t m_IsActiveCached = kActiveCacheUnknown;
    bool m_IsDestroying = false;
    bool m_IsActivating = false;
    uint32_t m_SupportedMessages = 0;
    InternedString m_Name;
    GameObjectListNode m_ActiveGONode;
};
