/*
 * Removes a destroyed manager from the manager context and enters the abstract manager classes in
 * the class registry. Registration runs from the base down: each RegisterClass first sees to it
 * that its base has a record, so the order in which callers reach them does not matter. The two
 * derived bases also share one helper for their type-tree pass, which wraps the empty transfer in
 * a root field.
 */
#include "Runtime/Objects/Scene/GameManager.h"

#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

GameManager::~GameManager()
{
    // A manager may sit in more than one slot (code that stores it twice); every one is cleared.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        // A slot that already holds a different manager is left alone, so a replacement survives
        // the end of the one before it.
        if (GetManagerFromContext(slot) == this)
            SetManagerInContext(slot, nullptr);
    }
}

void GameManager::RegisterClass()
{
    if (Object::ClassIDToClassRecord(0) == nullptr)
        Object::RegisterClass();
    Object::RegisterClassInfo(kClassID, 0, kClassName, sizeof(GameManager), &ProduceNothing, true);
}

void GameManager::RegisterClassID() { RegisterClassCallbacks(kClassID, &GameManager::RegisterClass, nullptr, nullptr, nullptr); }

namespace
{
// The type-tree run of a manager base: the root "Base" with the base's own type name, holding
// nothing (the bases store no field).
template <class Manager>
void RunManagerBaseTypeTree(Manager& manager, TypeTreeBuildTransfer& transfer)
{
    // Whatever Transfer emits between BeginField and EndField becomes a child of the root, so the
    // two calls must stay paired around it.
    transfer.BeginField("Base", Manager::kClassName, &manager, 0);
    manager.Transfer(transfer);
    transfer.EndField();
}

void RegisterGameManagerIfNeeded()
{
    if (Object::ClassIDToClassRecord(GameManager::kClassID) == nullptr)
        GameManager::RegisterClass();
}
} // namespace

// --- LevelGameManager ---

const char* LevelGameManager::GetName() const { return Object::ClassIDToString(GetClassID()); }


IMPLEMENT_OBJECT_TRANSFER_PASSES(LevelGameManager)
void LevelGameManager::RunTransfer(TypeTreeBuildTransfer& transfer) { RunManagerBaseTypeTree(*this, transfer); }

void LevelGameManager::RegisterClass()
{
    RegisterGameManagerIfNeeded();
    Object::RegisterClassInfo(kClassID, GameManager::kClassID, kClassName, sizeof(LevelGameManager), &ProduceNothing,
                              true);
}

void LevelGameManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &LevelGameManager::RegisterClass, nullptr, nullptr, nullptr);
}

// --- GlobalGameManager ---

const char* GlobalGameManager::GetName() const { return Object::ClassIDToString(GetClassID()); }


IMPLEMENT_OBJECT_TRANSFER_PASSES(GlobalGameManager)
void GlobalGameManager::RunTransfer(TypeTreeBuildTransfer& transfer) { RunManagerBaseTypeTree(*this, transfer); }

void GlobalGameManager::RegisterClass()
{
    // With an empty registry this one call yields the records 0, 9 and 6, in that order.
    RegisterGameManagerIfNeeded();
    Object::RegisterClassInfo(kClassID, GameManager::kClassID, kClassName, sizeof(GlobalGameManager), &ProduceNothing,
                              true);
}
