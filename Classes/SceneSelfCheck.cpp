#include "Classes/SceneSelfCheck.h"

#include "Classes/SelfCheckSupport.h"

#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// How many components the layer-change message reached. The check registers this handler for the
// component base class, so every component class inherits it through the message tables.
int s_LayerChangeDeliveries = 0;

void CountLayerChange(Object*, int, MessageData&) { ++s_LayerChangeDeliveries; }

bool Expect(const char* what, int actual, int expected)
{
    if (actual == expected)
        return true;
    ORVEL_ERROR("Scene self-check: %s is %d, expected %d", what, actual, expected);
    return false;
}

int CountTypeTreeNodes(const TypeTree& tree)
{
    int count = 1;
    for (const TypeTree& child : tree.m_Children)
        count += CountTypeTreeNodes(child);
    return count;
}

} // namespace

void RegisterSceneSelfCheckHandlers() { RegisterMessageHandler(Component::kClassID, kLayerChanged, &CountLayerChange, 0); }

bool RunSceneSelfCheck(int roots, int dancersPerRoot, int bonesPerDancer)
{
    const int objectsBefore = Object::GetLoadedObjectCount();
    bool passed = true;

    // The scene: roots, dancers under each root, bones under each dancer; every game object with
    // its transform, made active from code.
    std::vector<GameObject*> all;
    std::vector<GameObject*> rootObjects;
    std::vector<GameObject*> dancers;
    for (int r = 0; r < roots; ++r)
    {
        GameObject* root = CreateChildGameObject(FormatString("Stage%d", r).c_str(), nullptr);
        rootObjects.push_back(root);
        all.push_back(root);
        for (int d = 0; d < dancersPerRoot; ++d)
        {
            GameObject* dancer = CreateChildGameObject(FormatString("Dancer%d", d).c_str(), root);
            dancers.push_back(dancer);
            all.push_back(dancer);
            for (int b = 0; b < bonesPerDancer; ++b)
                all.push_back(CreateChildGameObject(FormatString("Bone%d", b).c_str(), dancer));
        }
    }
    const int gameObjects = static_cast<int>(all.size());
    const int expectedObjects = 2 * gameObjects; // each game object and its transform
    passed &= Expect("objects created", Object::GetLoadedObjectCount() - objectsBefore, expectedObjects);
    passed &= Expect("active game objects", CountActiveGameObjects(), gameObjects);
    PrintToConsole("Scene: %d game objects (%d roots, %d dancers, %d bones), %d objects with their transforms\n",
                   gameObjects, roots, static_cast<int>(dancers.size()), gameObjects - roots - static_cast<int>(dancers.size()),
                   expectedObjects);

    // Deactivating the first dancer takes its bones out of the active hierarchy with it.
    if (!dancers.empty())
    {
        dancers[0]->Deactivate();
        passed &= Expect("active game objects after one dancer is deactivated", CountActiveGameObjects(),
                         gameObjects - 1 - bonesPerDancer);
        dancers[0]->Activate();
        passed &= Expect("active game objects after it is activated again", CountActiveGameObjects(), gameObjects);
    }

    // A built-in message through every game object: each layer change sends "OnLayersChanged"
    // to the components whose class handles it.
    s_LayerChangeDeliveries = 0;
    for (GameObject* gameObject : all)
        gameObject->SetLayer(8);
    passed &= Expect("\"OnLayersChanged\" deliveries", s_LayerChangeDeliveries, gameObjects);
    PrintToConsole("Message \"%s\": sent to %d game objects, delivered to %d components\n",
                   kLayerChanged.m_Name, gameObjects, s_LayerChangeDeliveries);

    // Every object of the scene through the write pass, and the stored layout of a game object.
    dynamic_array<uint8_t> stream(kMemDynamicArray);
    {
        MemoryCacheWriter cacher(stream);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cacher);
        for (GameObject* gameObject : all)
        {
            gameObject->RunTransfer(transfer);
            gameObject->GetTransformPtr()->RunTransfer(transfer);
        }
        passed &= transfer.GetCachedWriter().CompleteWriting();
    }
    TypeTree layout;
    if (!all.empty())
        BuildTypeTree(*all.front(), layout, 0);
    PrintToConsole("Stored form: %d objects in %zu bytes; a game object's layout has %d fields\n", expectedObjects,
                   stream.size(), CountTypeTreeNodes(layout));

    // The whole scene through the checked destruction: destroying the roots takes every child
    // hierarchy and every component with it.
    for (GameObject* root : rootObjects)
        DestroyObjectChecked(root);
    passed &= Expect("objects left after destruction", Object::GetLoadedObjectCount() - objectsBefore, 0);
    passed &= Expect("active game objects after destruction", CountActiveGameObjects(), 0);
    PrintToConsole("Destroyed %d objects; %d objects left\n", expectedObjects, Object::GetLoadedObjectCount() - objectsBefore);
    return passed;
}
