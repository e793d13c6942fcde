#pragma once
// Stand-ins for the engine component classes that the component rules name, and a fake script
// runtime behind the scripting bridge, for the rule, query and script-helper tests.
//
// The rules name classes, so the stand-ins carry the engine names and bases (the engine ids, except
// where this test program already uses the id: SpriteRenderer and Joint2D sit on free ids). Camera
// is left out: one rule-table test registers it late.
//
// The fake runtime: managed classes are FakeClass records (a name, a namespace, a base, the types
// their attributes require, the class that allows one instance per game object); a script asset is
// a FakeScript (class 115) that names its class, type code and editor flag; a script behaviour is a
// FakeBehaviour (class 114) bound to a class, with a managed instance once bound.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"

namespace rules_test
{
constexpr int kBehaviourID = kBehaviourClassID;
constexpr int kMaterialID = kMaterialClassID;
constexpr int kRendererID = kRendererClassID;
constexpr int kMeshRendererID = kMeshRendererClassID;
constexpr int kSpriteRendererID = 206; // 212 is a class-registry test class here
constexpr int kMeshFilterID = kMeshFilterClassID;
constexpr int kRigidbodyID = kRigidbodyClassID;
constexpr int kRigidbody2DID = kRigidbody2DClassID;
constexpr int kColliderID = kColliderClassID;
constexpr int kBoxColliderID = kBoxColliderClassID;
constexpr int kBoxColliderChildID = 204; // no engine class: derived from a class allowed twice
constexpr int kJointID = kJointClassID;
constexpr int kHingeJointID = kHingeJointClassID;
constexpr int kCollider2DID = kCollider2DClassID;
constexpr int kPolygonColliderBase2DID = kPolygonColliderBase2DClassID;
constexpr int kPolygonCollider2DID = kPolygonCollider2DClassID;
constexpr int kJoint2DID = 209; // 230 is in the transform tests' range
constexpr int kAudioBehaviourID = kAudioBehaviourClassID;
constexpr int kAudioListenerID = kAudioListenerClassID;
constexpr int kAudioSourceID = kAudioSourceClassID;
constexpr int kAudioLowPassFilterID = kAudioLowPassFilterClassID;
constexpr int kLightID = kLightClassID;
constexpr int kFlareLayerID = kFlareLayerClassID;
constexpr int kMonoBehaviourID = kMonoBehaviourClassID;
constexpr int kMonoScriptID = kMonoScriptClassID;
constexpr int kAssetBundleID = kAssetBundleClassID;
constexpr int kAssetBundleChildID = 231; // no engine class: derived from AssetBundle
constexpr int kCameraID = kCameraClassID;
constexpr int kUnregisteredID = 7;

template <int ClassID>
class RuleComponent : public Component
{
public:
    RuleComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return ClassID; }
};

// A stand-in for an engine class that is no component.
template <int ClassID>
class RuleObject : public EditorExtension
{
public:
    RuleObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return ClassID; }
};

// A script asset: names its class; the type code and editor flag say whether it can be attached.
class FakeScript : public EditorExtension
{
public:
    FakeScript(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kMonoScriptID; }
    const char* GetName() const override { return m_Name.c_str(); }

    std::string m_Name;
    ScriptingClass* m_Class = nullptr;
    int m_TypeCode = 0;
    bool m_Editor = false;
};

// A script behaviour; the bridge binds it to a class and gives it a managed instance.
class FakeBehaviour : public Component
{
public:
    FakeBehaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kMonoBehaviourID; }
    bool IsScriptComponent() const override { return true; }
    void Reset() override { SceneEvents().push_back("behaviour:reset"); }

    ScriptingClass* m_Class = nullptr;
    void* m_Instance = nullptr;
    bool m_Destroying = false;
};

struct RuleClass
{
    int classID;
    int baseClassID;
    const char* name;
    ObjectFactory factory; // null: abstract
    int size = sizeof(RuleComponent<0>);
};

// Bases before the classes derived from them.
inline const RuleClass kRuleClasses[] = {
    {kRendererID, Component::kClassID, "Renderer", nullptr},
    {kMeshRendererID, kRendererID, "MeshRenderer", &ProduceObjectOfClass<RuleComponent<kMeshRendererID>>},
    {kSpriteRendererID, kRendererID, "SpriteRenderer", &ProduceObjectOfClass<RuleComponent<kSpriteRendererID>>},
    {kMeshFilterID, Component::kClassID, "MeshFilter", &ProduceObjectOfClass<RuleComponent<kMeshFilterID>>},
    {kRigidbodyID, Component::kClassID, "Rigidbody", &ProduceObjectOfClass<RuleComponent<kRigidbodyID>>},
    {kRigidbody2DID, Component::kClassID, "Rigidbody2D", &ProduceObjectOfClass<RuleComponent<kRigidbody2DID>>},
    {kColliderID, Component::kClassID, "Collider", nullptr},
    {kBoxColliderID, kColliderID, "BoxCollider", &ProduceObjectOfClass<RuleComponent<kBoxColliderID>>},
    {kBoxColliderChildID, kBoxColliderID, "TestBoxColliderChild",
     &ProduceObjectOfClass<RuleComponent<kBoxColliderChildID>>},
    {kJointID, Component::kClassID, "Joint", nullptr},
    {kHingeJointID, kJointID, "HingeJoint", &ProduceObjectOfClass<RuleComponent<kHingeJointID>>},
    {kCollider2DID, Component::kClassID, "Collider2D", nullptr},
    {kPolygonColliderBase2DID, kCollider2DID, "PolygonColliderBase2D", nullptr},
    {kPolygonCollider2DID, kPolygonColliderBase2DID, "PolygonCollider2D",
     &ProduceObjectOfClass<RuleComponent<kPolygonCollider2DID>>},
    {kJoint2DID, Component::kClassID, "Joint2D", &ProduceObjectOfClass<RuleComponent<kJoint2DID>>},
    {kAudioBehaviourID, Component::kClassID, "AudioBehaviour", nullptr},
    {kAudioListenerID, kAudioBehaviourID, "AudioListener", &ProduceObjectOfClass<RuleComponent<kAudioListenerID>>},
    {kAudioSourceID, kAudioBehaviourID, "AudioSource", &ProduceObjectOfClass<RuleComponent<kAudioSourceID>>},
    {kAudioLowPassFilterID, Component::kClassID, "AudioLowPassFilter",
     &ProduceObjectOfClass<RuleComponent<kAudioLowPassFilterID>>},
    {kFlareLayerID, Component::kClassID, "FlareLayer", &ProduceObjectOfClass<RuleComponent<kFlareLayerID>>},
    {kLightID, Component::kClassID, "Light", &ProduceObjectOfClass<RuleComponent<kLightID>>},
    {kBehaviourID, Component::kClassID, "Behaviour", nullptr},
    {kMonoBehaviourID, kBehaviourID, "MonoBehaviour", &ProduceObjectOfClass<FakeBehaviour>, sizeof(FakeBehaviour)},
    {kMonoScriptID, EditorExtension::kClassID, "MonoScript", &ProduceObjectOfClass<FakeScript>, sizeof(FakeScript)},
    {kMaterialID, EditorExtension::kClassID, "Material", &ProduceObjectOfClass<RuleObject<kMaterialID>>},
    {kAssetBundleID, EditorExtension::kClassID, "AssetBundle", &ProduceObjectOfClass<RuleObject<kAssetBundleID>>},
    {kAssetBundleChildID, kAssetBundleID, "TestAssetBundleChild",
     &ProduceObjectOfClass<RuleObject<kAssetBundleChildID>>},
};

inline void RegisterRuleClasses()
{
    for (const RuleClass& rule : kRuleClasses)
        Object::RegisterClassInfo(rule.classID, rule.baseClassID, rule.name, rule.size,
                                  rule.factory != nullptr ? rule.factory : &ProduceNothing, rule.factory == nullptr);
}

// Late registration as the start-up does it: through the set-up table, whose register phase also
// rebuilds the derived-from matrix; the table is freed again for the other tests.
inline void RegisterThroughSetUpTable(int classID, ClassCallback registerClass)
{
    RegisterClassCallbacks(classID, registerClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

inline void EnsureRuleClassesRegistered()
{
    if (Object::ClassIDToClassRecord(kRendererID) == nullptr)
        RegisterThroughSetUpTable(kRendererID, &RegisterRuleClasses);
}

// The scene fixture with the stand-ins registered and the rule tables refilled per test (other
// suites may have registered classes since the last fill).
class RuleTest : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        EnsureRuleClassesRegistered();
    }

    void SetUp() override
    {
        SceneTest::SetUp();
        ClearComponentRequirementTables();
    }

    void TearDown() override
    {
        // A test that takes the tables down must not leave the program without them.
        CreateComponentRequirementTables();
        SceneTest::TearDown();
    }
};

// --- The fake script runtime ---

struct FakeManagedObject
{
    ScriptingClass* klass = nullptr;
};
} // namespace rules_test

// The managed class of the fake runtime (the bridge only passes it around).
struct ScriptingClass
{
    std::string name;
    std::string nameSpace;
    ScriptingClass* base = nullptr;
    std::vector<ScriptingClass*> required;
    ScriptingClass* disallowing = nullptr;
    // A System.Type object for it.
    rules_test::FakeManagedObject typeObject;
};

namespace rules_test
{
struct FakeRuntime
{
    std::vector<std::unique_ptr<ScriptingClass>> classes;
    std::map<int, ScriptingClass*> engineClasses;
    std::map<ScriptingClass*, int> scripts; // class -> script instance id
    std::map<Object*, std::unique_ptr<FakeManagedObject>> wrappers;
    std::vector<std::unique_ptr<FakeManagedObject>> instances;
    std::vector<std::string> calls;
    // Set: binding a behaviour destroys it (as a script's Awake may).
    bool destroyOnBind = false;

    ScriptingClass* NewClass(const char* name, ScriptingClass* base, const char* nameSpace = "")
    {
        classes.push_back(std::make_unique<ScriptingClass>());
        ScriptingClass* klass = classes.back().get();
        klass->name = name;
        klass->nameSpace = nameSpace;
        klass->base = base;
        klass->typeObject.klass = klass;
        return klass;
    }
    // The managed class of an engine class, its base chain following the registry.
    ScriptingClass* EngineClass(int classID)
    {
        if (Object::ClassIDToClassRecord(classID) == nullptr)
            return nullptr;
        auto found = engineClasses.find(classID);
        if (found != engineClasses.end())
            return found->second;
        ScriptingClass* base = classID != 0 ? EngineClass(Object::GetSuperClassID(classID)) : nullptr;
        ScriptingClass* klass = NewClass(Object::ClassIDToString(classID), base, "OrvelEngine");
        engineClasses[classID] = klass;
        return klass;
    }
    // A script class derived from the behaviour base (or the given base).
    ScriptingClass* ScriptClass(const char* name, ScriptingClass* base = nullptr)
    {
        return NewClass(name, base != nullptr ? base : EngineClass(kMonoBehaviourID));
    }
    FakeScript* Script(ScriptingClass* klass, int typeCode = 0, bool editor = false)
    {
        auto* script = static_cast<FakeScript*>(Object::Produce(kMonoScriptID, 0, kMemBaseObject, kCreationModeMainThread));
        script->m_Name = klass->name;
        script->m_Class = klass;
        script->m_TypeCode = typeCode;
        script->m_Editor = editor;
        scripts[klass] = script->GetInstanceID();
        return script;
    }
    void Bind(Component* behaviour, ScriptingClass* klass)
    {
        auto* fake = static_cast<FakeBehaviour*>(behaviour);
        fake->m_Class = klass;
        instances.push_back(std::make_unique<FakeManagedObject>());
        instances.back()->klass = klass;
        fake->m_Instance = instances.back().get();
        if (destroyOnBind)
            DestroyObjectChecked(behaviour);
    }
    // Every script asset the runtime made or was given.
    void DestroyScripts()
    {
        for (const auto& entry : scripts)
            Object::DestroySingleObject(Object::IDToPointer(entry.second));
        scripts.clear();
    }
};

inline FakeRuntime*& Runtime()
{
    static FakeRuntime* s_Runtime = nullptr;
    return s_Runtime;
}

inline ScriptingBridge MakeFakeBridge()
{
    ScriptingBridge bridge;
    bridge.getOrCreateManagedWrapper = [](Object* object) -> ScriptingObjectPtr {
        if (object->GetClassID() == kMonoBehaviourID)
            return static_cast<FakeBehaviour*>(object)->m_Instance;
        auto& wrapper = Runtime()->wrappers[object];
        if (wrapper == nullptr)
        {
            wrapper = std::make_unique<FakeManagedObject>();
            wrapper->klass = Runtime()->EngineClass(object->GetClassID());
        }
        return wrapper.get();
    };
    bridge.scriptingObjectGetClass = [](ScriptingObjectPtr object) {
        return static_cast<FakeManagedObject*>(object)->klass;
    };
    bridge.getScriptingClassFromSystemType = [](ScriptingObjectPtr type) {
        return static_cast<FakeManagedObject*>(type)->klass;
    };
    bridge.scriptingClassIsSubclassOf = [](ScriptingClass* klass, ScriptingClass* base) {
        for (ScriptingClass* current = klass; current != nullptr; current = current->base)
            if (current == base)
                return true;
        return false;
    };
    bridge.scriptingClassGetName = [](ScriptingClass* klass) { return klass->name.c_str(); };
    bridge.scriptingClassGetNamespace = [](ScriptingClass* klass) { return klass->nameSpace.c_str(); };
    bridge.classIDToScriptingClass = [](int classID) { return Runtime()->EngineClass(classID); };
    bridge.getMonoBehaviourClass = [] { return Runtime()->EngineClass(kMonoBehaviourID); };
    bridge.findMonoScriptByClass = [](ScriptingClass* klass) -> Object* {
        auto found = Runtime()->scripts.find(klass);
        return found != Runtime()->scripts.end() ? Object::IDToPointer(found->second) : nullptr;
    };
    bridge.findMonoScriptByClassName = [](const char* name) -> Object* {
        for (const auto& entry : Runtime()->scripts)
            if (entry.first->name == name)
                return Object::IDToPointer(entry.second);
        return nullptr;
    };
    bridge.createMonoScriptForClass = [](ScriptingClass* klass) -> Object* {
        Runtime()->calls.push_back("createScript " + klass->name);
        return Runtime()->Script(klass);
    };
    bridge.getScriptTypeCode = [](Object* script) { return static_cast<FakeScript*>(script)->m_TypeCode; };
    bridge.isEditorScript = [](Object* script) { return static_cast<FakeScript*>(script)->m_Editor; };
    bridge.getScriptClassNameOfScript = [](Object* script) { return static_cast<FakeScript*>(script)->m_Name.c_str(); };
    bridge.getScriptClass = [](Object* script) { return static_cast<FakeScript*>(script)->m_Class; };
    bridge.behaviourSetScript = [](Component* behaviour, Object* script) {
        Runtime()->calls.push_back("setScript " + std::string(script->GetName()));
        Runtime()->Bind(behaviour, static_cast<FakeScript*>(script)->m_Class);
    };
    bridge.behaviourSetScriptFromClass = [](Component* behaviour, ScriptingClass* klass) {
        Runtime()->calls.push_back("setScriptFromClass " + klass->name);
        Runtime()->Bind(behaviour, klass);
    };
    bridge.behaviourGetClass = [](Component* behaviour) { return static_cast<FakeBehaviour*>(behaviour)->m_Class; };
    bridge.behaviourGetInstance = [](Component* behaviour) -> ScriptingObjectPtr {
        return static_cast<FakeBehaviour*>(behaviour)->m_Instance;
    };
    bridge.behaviourIsDestroying = [](Component* behaviour) { return static_cast<FakeBehaviour*>(behaviour)->m_Destroying; };
    bridge.getRequiredComponents = [](ScriptingClass* klass, dynamic_array<ScriptingClass*>& out) {
        for (ScriptingClass* type : klass->required)
            out.push_back(type);
    };
    bridge.getParentTypeDisallowingMultipleInclusion = [](ScriptingClass* klass) -> ScriptingClass* {
        for (ScriptingClass* current = klass; current != nullptr; current = current->base)
            if (current->disallowing == current)
                return current;
        return nullptr;
    };
    return bridge;
}

// The rule fixture with the fake runtime registered behind the bridge.
class ScriptRuleTest : public RuleTest
{
protected:
    void SetUp() override
    {
        RuleTest::SetUp();
        m_Runtime = std::make_unique<FakeRuntime>();
        Runtime() = m_Runtime.get();
        const ScriptingBridge bridge = MakeFakeBridge();
        SetScriptingBridge(&bridge);
    }
    void TearDown() override
    {
        m_Runtime->DestroyScripts();
        SetScriptingBridge(nullptr);
        Runtime() = nullptr;
        RuleTest::TearDown();
    }
    FakeRuntime& Fake() { return *m_Runtime; }

    std::unique_ptr<FakeRuntime> m_Runtime;
};
} // namespace rules_test
