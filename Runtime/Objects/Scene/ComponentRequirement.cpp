#include "Runtime/Objects/Scene/ComponentRequirement.h"

#include <map>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
using ComponentClassMap = std::map<int, ComponentClassSet, std::less<int>,
                                   LabelledAllocator<std::pair<const int, ComponentClassSet>, kMemResource>>;

struct ComponentRequirementTables
{
    ComponentClassMap required;
    ComponentClassMap conflicts;
    ComponentClassSet allowedMoreThanOnce;
    bool filled = false;
};

struct ClassRule
{
    const char* className;
    const char* otherClassName;
};

// "className requires otherClassName", in rule order. Several rules for one class add to its set.
// Some of the named classes are not part of this system (WorldParticleCollider, TextMesh, Halo);
// their rules are kept so that the table stays the one rule list, and resolve to nothing.
constexpr ClassRule kRequiredComponentRules[] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"Rigidbody", "Transform"},
    {"Rigidbody2D", "Transform"},
    {"Collider2D", "Transform"},
    {"Joint2D", "Transform"},
    {"Joint2D", "Rigidbody2D"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"TextMesh", "MeshRenderer"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
    {"Canvas", "RectTransform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// Pairs that cannot share a game object; each is entered in both directions.
constexpr ClassRule kConflictingComponentPairs[] = {
    {"MeshFilter", "SpriteRenderer"},
    {"MeshRenderer", "SpriteRenderer"},
};
// Every 3D physics class conflicts with every 2D one.
constexpr const char* kPhysics3DClasses[] = {"Rigidbody", "Collider", "Joint", "ConstantForce"};
constexpr const char* kPhysics2DClasses[] = {"Rigidbody2D", "Collider2D", "Joint2D"};

// Exact classes only: a class derived from one of these is allowed once unless it is listed itself.
constexpr const char* kAllowedMoreThanOnce[] = {
    "SpringJoint2D", "DistanceJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D",
    "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "SpringJoint",
    "AudioSource", "OffMeshLink", "Skybox", "MonoBehaviour",
    "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
    "CircleCollider2D", "BoxCollider2D", "EdgeCollider2D", "PolygonCollider2D",
    "NetworkView",
};

ComponentRequirementTables* s_Tables = nullptr;

const ComponentClassSet& EmptyClassSet()
{
    // An empty std::set allocates nothing, so this static never touches the memory manager.
    static const ComponentClassSet s_Empty;
    return s_Empty;
}

// Puts otherClass into the set of className and of every registered class derived from it. The
// derived classes come from the derived-from matrix, so the matrix must be current.
void AddRuleForDerivedClasses(ComponentClassMap& table, const char* className, const char* otherClassName)
{
    const int classID = Object::CStringToClassID(className);
    const int otherClassID = Object::CStringToClassID(otherClassName);
    if (classID < 0 || otherClassID < 0)
        return;
    dynamic_array<int> derivedClassIDs(kMemTempAlloc);
    Object::FindAllDerivedClasses(classID, derivedClassIDs, false);
    for (int derivedClassID : derivedClassIDs)
        table[derivedClassID].insert(otherClassID);
}

void FillTables(ComponentRequirementTables& tables)
{
    for (const ClassRule& rule : kRequiredComponentRules)
        AddRuleForDerivedClasses(tables.required, rule.className, rule.otherClassName);

    for (const ClassRule& pair : kConflictingComponentPairs)
    {
        AddRuleForDerivedClasses(tables.conflicts, pair.className, pair.otherClassName);
        AddRuleForDerivedClasses(tables.conflicts, pair.otherClassName, pair.className);
    }
    for (const char* physics3D : kPhysics3DClasses)
    {
        for (const char* physics2D : kPhysics2DClasses)
        {
            AddRuleForDerivedClasses(tables.conflicts, physics3D, physics2D);
            AddRuleForDerivedClasses(tables.conflicts, physics2D, physics3D);
        }
    }

    for (const char* className : kAllowedMoreThanOnce)
    {
        const int classID = Object::CStringToClassID(className);
        if (classID >= 0)
            tables.allowedMoreThanOnce.insert(classID);
    }
    tables.filled = true;
}

// The tables, filled on first use; null (after a report naming the caller) when they do not exist.
ComponentRequirementTables* GetFilledTables(const char* operation)
{
    if (s_Tables == nullptr)
    {
        ORVEL_ERROR("%s: the component rule tables do not exist; no rule applies.", operation);
        return nullptr;
    }
    if (!s_Tables->filled)
        FillTables(*s_Tables);
    return s_Tables;
}

const ComponentClassSet& FindClassSet(const ComponentClassMap& table, int classID)
{
    const auto found = table.find(classID);
    return found != table.end() ? found->second : EmptyClassSet();
}

RegisterRuntimeInitializeAndCleanup s_ComponentRequirementCallbacks(CreateComponentRequirementTables,
                                                                    DestroyComponentRequirementTables);
} // namespace

void CreateComponentRequirementTables()
{
    if (s_Tables != nullptr)
        return;
    s_Tables = ORVEL_NEW(kMemResource, ComponentRequirementTables)();
}

void DestroyComponentRequirementTables()
{
    ORVEL_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
}

bool ComponentRequirementTablesExist() { return s_Tables != nullptr; }

bool AreComponentRequirementTablesFilled() { return s_Tables != nullptr && s_Tables->filled; }

void ClearComponentRequirementTables()
{
    if (s_Tables == nullptr)
        return;
    s_Tables->required.clear();
    s_Tables->conflicts.clear();
    s_Tables->allowedMoreThanOnce.clear();
    s_Tables->filled = false;
}

const ComponentClassSet& GetRequiredComponents(int classID)
{
    const ComponentRequirementTables* tables = GetFilledTables("GetRequiredComponents");
    return tables != nullptr ? FindClassSet(tables->required, classID) : EmptyClassSet();
}

const ComponentClassSet& GetConflictingComponents(int classID)
{
    const ComponentRequirementTables* tables = GetFilledTables("GetConflictingComponents");
    return tables != nullptr ? FindClassSet(tables->conflicts, classID) : EmptyClassSet();
}

bool IsComponentAllowedMoreThanOnce(int classID)
{
    const ComponentRequirementTables* tables = GetFilledTables("IsComponentAllowedMoreThanOnce");
    return tables != nullptr && tables->allowedMoreThanOnce.count(classID) != 0;
}
