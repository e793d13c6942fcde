#pragma once
// Component (class id 2): the base of everything that is attached to a game object. It holds the
// link back to its game object and the four virtual operations through which the game object
// informs its components (message mask, mask changes, coming destruction, deactivation).
//
// The game-object link is a PointerOrID word: the game object's address once resolved, its
// instance id with bit 0 set straight after loading, 0 when the component is detached. Only the
// game object's component-list operations change it.

#include <cstdint>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class GameObject;
struct MessageIdentifier;
struct MessageData;

// The mode handed to Component::Deactivate: why the component leaves the active hierarchy.
enum DeactivateOperation : int
{
    kDeactivateNormal = 0,
    kDeactivateDestroyingComponent = 2,
    kDeactivateDestroyingHierarchy = 3,
};

// Meta flags of the links between a game object and its components (strong, hidden, and the
// marker that the link belongs to the game-object/component pairing).
inline constexpr uint32_t kGameObjectComponentLinkMetaFlags = 0x10041;

class Component : public EditorExtension
{
public:
    // RegisterClass registers EditorExtension first when needed, then class 2 (not abstract).
    // RegisterClassID, the registration stub: class 2 carries only its register callback.
    DECLARE_OBJECT_CLASS(Component, EditorExtension)

    Component(MemoryLabel label, ObjectCreationMode mode);
    // A component still listed by its game object takes itself off the list, so the list never
    // holds the address of a freed component.
    ~Component() override;

    // Resolves the game-object link; classes that override it call it first.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // A component that names a game object which does not list it is added to that game object's
    // list (not woken: the loader wakes it with the rest of the file).
    void CheckConsistency() override;
    // The game object's name, or the registered class name when detached.
    const char* GetName() const override;
    // Names the game object; a detached component has no name to set.
    void SetName(const char* name) override;

    // The field transfer every component class starts with. The link is left out of memory copies,
    // where the copier relinks game objects and components itself.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (!transfer.HasFlag(kTransferMemoryCopy))
            transfer.Transfer(m_GameObject, "m_GameObject", kGameObjectComponentLinkMetaFlags);
    }
    void RunTransfer(BinaryWriteTransfer& transfer) override;
    void RunTransfer(BinaryReadTransfer& transfer) override;
    void RunTransfer(PPtrRemapTransfer& transfer) override;
    void RunTransfer(TypeTreeBuildTransfer& transfer) override;

    // --- Slots 19-22: what the game object tells its components ---
    // The per-frame or per-event services this component wants; the game object ORs them.
    virtual uint32_t GetSupportedMessages() { return 0; }
    // The game object's combined mask changed.
    virtual void SupportedMessagesDidChange(uint32_t /*mask*/) {}
    // The game object (or this component) is about to be destroyed.
    virtual void WillDestroyComponent() {}
    // The game object left the active hierarchy; the mode says why.
    virtual void Deactivate(int /*deactivateMode*/) {}

    // The game object, resolving a tagged id once; null when detached or when the id names nothing.
    // The hot path of the engine: once resolved, one load and one bit test, inline.
    GameObject* GetGameObjectPtr() const { return m_GameObject.IsResolved() ? m_GameObject.ResolvedPointer() : ResolveGameObjectPtr(); }
    // Whether the link names any game object (resolved or not).
    bool HasGameObjectLink() const { return !m_GameObject.IsNull(); }
    int GetGameObjectInstanceID() const;
    // Whether the link holds the game object's address, without resolving a tagged id (so that a
    // destructor never loads anything).
    bool LinksToGameObject(const GameObject* gameObject) const;

    // Sends the message to every component of the game object that handles it; nothing when
    // detached.
    void SendBuiltinMessage(const MessageIdentifier& message, MessageData& data);

    // Only the game object's component-list operations call this.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject.SetObject(gameObject); }

private:
    // The slow half of GetGameObjectPtr: resolves the tagged id and stores the result back.
    GameObject* ResolveGameObjectPtr() const;

    // Resolving writes the address back, which const queries such as GetName do too.
    mutable PointerOrID<GameObject> m_GameObject;
};
