// The repair that the loader runs on freshly read scene objects through the awake queue
// (AwakeAfterLoadQueue::CheckConsistencyOfSceneObjects): components first, then game objects, so
// that whatever links a damaged file left between game objects and components agree both ways
// afterwards, and destroying either side first never reaches a freed object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

namespace
{
class LoadRepair : public SceneTest
{
};

// The scene a damage starts from: two game objects with a Transform and a recorder each, plus a
// recorder no game object lists yet.
struct DamagedScene
{
    GameObject* a = CreateGameObjectWithComponentIDs("A", {TestRecorder::kClassID});
    GameObject* b = CreateGameObjectWithComponentIDs("B", {TestRecorder::kClassID});
    Component* loose = static_cast<Component*>(Object::Produce(TestRecorder::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    Component* RecorderOf(GameObject* gameObject) const { return gameObject->GetComponentExactClassID(TestRecorder::kClassID); }
};

// A game object's stored component list (class id, instance id) followed by its other fields, as
// a file with instance ids holds it.
dynamic_array<uint8_t> StoredGameObject(const std::vector<std::pair<int, int>>& components)
{
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    auto put = [&stream](int word) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        for (int i = 0; i < 4; ++i)
            stream.push_back(bytes[i]);
    };
    put(static_cast<int>(components.size()));
    for (const auto& [classID, instanceID] : components)
    {
        put(classID);
        put(instanceID);
        put(0);
    }
    put(0); // layer
    put(0); // name length
    for (int i = 0; i < 3; ++i) // tag and active flag
        stream.push_back(0);
    return stream;
}

struct Damage
{
    const char* name;
    void (*apply)(DamagedScene& scene);
    const char* report;
};

const Damage kDamages[] = {
    {"a component names a game object that does not list it",
     [](DamagedScene& scene) { scene.loose->SetGameObjectInternal(scene.a); },
     "CheckConsistency: GameObject does not reference component TestRecorder. Fixing."},
    {"a game object lists the component of another game object",
     [](DamagedScene& scene) {
         Component* recorder = scene.RecorderOf(scene.b);
         scene.a->AddComponentToListNoAwake(recorder);
         recorder->SetGameObjectInternal(scene.b);
     },
     "Failed to load component (TestRecorder)! Removing it!"},
    {"a game object lists one component twice",
     [](DamagedScene& scene) { scene.a->AddComponentToListNoAwake(scene.RecorderOf(scene.a)); },
     "Component (TestRecorder) is listed more than once. Removing the extra entry!"},
    {"a component entry carries another class's id",
     [](DamagedScene& scene) {
         // A lists its recorder under the Transform's class id, ahead of its real Transform.
         Transform* transform = scene.a->GetTransformPtr();
         Component* recorder = scene.RecorderOf(scene.a);
         ReadObject(*scene.a,
                    StoredGameObject({{Transform::kClassID, recorder->GetInstanceID()},
                                      {Transform::kClassID, transform->GetInstanceID()}}),
                    0);
     },
     "Component TestRecorder is listed as Transform. Fixing!"},
};

void ExpectLinksAgree(GameObject& gameObject, const char* damage)
{
    int transforms = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        ASSERT_NE(component, nullptr) << damage;
        EXPECT_EQ(component->GetGameObjectPtr(), &gameObject) << damage;
        EXPECT_EQ(gameObject.GetComponentClassIDAtIndex(i), component->GetClassID()) << damage;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(gameObject.GetComponentAtIndex(j), component) << damage;
        transforms += component->GetClassID() == Transform::kClassID ? 1 : 0;
    }
    EXPECT_EQ(transforms, 1) << damage;
}
} // namespace

TEST_F(LoadRepair, EachDamageIsRepairedAndEitherSideMayBeDestroyedFirst)
{
    for (const bool componentsFirst : {false, true})
    {
        for (const Damage& damage : kDamages)
        {
            DamagedScene scene;
            damage.apply(scene);
            AwakeAfterLoadQueue queue(kMemTempAlloc);
            for (GameObject* gameObject : {scene.a, scene.b})
            {
                queue.Add(gameObject);
                for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                    if (Component* component = gameObject->GetComponentAtIndex(i))
                        queue.Add(component);
            }
            queue.Add(scene.loose);
            {
                CapturedReports reports;
                queue.CheckConsistencyOfSceneObjects();
                EXPECT_TRUE(reports.Contains(damage.report)) << damage.name << "\n" << reports.Text();
            }
            ExpectLinksAgree(*scene.a, damage.name);
            ExpectLinksAgree(*scene.b, damage.name);

            // Every component alive (the loose one, listed or not), then the game objects, or the
            // other way round.
            std::vector<int> components;
            for (Object* object : {static_cast<Object*>(scene.loose), static_cast<Object*>(scene.RecorderOf(scene.a)),
                                   static_cast<Object*>(scene.RecorderOf(scene.b))})
                if (object != nullptr)
                    components.push_back(object->GetInstanceID());
            std::vector<int> gameObjects {scene.a->GetInstanceID(), scene.b->GetInstanceID()};
            std::vector<int> order = componentsFirst ? components : gameObjects;
            const std::vector<int>& rest = componentsFirst ? gameObjects : components;
            order.insert(order.end(), rest.begin(), rest.end());
            for (int instanceID : order)
            {
                Object* object = Object::IDToPointer(instanceID);
                if (object == nullptr)
                    continue;
                if (IsDerivedFrom(object->GetClassID(), GameObject::kClassID))
                    DestroyObjectChecked(object);
                else
                    Object::DestroySingleObject(object);
            }
        }
    }
}

TEST_F(LoadRepair, ComponentsAreRepairedBeforeGameObjects)
{
    // A game object whose Transform entry names nothing, and whose real Transform names it: the
    // Transform is listed first, so the game object keeps it instead of adding a second one.
    GameObject* gameObject = CreateGameObjectNoComponents("Stray");
    auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ReadObject(*gameObject, StoredGameObject({{Transform::kClassID, -999998}}), 0);
    transform->SetGameObjectInternal(gameObject);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(gameObject);
    queue.Add(transform);
    CapturedReports reports;
    queue.CheckConsistencyOfSceneObjects();
    EXPECT_TRUE(reports.Contains("Component Transform could not be loaded when loading game object. Cleaning up!"));
    EXPECT_FALSE(reports.Contains("Adding one!")) << reports.Text();
    ASSERT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(gameObject->GetTransformPtr(), transform);
    DestroyObjectChecked(gameObject);
}

TEST_F(LoadRepair, AQueuedTwinOfAnObjectTheMainThreadReadIsDiscarded)
{
    // The main thread read the id while the loading thread's copy waited in the queue.
    const int instanceID = 90010;
    Object* first = Object::Produce(TestRecorder::kClassID, instanceID, kMemBaseObject, kCreationModeMainThread);
    Object* twin = Object::Produce(TestRecorder::kClassID, instanceID, kMemBaseObject, kCreationModeLoadingThread);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(twin);
    CapturedReports reports;
    queue.RegisterObjectInstanceIDs();
    EXPECT_TRUE(reports.Contains("were loaded again on the main thread; the second copies are discarded")) << reports.Text();
    EXPECT_EQ(Object::IDToPointer(instanceID), first);
    const int index = AwakeAfterLoadQueue::GetQueueForClassID(TestRecorder::kClassID);
    EXPECT_EQ(queue.GetQueueSize(index), 1u);
    if (queue.GetQueueSize(index) == 1)
    {
        EXPECT_EQ(queue.GetQueueEntries(index)[0].instanceID, 0) << "the twin's entry names nothing and never wakes";
    }
    Object::DestroySingleObject(first);
}
