#pragma once
// The three abstract bases of the engine's managers. A manager exists once per process (global
// managers, read once from "mainData") or once per scene (level managers, brought by every level
// that replaces the scene); every one is reached through its slot of the manager context
// (ManagerContext.h), never through a pointer kept elsewhere.
//
//   GameManager       (9, base Object)       the common base; adds the two networking operations
//   LevelGameManager  (3, base GameManager)  per-scene managers
//   GlobalGameManager (6, base GameManager)  project-wide managers
//
// None of the three stores a field. A manager's destructor clears every context slot that still
// points at it, so a destroyed manager is never reachable through the context.

#include "Runtime/Objects/BaseObject.h"

class GameManager : public Object
{
public:
    // RegisterClass registers Object first when it has no record yet, then class 9 (abstract).
    // RegisterClassID, the registration stub: class 9 carries only its register callback.
    DECLARE_OBJECT_CLASS(GameManager, Object)

    // Clears every context slot that points at this manager, then the object root's destructor.
    ~GameManager() override;

    // The player calls these on the networking managers (context slots 13 and 14) when present:
    // NetworkUpdate once per frame, NetworkOnQuit when the application quits. Nothing here.
    virtual void NetworkOnQuit() {}
    virtual void NetworkUpdate() {}

    // No fields of its own.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
    }

protected:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

class LevelGameManager : public GameManager
{
public:
    // RegisterClass registers GameManager first when needed, then class 3 (abstract).
    // RegisterClassID, the registration stub: class 3 carries only its register callback.
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

    // Every manager is named after its class ("RenderSettings", ...); SetName changes nothing.
    const char* GetName() const override;

    // The empty field transfer in the three byte passes; the type-tree pass opens the root "Base"
    // of type "LevelGameManager". Concrete managers override all four with their own.
    void RunTransfer(BinaryWriteTransfer& transfer) override;
    void RunTransfer(BinaryReadTransfer& transfer) override;
    void RunTransfer(PPtrRemapTransfer& transfer) override;
    void RunTransfer(TypeTreeBuildTransfer& transfer) override;

protected:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
};

class GlobalGameManager : public GameManager
{
public:
    // RegisterClass registers GameManager first when needed, then class 6 (abstract). Class 6 has
    // no set-up entry of its own: the first global manager to register its base registers it.
    DECLARE_OBJECT_CLASS_WITHOUT_STUB(GlobalGameManager, GameManager)

    // Every manager is named after its class ("TagManager", ...); SetName changes nothing.
    const char* GetName() const override;

    // As for LevelGameManager, with the type name "GlobalGameManager".
    void RunTransfer(BinaryWriteTransfer& transfer) override;
    void RunTransfer(BinaryReadTransfer& transfer) override;
    void RunTransfer(PPtrRemapTransfer& transfer) override;
    void RunTransfer(TypeTreeBuildTransfer& transfer) override;

protected:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
};
