#pragma once
// The one world of the benchmark program (the object registry and the manager context) put back as
// a benchmark found it. A level load or switch fills every slot of the context from the live
// managers, making the missing ones from code, and destroys the scene it replaces; left so, the next
// row would run among the level's managers, and a row that kept a scene would find it gone. Taken
// at a benchmark's start, a ScopedBenchmarkWorld destroys at its end every game object and game
// manager made since (roots first, by instance id) and gives each slot of the context back what it
// held, when that manager is still alive. While it lasts, every object alive at its start carries
// the hide flag that keeps an object loaded (4): a level switch unloads the assets nothing in the
// new level reaches, and those of other rows (a decoder's textures, a kept scene's shaders) would
// go with them. Their own flags come back at the end.

#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"

class ScopedBenchmarkWorld
{
public:
    ScopedBenchmarkWorld()
    {
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            GameManager* manager = GetManagerFromContext(slot);
            m_Slots[slot] = manager != nullptr ? manager->GetInstanceID() : 0;
        }
        dynamic_array<int> ids(kMemTempAlloc);
        Object::FindAllDerivedObjects(kObjectClassID, &ids, false);
        m_Before.insert(ids.begin(), ids.end());
        m_HideFlags.reserve(ids.size());
        for (int instanceID : ids)
        {
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr || (object->GetHideFlags() & kKeepLoaded) != 0)
                continue;
            m_HideFlags.emplace_back(instanceID, object->GetHideFlags());
            object->SetHideFlags(object->GetHideFlags() | kKeepLoaded);
        }
    }
    ~ScopedBenchmarkWorld()
    {
        // Game objects first, by their roots (a child goes with its root), then the managers.
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        Object::FindAllDerivedObjectPtrs(GameObject::kClassID, &gameObjects, false);
        std::vector<int> made;
        for (Object* object : gameObjects)
        {
            Transform* transform = static_cast<GameObject*>(object)->GetTransformPtr();
            if (m_Before.count(object->GetInstanceID()) == 0 && (transform == nullptr || transform->GetParent() == nullptr))
                made.push_back(object->GetInstanceID());
        }
        dynamic_array<int> managers(kMemTempAlloc);
        Object::FindAllDerivedObjects(GameManager::kClassID, &managers, false);
        for (int instanceID : managers)
            if (m_Before.count(instanceID) == 0)
                made.push_back(instanceID);
        for (int instanceID : made)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroyObjectChecked(object);
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            Object* object = m_Slots[slot] != 0 ? Object::IDToPointer(m_Slots[slot]) : nullptr;
            SetManagerInContext(slot, object != nullptr ? static_cast<GameManager*>(object) : nullptr);
        }
        for (const auto& [instanceID, flags] : m_HideFlags)
            if (Object* object = Object::IDToPointer(instanceID))
                object->SetHideFlags(flags);
    }
    ScopedBenchmarkWorld(const ScopedBenchmarkWorld&) = delete;
    ScopedBenchmarkWorld& operator=(const ScopedBenchmarkWorld&) = delete;

private:
    static constexpr int kKeepLoaded = 4;
    std::vector<std::pair<int, int>> m_HideFlags; // instance id, its own hide flags
    int m_Slots[ManagerContext::kManagerCount] = {};
    std::unordered_set<int> m_Before;
};
