/*
 * Builds a hierarchy of four game objects, clones it, compares the two and then destroys both,
 * with the loaded-object count taken between the steps. RunCloneSelfCheck drives the run and hands
 * the two roots to CheckCopy for names, links and positions. Results go through Check, which
 * reports a failure and returns it, and are joined with &= rather than &&, so one failed check
 * does not hide the later ones. Counts are differences from the values at the start, so objects
 * already loaded don't matter.
 */
#include "Classes/CloneSelfCheck.h"

#include "Classes/SelfCheckSupport.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/CloneObject.h"

namespace
{
constexpr int kChildren = 3;
const char* const kChildNames[kChildren] = {"Left", "Centre", "Right"};

bool Check(const char* what, bool passed)
{
    if (!passed)
        ORVEL_ERROR("Clone self-check: %s", what);
    return passed;
}

bool CheckCount(const char* what, int actual, int expected)
{
    return Check(FormatString("%s is %d, expected %d", what, actual, expected).c_str(), actual == expected);
}

bool SameName(GameObject* gameObject, const char* name)
{
    return gameObject != nullptr && std::strcmp(gameObject->GetName(), name) == 0;
}

// The copy's names and links: the root renamed, the children named as their sources, each child
// parented to the copied root (never to a source) and the copied root without a parent.
bool CheckCopy(GameObject& source, GameObject& copy)
{
    bool passed = Check("the copy's root is named \"Troupe(Clone)\"", SameName(&copy, "Troupe(Clone)"));
    Transform* sourceRoot = source.GetTransformPtr();
    Transform* copyRoot = copy.GetTransformPtr();
    // The checks below go through this pointer, so a missing Transform ends them here.
    if (!Check("the copy has a Transform", copyRoot != nullptr))
        return false;
    passed &= Check("the copy's root has no parent", copyRoot->GetParent() == nullptr);
    passed &= CheckCount("the copy's child count", copyRoot->GetChildrenCount(), kChildren);
    // Bounded by both counts: GetChild needs an existing child and kChildNames has three entries,
    // so a copy with two or five children is still examined without leaving either.
    for (int i = 0; i < copyRoot->GetChildrenCount() && i < kChildren; ++i)
    {
        Transform* child = copyRoot->GetChild(i);
        passed &= Check(FormatString("copied child %d is named \"%s\"", i, kChildNames[i]).c_str(),
                        SameName(copyRoot->GetChildGameObject(i), kChildNames[i]));
        passed &= Check(FormatString("copied child %d is a new Transform", i).c_str(),
                        child != nullptr && child != sourceRoot->GetChild(i));
        passed &= Check(FormatString("copied child %d has the copied root as its parent", i).c_str(),
                        child != nullptr && child->GetParent() == copyRoot);
        // An exact comparison works here: the source children sit at x = 0, 1 and 2, which a float
        // holds exactly.
        passed &= Check(FormatString("copied child %d keeps its local position", i).c_str(),
                        child != nullptr && child->GetLocalPosition().x == static_cast<float>(i));
    }
    passed &= Check("the copy's root is active in the hierarchy", copy.IsActiveInHierarchy());
    passed &= Check("the source keeps its name", SameName(&source, "Troupe"));
    passed &= CheckCount("the source's child count", sourceRoot->GetChildrenCount(), kChildren);
    return passed;
}
} // namespace

int RunCloneSelfCheck()
{
    const int objectsBefore = Object::GetLoadedObjectCount();
    const int activeBefore = CountActiveGameObjects();

    GameObject* source = CreateChildGameObject("Troupe", nullptr);
    for (int i = 0; i < kChildren; ++i)
        CreateChildGameObject(kChildNames[i], source)->GetTransformPtr()->SetLocalPosition({static_cast<float>(i), 0.0f, 0.0f});
    const int sourceObjects = Object::GetLoadedObjectCount() - objectsBefore;

    // Four game objects with a Transform each: 2 * (3 + 1) = 8 objects.
    bool passed = CheckCount("objects of the source hierarchy", sourceObjects, 2 * (kChildren + 1));
    const Vector3f position(0.0f, 0.0f, 4.0f);
    Object* copyObject = CloneObjectAt(source, position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // The class ID is tested before the cast, as the clone comes back as a plain Object.
    GameObject* copy = copyObject != nullptr && copyObject->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(copyObject)
                                                                                                  : nullptr;
    // With 100 objects loaded before, 108 after the build and 116 after the clone, this is 116 -
    // 100 - 8 = 8.
    const int copiedObjects = Object::GetLoadedObjectCount() - objectsBefore - sourceObjects;
    passed &= Check("the clone gives a game object", copy != nullptr);
    passed &= CheckCount("objects made by the clone", copiedObjects, sourceObjects);
    // The same 8 as above for another reason: Transforms aren't counted here, but both hierarchies
    // of four are.
    passed &= CheckCount("active game objects after the clone", CountActiveGameObjects() - activeBefore, 2 * (kChildren + 1));
    if (copy != nullptr)
    {
        passed &= CheckCopy(*source, *copy);
        passed &= Check("the copy's root is placed at (0, 0, 4)", copy->GetTransformPtr()->GetPosition().z == 4.0f);
    }

    DestroyObjectChecked(source);
    DestroyObjectChecked(copy);
    // Taken after both destructions; anything above 0 is an object that outlived them.
    const int objectsLeft = Object::GetLoadedObjectCount() - objectsBefore;
    passed &= CheckCount("objects left after both hierarchies are destroyed", objectsLeft, 0);
    PrintToConsole("Clone: a hierarchy of %d objects instantiated as %d new objects (%s), %d objects left after destruction\n",
                   sourceObjects, copiedObjects, passed ? "checks passed" : "checks FAILED", objectsLeft);
    return passed ? 0 : 1;
}
