// The animation binding registry: the field tables a type tree gives (kinds, dotted hashes, the
// flags that keep a field out), then curves bound through real objects: a game object with its
// transform, a mesh renderer and a script behaviour of the test scripts, and a child with a sprite
// renderer; floats, bools and object references, the registered custom bindings, and the bindings
// that must not bind (unknown fields, stored bytes beyond the tables, scripts that changed).
#include "Runtime/Mono/AnimationBindingCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Used both to load the module in EnsureBindingTestWorld and to look classes up in
// BindingTestClass, so the two cannot drift apart.
constexpr const char* kBindingTestsModule = "OrvelAnimationBindingTests.dll";
constexpr const char* kBindingTestsNamespace = "AnimationBindingTests";

// Expected values go through the same hash function as the code under test, so only the
// AnimationBindingHash test ties that function to known numbers.
uint32_t Hash(const char* text) { return ComputeAnimationAttributeHash(text); }

// ---- Field tables from a type tree ----------------------------------------------------------

TypeTree& AddNode(TypeTree& father, const char* name, const char* type, uint32_t metaFlags, int32_t offset)
{
    // Links the node both ways, from the father's child list and back through m_Father. The offset
    // is stored as given, and the tests pass -1 for a field without a byte offset.
    TypeTree& node = father.m_Children.emplace_back();
    node.m_Father = &father;
    node.m_FieldName.assign(name);
    node.m_TypeName.assign(type);
    node.m_MetaFlags = metaFlags;
    node.m_ByteOffset = offset;
    return node;
}

const BindingFieldTable::Entry* FindEntry(const BindingFieldTable& table, const char* path)
{
    // Searches linearly on purpose of independence: a table in the wrong order still finds its
    // entries here, and the order is checked separately in the first table test.
    for (uint32_t i = 0; i < table.entryCount; ++i)
        if (table.entries[i].hash == Hash(path))
            return &table.entries[i];
    return nullptr;
}

TEST(AnimationBindingHash, IsTheStandardCRC32OfTheDottedPath)
{
    // This is the published check value of CRC-32 for these nine digits. For an empty text the
    // initial value and the final inversion cancel out, which gives 0.
    EXPECT_EQ(Hash("123456789"), 0xCBF43926u);
    EXPECT_EQ(Hash(""), 0u);
    // The running state of a parent extended by "." and the child's name gives the dotted path's hash.
    uint32_t state = CRC32ExtendState(kCRC32EmptyState, "m_Color", 7);
    // The separator goes in before the child's name, and the lengths leave out the terminating
    // zero. A parent's state can thus be reused for each child without hashing the parent's name
    // again.
    state = CRC32ExtendState(CRC32ExtendState(state, ".", 1), "r", 1);
    // The running state is not yet inverted, so the final inversion is applied here before
    // comparing with a finished hash.
    EXPECT_EQ(~state, Hash("m_Color.r"));
}

TEST(AnimationBindingFieldTable, TakesFloatsAndBoolsWithTheirOffsetsSortedByHash)
{
    TypeTree root;
    // The root gets a name so that the case "Base.m_Speed" below can show that paths start at the
    // root's children.
    root.m_FieldName.assign("Base");
    AddNode(root, "m_Speed", "float", 0, 8);
    AddNode(root, "m_Flag", "bool", 0, 12);
    AddNode(root, "m_Count", "int", 0, 16);
    // Differs from m_Enabled on the next line only in its flags and offset: a UInt8 counts as a
    // bool when it is marked to be treated as one, and hiding it in the editor does not keep it
    // out.
    AddNode(root, "m_Byte", "UInt8", 0, 20);
    AddNode(root, "m_Enabled", "UInt8", kMetaTreatIntegerValueAsBoolean | kMetaHideInEditor, 21);
    // A negative offset means the field has no place in the object, so it gets no entry although
    // its type fits.
    AddNode(root, "m_Outside", "float", 0, -1);
    AddNode(root, "m_Locked", "float", kMetaDontAnimate, 24);
    // The colour itself is no float or bool and gets no entry; its channels do, under their dotted
    // paths. The case "r" checks that a bare child name finds nothing.
    TypeTree& colour = AddNode(root, "m_Color", "ColorRGBA", 0, 28);
    AddNode(colour, "r", "float", 0, 28);
    AddNode(colour, "g", "float", 0, 32);
    // A field kept out of animation still has its nested fields judged by their own flags.
    TypeTree& frozen = AddNode(root, "m_Frozen", "Vector2f", kMetaDontAnimate, 36);
    AddNode(frozen, "x", "float", 0, 36);
    AddNode(frozen, "y", "float", kMetaDontAnimate, 40);

    // With no managed class and no instance the table describes a native class, and the offsets
    // are the byte offsets of the nodes.
    BindingFieldTable* table = BuildBindingFieldTable(root, 23, nullptr, nullptr, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->classID, 23);
    EXPECT_EQ(table->managedClass, nullptr);
    const struct
    {
        const char* path;
        int32_t offset; // -1: no entry
        int32_t kind;
    } cases[] = {
        {"m_Speed", 8, kBoundKindFloatField},     {"m_Flag", 12, kBoundKindBoolField},  {"m_Count", -1, 0},
        {"m_Byte", -1, 0},                        {"m_Enabled", 21, kBoundKindBoolField}, {"m_Outside", -1, 0},
        {"m_Locked", -1, 0},                      {"m_Color", -1, 0},                   {"m_Color.r", 28, kBoundKindFloatField},
        {"m_Color.g", 32, kBoundKindFloatField},  {"r", -1, 0},                         {"m_Frozen.x", 36, kBoundKindFloatField},
        {"m_Frozen.y", -1, 0},                    {"Base.m_Speed", -1, 0},
    };
    // Counts the cases that must have an entry, six here: m_Speed, m_Flag, m_Enabled, m_Color.r,
    // m_Color.g and m_Frozen.x. Comparing it with the table's count catches extra entries that no
    // case names.
    uint32_t expected = 0;
    for (const auto& c : cases)
    {
        const BindingFieldTable::Entry* entry = FindEntry(*table, c.path);
        if (c.offset == -1)
        {
            EXPECT_EQ(entry, nullptr) << c.path;
            continue;
        }
        ++expected;
        ASSERT_NE(entry, nullptr) << c.path;
        EXPECT_EQ(entry->offset, c.offset) << c.path;
        EXPECT_EQ(entry->kind, c.kind) << c.path;
    }
    EXPECT_EQ(table->entryCount, expected);
    // The strict comparison also rules out two entries with the same hash.
    for (uint32_t i = 1; i < table->entryCount; ++i)
        EXPECT_LT(table->entries[i - 1].hash, table->entries[i].hash) << "entries not sorted as unsigned numbers";
    FreeBindingFieldTable(table);

    TypeTree empty;
    // A tree without fields still gives a table object, with no entry array, and that table has to
    // be freed like any other.
    BindingFieldTable* none = BuildBindingFieldTable(empty, 4, nullptr, nullptr, 0);
    EXPECT_EQ(none->entryCount, 0u);
    EXPECT_EQ(none->entries, nullptr);
    FreeBindingFieldTable(none);
}

TEST(AnimationBindingFieldTable, ScriptFieldsAreMeasuredFromTheInstanceAndKeptInsideIt)
{
    // Takes the place of a managed object of 32 bytes. Script fields are located by the distance
    // of m_DirectData from its start, not by the node's byte offset.
    alignas(16) char instance[32] = {};
    float outside = 0.0f;
    TypeTree root;
    // The byte offset 12 would fit into the instance, but the data pointer lies elsewhere, so the
    // field must be left out.
    AddNode(root, "m_Enabled", "UInt8", kMetaTreatIntegerValueAsBoolean, 12).m_DirectData = &outside; // a native field
    AddNode(root, "first", "float", 0, -1).m_DirectData = instance + 16;
    // The four bytes at 28 end exactly at 32, the last place where a float fits; the next field
    // starts at 32 and is already outside.
    AddNode(root, "last", "float", 0, -1).m_DirectData = instance + 28;
    AddNode(root, "beyond", "float", 0, -1).m_DirectData = instance + 32;
    AddNode(root, "none", "float", 0, -1);
    BindingFieldTable* table = BuildBindingFieldTable(root, kMonoBehaviourClassID, nullptr, instance, sizeof(instance));
    // Two of the five fields remain: the native one, the one past the end and the one without a
    // data pointer are dropped.
    ASSERT_EQ(table->entryCount, 2u);
    ASSERT_NE(FindEntry(*table, "first"), nullptr);
    EXPECT_EQ(FindEntry(*table, "first")->offset, 16);
    ASSERT_NE(FindEntry(*table, "last"), nullptr);
    EXPECT_EQ(FindEntry(*table, "last")->offset, 28);
    FreeBindingFieldTable(table);
}

TEST(AnimationBoundValue, FieldKindsReadAndWriteMemoryAndBoolsSwitchBeyondAThousandth)
{
    float number = 2.5f;
    // Neither 0 nor 1, so the read below shows that a bool is normalised to 1 rather than
    // converted from its byte value.
    uint8_t flag = 7;
    BoundValue asFloat{&number, kBoundKindFloatField, nullptr, nullptr};
    BoundValue asBool{&flag, kBoundKindBoolField, nullptr, nullptr};
    EXPECT_TRUE(IsFieldKind(asFloat));
    EXPECT_TRUE(IsFieldKind(asBool));
    // The active state is also a bool but has no byte to point at, so it must not be taken for a
    // field in memory.
    EXPECT_FALSE(IsFieldKind(BoundValue{nullptr, kBoundKindGameObjectActive, nullptr, nullptr}));
    EXPECT_EQ(GetBoundFloat(asFloat), 2.5f);
    EXPECT_EQ(GetBoundFloat(asBool), 1.0f) << "any non-zero byte reads as true";
    SetBoundFloat(asFloat, -3.25f);
    EXPECT_EQ(number, -3.25f);
    const struct
    {
        // The threshold applies to the magnitude and is exclusive: 0.001 and -0.001 store 0, while
        // 0.0011 and -0.002 store 1. What is stored is exactly 0 or 1, never the number itself.
        float value;
        uint8_t stored;
    } cases[] = {{0.0005f, 0}, {-0.002f, 1}, {0.001f, 0}, {-0.001f, 0}, {0.0011f, 1}, {1.0f, 1}, {0.0f, 0}};
    for (const auto& c : cases)
    {
        SetBoundFloat(asBool, c.value);
        EXPECT_EQ(flag, c.stored) << c.value;
    }
    // A record without a binding (a transform kind that the scene binding serves, or unbound)
    // reads 0 and writes nothing.
    BoundValue transformKind{&number, 1, nullptr, nullptr};
    EXPECT_EQ(GetBoundFloat(transformKind), 0.0f);
    SetBoundFloat(transformKind, 9.0f);
    EXPECT_EQ(number, -3.25f);
    EXPECT_EQ(GetBoundPPtr(transformKind), 0);
    // There is nothing to compare afterwards; the call has to return without following the null
    // binding.
    SetBoundPPtr(transformKind, 5);
}

// ---- Through real objects -------------------------------------------------------------------

MonoManager* s_BindingTestManager = nullptr;

void EnsureBindingTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the work starts, so a failed start is not tried again and the classes are not
    // registered twice in one process.
    s_Done = true;
    StartTestWorld({.registerClasses = [] {
        RegisterScriptWorldClasses();
        TagManager::RegisterClassID();
        BuildSettings::RegisterClassID();
        Mesh::RegisterClassID();
        MeshFilter::RegisterClassID();
        Renderer::RegisterClassID();
        MeshRenderer::RegisterClassID();
        SkinnedMeshRenderer::RegisterClassID();
        SpriteRenderer::RegisterClassID();
        Sprite::RegisterClassID();
        Texture2D::RegisterClassID();
        Shader::RegisterClassID();
        Material::RegisterClassID();
    },
                    .beforeClassInit = &RegisterMonoServices});
    RegisterMonoScriptingBridge();
    RegisterMonoBehaviourBridgeEntries();
    SetManagerInContext(ManagerContext::kTimeManager, static_cast<GameManager*>(Object::Produce(
                                                          TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kDelayedCallManager,
                        static_cast<GameManager*>(Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeMainThread)));
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The names have to be in place before the awake below, whose reload result decides whether
    // the manager is used.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kBindingTestsModule});
    {
        // The inner block limits the capture to the loading step, so reports made by the tests
        // themselves are not swallowed.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // A result of 0 counts as loaded. The manager is published only then, so a non-null pointer
    // means that the test classes can be looked up.
    if (manager->GetLastReloadResult() == 0)
        s_BindingTestManager = manager;
}

ScriptingClass* BindingTestClass(const char* name)
{
    return s_BindingTestManager != nullptr ? s_BindingTestManager->GetMonoClass(name, kBindingTestsNamespace, kBindingTestsModule)
                                           : nullptr;
}

MonoClassField* ManagedField(ScriptingObjectPtr instance, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(static_cast<MonoObject*>(instance)), name);
}

template <class V>
V ManagedValue(ScriptingObjectPtr instance, const char* name)
{
    // Reads through the Mono runtime instead of the bound pointer, which makes it an independent
    // check of what a binding wrote. V must have the field's size, since the runtime copies the
    // raw field into it. A field that does not exist leaves the zero value.
    V value{};
    if (MonoClassField* field = ManagedField(instance, name))
        mono_field_get_value(static_cast<MonoObject*>(instance), field, &value);
    return value;
}

GenericBinding Binding(int classID, const char* attribute, uint32_t path = 0, int script = 0, int customType = 0)
{
    GenericBinding binding;
    // Path 0 is the animated object itself. Other tests pass numbers such as 77 that are hashes of
    // no real path, which works because the transform is handed to the bind call separately.
    binding.path = path;
    // Without an attribute the hash stays 0; the object reference tests then let GenerateBinding
    // fill it in.
    binding.attribute = attribute != nullptr ? Hash(attribute) : 0;
    binding.script = PPtr<Object>(script);
    // Stored in 16 bits, as in a clip, so tests can pass ids up to 65535 that no class has. The
    // custom type below keeps 8 bits, up to 255.
    binding.classID = static_cast<uint16_t>(classID);
    binding.customType = static_cast<uint8_t>(customType);
    return binding;
}

// A record the registry must leave as it was.
BoundValue Untouched()
{
    // Static so that its address is the same in each call; IsUntouched compares against a freshly
    // built marker and would fail with a local.
    static int s_Marker = 0;
    return BoundValue{&s_Marker, 99, nullptr, nullptr};
}

bool IsUntouched(const BoundValue& bound)
{
    const BoundValue marker = Untouched();
    // Compares the four members, so a bind that fills in only a target before giving up is noticed
    // as well.
    return bound.value == marker.value && bound.kind == marker.kind && bound.binding == nullptr && bound.target == nullptr;
}

class AnimationBindingCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // World and cache outlive the single test, while the objects below are made anew for each.
        // A test may therefore find native field tables that an earlier one built; script tables
        // are flushed in TearDown.
        EnsureBindingTestWorld();
        ASSERT_NE(s_BindingTestManager, nullptr) << "the test scripts did not load";
        m_Cache = GetAnimationBindingCache();
        ASSERT_NE(m_Cache, nullptr) << "the init callbacks made no cache";
        // Taken after the world exists and before the first test object, so TearDown can demand
        // exactly this count again.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();

        m_Dancer = CreateGameObjectWithComponents("Dancer", {"Transform", "MeshRenderer"});
        m_Badge = CreateGameObjectWithComponents("Badge", {"Transform", "SpriteRenderer"});
        // Makes the badge a child of the dancer, which gives the active state test an object below
        // the animated one.
        ASSERT_TRUE(BadgeTransform()->SetParent(DancerTransform()));
        m_Mesh = static_cast<MeshRenderer*>(m_Dancer->GetComponentExactClassID(kMeshRendererClassID));
        m_Sprite = static_cast<SpriteRenderer*>(m_Badge->GetComponentExactClassID(kSpriteRendererClassID));
        ASSERT_NE(m_Mesh, nullptr);
        ASSERT_NE(m_Sprite, nullptr);

        m_Script = CreateMonoScriptForClass(BindingTestClass("AnimatedScript"));
        ASSERT_NE(m_Script, nullptr);
        m_Assets.push_back(m_Script);
        // The script object must exist first, and the instance checked on the next line shows that
        // adding the component created the managed object.
        m_Behaviour = AddBehaviour(*m_Dancer, m_Script);
        ASSERT_NE(m_Behaviour->GetInstance(), nullptr);
    }

    void TearDown() override
    {
        m_Cache->FlushScriptFieldTables();
        // The child goes before its parent, and the scripts and materials in m_Assets go last,
        // after the components that refer to them.
        DestroyObjectChecked(m_Badge);
        DestroyObjectChecked(m_Dancer);
        for (Object* asset : m_Assets)
            Object::DestroySingleObject(asset);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    static MonoBehaviour* AddBehaviour(GameObject& gameObject, MonoScript* script)
    {
        auto* behaviour =
            static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // The script is set before the component is added, so the behaviour already knows its
        // class when it joins the game object.
        behaviour->SetScript(PPtr<MonoScript>(script));
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    template <class T>
    T* MakeAsset(int classID)
    {
        // The cast is unchecked, so the class id must belong to T. The asset is noted for
        // TearDown, and a test must not destroy it itself.
        auto* asset = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(asset);
        return asset;
    }

    Transform* DancerTransform() { return static_cast<Transform*>(m_Dancer->GetComponentExactClassID(kTransformClassID)); }
    Transform* BadgeTransform() { return static_cast<Transform*>(m_Badge->GetComponentExactClassID(kTransformClassID)); }

    AnimationBindingCache* m_Cache = nullptr;
    GameObject* m_Dancer = nullptr;
    GameObject* m_Badge = nullptr;
    MeshRenderer* m_Mesh = nullptr;
    SpriteRenderer* m_Sprite = nullptr;
    MonoScript* m_Script = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    // Objects that belong to no game object. TearDown destroys them one by one, so anything made
    // outside MakeAsset has to be added here or destroyed by the test.
    std::vector<Object*> m_Assets;
    int m_ObjectCountAtStart = 0;
};

TEST_F(AnimationBindingCacheTest, StartsWithTheSubsystemsRegistrationsInTheirSlots)
{
    EXPECT_EQ(m_Cache->GetActiveStateHash(), Hash("m_IsActive"));
    const struct
    {
        int classID;
        int customType;
        IAnimationBinding* binding;
    } registered[] = {
        {kSkinnedMeshRendererClassID, 20, GetBlendshapePropertyBinding()},
        {kRendererClassID, 21, GetRendererAnimationBinding()},
        {kRendererClassID, 22, GetRendererMaterialAnimationBinding()},
        {kSpriteRendererClassID, 23, GetSpriteRendererAnimationBinding()},
        {kMonoBehaviourClassID, 24, GetMonoBehaviourPropertyBinding()},
    };
    // Checks both sides of a registration: the slot that finds the binding by custom type, and the
    // list that ties the type to its class.
    for (const auto& r : registered)
    {
        ASSERT_NE(r.binding, nullptr) << r.customType;
        EXPECT_EQ(m_Cache->GetCustomBinding(r.customType), r.binding) << r.customType;
        bool found = false;
        for (const AnimationBindingCache::Registration& registration : m_Cache->GetRegistrations())
            found |= registration.classID == r.classID && registration.customType == r.customType;
        EXPECT_TRUE(found) << r.customType;
    }
    // The first three lie inside the slot range with nothing registered. The others, -1 included,
    // lie outside, and the lookup has to answer null instead of reading past the slots.
    for (int type : {0, 1, 19, 25, 200, 255, -1})
        EXPECT_EQ(m_Cache->GetCustomBinding(type), nullptr) << type;
}

TEST_F(AnimationBindingCacheTest, ComponentFloatsAndBoolsBindInPlaceAndShareOneTablePerClass)
{
    // A bool of the mesh renderer: written as a byte, read back.
    BoundValue enabled;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMeshRendererClassID, "m_Enabled"), DancerTransform(), enabled), kBoundValueTypeBool);
    EXPECT_EQ(enabled.kind, kBoundKindBoolField);
    EXPECT_EQ(enabled.target, m_Mesh);
    EXPECT_EQ(GetBoundFloat(enabled), 1.0f);
    // Below the threshold, so the renderer is switched off; the negative value after it is beyond
    // the threshold and switches it on. Both are read back through the component and not through
    // the binding.
    SetBoundFloat(enabled, 0.0005f);
    EXPECT_FALSE(m_Mesh->GetEnabled());
    SetBoundFloat(enabled, -0.002f);
    EXPECT_TRUE(m_Mesh->GetEnabled());

    // A nested float of the sprite renderer, hashed by its dotted path; the child's transform.
    BoundValue red;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kSpriteRendererClassID, "m_Color.r", 77), BadgeTransform(), red), kBoundValueTypeFloat);
    EXPECT_EQ(red.kind, kBoundKindFloatField);
    SetBoundFloat(red, 0.25f);
    EXPECT_EQ(m_Sprite->GetColor().r, 0.25f);
    // The neighbouring channel keeps its value, which shows that the offset leads to red alone and
    // that one float was written.
    EXPECT_EQ(m_Sprite->GetColor().g, 1.0f);
    EXPECT_EQ(GetBoundFloat(red), 0.25f);

    // A second mesh renderer binds through the table the first one built.
    const BindingFieldTable* table = m_Cache->GetNativeFieldTable(kMeshRendererClassID);
    ASSERT_NE(table, nullptr);
    GameObject* other = CreateGameObjectWithComponents("Other", {"Transform", "MeshRenderer"});
    auto* otherTransform = static_cast<Transform*>(other->GetComponentExactClassID(kTransformClassID));
    BoundValue otherEnabled;
    // Asks for the base class this time and still has to end at the mesh renderer's existing
    // table, as the pointer comparison below shows.
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kRendererClassID, "m_Enabled"), otherTransform, otherEnabled), kBoundValueTypeBool);
    EXPECT_EQ(m_Cache->GetNativeFieldTable(kMeshRendererClassID), table);
    EXPECT_EQ(otherEnabled.target, other->GetComponentExactClassID(kMeshRendererClassID));
    // The table is shared but the address is not: the same offset is applied to each object.
    EXPECT_NE(otherEnabled.value, enabled.value);
    // TearDown does not know this object, so leaving it alive would fail the object count.
    DestroyObjectChecked(other);
}

TEST_F(AnimationBindingCacheTest, FieldsThatAreNoAnimatableValueStayUnbound)
{
    const struct
    {
        int classID;
        const char* attribute;
        bool onBadge;
    } cases[] = {
        {kMeshRendererClassID, "m_NoSuchField", false},
        {kMeshRendererClassID, "m_Materials", false},
        // Kept out of animation by its meta flags, with the components nested in it.
        {kMeshRendererClassID, "m_LightmapTilingOffset.x", false},
        {kMeshRendererClassID, "m_LightmapIndex", false},
        // The game object has no component of the class.
        {kSkinnedMeshRendererClassID, "m_Enabled", false},
        // Stored 16-bit class ids beyond the class registry's 236 classes.
        {236, "m_Enabled", false},
        {4000, "m_Enabled", false},
        {65535, "m_Color.r", true},
    };
    for (const auto& c : cases)
    {
        BoundValue out = Untouched();
        EXPECT_EQ(BindGenericValue(*m_Cache, Binding(c.classID, c.attribute), c.onBadge ? BadgeTransform() : DancerTransform(), out),
                  kBoundValueUnbound)
            << c.classID << " " << c.attribute;
        // A failed field lookup marks the record as unbound. That differs from an unserved custom
        // type, which leaves the record as it was.
        EXPECT_EQ(out.kind, kBoundKindUnbound) << c.classID << " " << c.attribute;
    }
}

TEST_F(AnimationBindingCacheTest, ABaseClassBindingUsesTheTableOfTheComponentsOwnClass)
{
    // Class 25 finds the sprite renderer on the badge and the mesh renderer on the dancer: the
    // sprite renderer's colour must not be looked for in a mesh renderer, which has none.
    BoundValue red;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kRendererClassID, "m_Color.r", 77), BadgeTransform(), red), kBoundValueTypeFloat);
    EXPECT_EQ(red.target, m_Sprite);
    SetBoundFloat(red, 0.5f);
    EXPECT_EQ(m_Sprite->GetColor().r, 0.5f);
    EXPECT_NE(m_Cache->GetNativeFieldTable(kSpriteRendererClassID), nullptr);
    // No table is made for class 25 itself, because the lookup goes by the class of the component
    // that was found. The other tests that bind through class 25 do not make one either, so this
    // holds in any test order.
    EXPECT_EQ(m_Cache->GetNativeFieldTable(kRendererClassID), nullptr);

    BoundValue onMesh;
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kRendererClassID, "m_Color.r"), DancerTransform(), onMesh), kBoundValueUnbound);
    EXPECT_EQ(onMesh.kind, kBoundKindUnbound);
}

TEST_F(AnimationBindingCacheTest, TheActiveStateBindsBelowTheAnimatorOnly)
{
    BoundValue own = Untouched();
    // Path 0 means the animator's own game object. Its active state is refused, although the
    // attribute is right.
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kGameObjectClassID, "m_IsActive", 0), DancerTransform(), own), kBoundValueUnbound);
    BoundValue otherField = Untouched();
    // The path is fine here but the attribute is not: of the two game object attributes tried in
    // this test, only m_IsActive binds.
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kGameObjectClassID, "m_Layer", 77), BadgeTransform(), otherField), kBoundValueUnbound);

    BoundValue active;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kGameObjectClassID, "m_IsActive", 77), BadgeTransform(), active), kBoundValueTypeBool);
    EXPECT_EQ(active.kind, kBoundKindGameObjectActive);
    EXPECT_EQ(active.target, m_Badge);
    // The value is switched through the game object and not by writing a byte, so the checks below
    // read the object's own state after each write.
    EXPECT_FALSE(IsFieldKind(active));
    EXPECT_EQ(GetBoundFloat(active), 1.0f);
    SetBoundFloat(active, 0.0f);
    EXPECT_FALSE(m_Badge->IsActive());
    EXPECT_EQ(GetBoundFloat(active), 0.0f);
    SetBoundFloat(active, 1.0f);
    EXPECT_TRUE(m_Badge->IsActive());
    // Switching the child leaves its parent active.
    EXPECT_TRUE(m_Dancer->IsActive());
}

TEST_F(AnimationBindingCacheTest, AnimatorParametersAndUnservedCustomTypesLeaveTheRecordAlone)
{
    BoundValue parameter = Untouched();
    // The dancer has no animator component, yet the call reports a float: the type tells the
    // caller that the curve is valid, and the unchanged record that there is nothing in the scene
    // to write to.
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kAnimatorClassID, "Speed"), DancerTransform(), parameter), kBoundValueTypeFloat);
    EXPECT_TRUE(IsUntouched(parameter));

    // Custom types are stored bytes: beyond the 25 slots, or a slot nobody registered, nothing binds.
    for (int customType : {1, 19, 25, 26, 200, 255})
    {
        // One record serves both calls below. That works because it is checked to be unchanged
        // after the first.
        BoundValue out = Untouched();
        EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kRendererClassID, "m_Enabled", 0, 0, customType), DancerTransform(), out),
                  kBoundValueUnbound)
            << customType;
        EXPECT_TRUE(IsUntouched(out)) << customType;
        EXPECT_EQ(BindGenericPPtr(*m_Cache, Binding(kRendererClassID, nullptr, 0, 0, customType), DancerTransform(), out),
                  kBoundValueUnbound)
            << customType;
        EXPECT_TRUE(IsUntouched(out)) << customType;
    }
    // A registered type on a class id beyond the registry, and object references without a custom type.
    BoundValue out = Untouched();
    // The custom type is registered, so the class id 300 alone has to stop the bind.
    EXPECT_EQ(BindGenericPPtr(*m_Cache, Binding(300, nullptr, 0, 0, kRendererMaterialSlotBindingType), DancerTransform(), out),
              kBoundValueUnbound);
    // Right component and right field name, but custom type 0: object references bind only through
    // a registered binding, not through the field tables.
    EXPECT_EQ(BindGenericPPtr(*m_Cache, Binding(kSpriteRendererClassID, "m_Sprite"), BadgeTransform(), out), kBoundValueUnbound);
    EXPECT_TRUE(IsUntouched(out));
}

TEST_F(AnimationBindingCacheTest, ObjectReferenceCurvesSwitchMaterialsAndSprites)
{
    Material* first = MakeAsset<Material>(Material::kClassID);
    Material* second = MakeAsset<Material>(Material::kClassID);
    // The slot must exist before a material can be put into it, and the binding generated below
    // names slot 0.
    m_Mesh->SetMaterialCount(1);
    m_Mesh->SetMaterial(PPtr<Material>(first), 0);
    GenericBinding slot = Binding(kRendererClassID, nullptr, 0, 0, kRendererMaterialSlotBindingType);
    slot.isPPtrCurve = 1;
    // Fills the binding from the property path, as is done when a clip is made, so the test need
    // not know how the slot index is stored.
    ASSERT_TRUE(GetRendererAnimationBinding()->GenerateBinding("m_Materials.Array.data[0]", true, slot));
    BoundValue material;
    ASSERT_EQ(BindGenericPPtr(*m_Cache, slot, DancerTransform(), material), kBoundValueTypeMaterial);
    // For a custom binding the kind is the custom type number, and reads and writes go to the
    // binding object with the renderer as target.
    EXPECT_EQ(material.kind, kRendererMaterialSlotBindingType);
    EXPECT_EQ(material.binding, GetRendererAnimationBinding());
    EXPECT_EQ(material.target, m_Mesh);
    EXPECT_FALSE(IsFieldKind(material));
    EXPECT_EQ(GetBoundPPtr(material), first->GetInstanceID());
    SetBoundPPtr(material, second->GetInstanceID());
    EXPECT_EQ(m_Mesh->GetMaterial(0).GetInstanceID(), second->GetInstanceID());

    Sprite* sprite = MakeAsset<Sprite>(Sprite::kClassID);
    GenericBinding spriteCurve = Binding(kSpriteRendererClassID, nullptr, 77, 0, kSpriteRendererBindingType);
    spriteCurve.isPPtrCurve = 1;
    ASSERT_TRUE(GetSpriteRendererAnimationBinding()->GenerateBinding("m_Sprite", true, spriteCurve));
    BoundValue bound;
    // The value type returned for a sprite curve is the class id of Sprite, where the material
    // slot has a constant of its own.
    ASSERT_EQ(BindGenericPPtr(*m_Cache, spriteCurve, BadgeTransform(), bound), Sprite::kClassID);
    // No sprite has been assigned yet, and an empty reference reads as instance id 0.
    EXPECT_EQ(GetBoundPPtr(bound), 0);
    SetBoundPPtr(bound, sprite->GetInstanceID());
    EXPECT_EQ(m_Sprite->GetSprite().GetInstanceID(), sprite->GetInstanceID());
    // The dancer carries no sprite renderer.
    BoundValue none = Untouched();
    // A missing component leaves the record unchanged on this path, while the same case for a
    // plain field marks it unbound.
    EXPECT_EQ(BindGenericPPtr(*m_Cache, spriteCurve, DancerTransform(), none), kBoundValueUnbound);
    EXPECT_TRUE(IsUntouched(none));
}

TEST_F(AnimationBindingCacheTest, ScriptFieldsBindInsideTheManagedInstance)
{
    const int script = m_Script->GetInstanceID();
    ScriptingObjectPtr instance = m_Behaviour->GetInstance();

    BoundValue speed;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, script), DancerTransform(), speed), kBoundValueTypeFloat);
    EXPECT_EQ(speed.kind, kBoundKindFloatField);
    EXPECT_EQ(speed.target, m_Behaviour);
    // The 1.5 comes from the script itself, so reading it shows that the offset meets the right
    // field before anything is written.
    EXPECT_EQ(GetBoundFloat(speed), 1.5f);
    SetBoundFloat(speed, 4.0f);
    EXPECT_EQ(ManagedValue<float>(instance, "speed"), 4.0f);

    BoundValue glowing;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "glowing", 0, script), DancerTransform(), glowing), kBoundValueTypeBool);
    SetBoundFloat(glowing, 1.0f);
    EXPECT_TRUE(ManagedValue<uint8_t>(instance, "glowing"));

    BoundValue offsetY;
    // A field inside a struct field is reached by its dotted path, as with the native colour
    // channels.
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "offset.y", 0, script), DancerTransform(), offsetY), kBoundValueTypeFloat);
    SetBoundFloat(offsetY, -2.0f);
    EXPECT_EQ(GetBoundFloat(offsetY), -2.0f);

    // One table for the script class, whatever its fields; not int fields, array elements, or the
    // behaviour's native fields (those lie outside the instance).
    ASSERT_EQ(m_Cache->GetScriptFieldTables().size(), 1u);
    EXPECT_EQ(m_Cache->GetScriptFieldTables()[0]->classID, kMonoBehaviourClassID);
    EXPECT_EQ(m_Cache->GetScriptFieldTables()[0]->managedClass, m_Behaviour->GetClass());
    // Each name fails for its own reason, but none of the failures may add a table, which the size
    // check after the loop confirms.
    for (const char* attribute : {"count", "samples.Array.data", "m_Enabled", "m_Name", "nothing"})
    {
        BoundValue out = Untouched();
        EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, attribute, 0, script), DancerTransform(), out),
                  kBoundValueUnbound)
            << attribute;
        EXPECT_EQ(out.kind, kBoundKindUnbound) << attribute;
    }
    EXPECT_EQ(m_Cache->GetScriptFieldTables().size(), 1u);

    m_Cache->FlushScriptFieldTables();
    EXPECT_TRUE(m_Cache->GetScriptFieldTables().empty());
    BoundValue again;
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, script), DancerTransform(), again), kBoundValueTypeFloat);
    // The table was built again from the same instance, so the field is found at the same address
    // as before the flush.
    EXPECT_EQ(again.value, speed.value);
}

TEST_F(AnimationBindingCacheTest, TheEnabledStateOfAScriptBindsThroughItsCustomBinding)
{
    BoundValue enabled;
    // The plain field lookup refuses m_Enabled for this class in the test above, since the byte
    // lies outside the managed instance. With the custom type the same attribute binds through a
    // binding object.
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "m_Enabled", 0, m_Script->GetInstanceID(), kMonoBehaviourCustomBindingType),
                               DancerTransform(), enabled),
              kBoundValueTypeBool);
    EXPECT_EQ(enabled.kind, kMonoBehaviourCustomBindingType);
    EXPECT_EQ(enabled.binding, GetMonoBehaviourPropertyBinding());
    EXPECT_EQ(enabled.target, m_Behaviour);
    SetBoundFloat(enabled, 0.0f);
    EXPECT_FALSE(m_Behaviour->GetEnabled());
    EXPECT_EQ(GetBoundFloat(enabled), 0.0f);
    SetBoundFloat(enabled, 1.0f);
    EXPECT_TRUE(m_Behaviour->GetEnabled());
}

TEST_F(AnimationBindingCacheTest, ScriptsThatDoNotResolveOrChangedClassBindNothing)
{
    Material* notAScript = MakeAsset<Material>(Material::kClassID);
    // A valid script that no behaviour on the dancer uses.
    MonoScript* elsewhere = CreateMonoScriptForClass(BindingTestClass("EditedScript"));
    m_Assets.push_back(elsewhere);
    // In order: no script, an object that is no script, an id without an object, and a script that
    // is not on this game object.
    for (int script : {0, notAScript->GetInstanceID(), 123456789, elsewhere->GetInstanceID()})
    {
        for (int customType : {0, kMonoBehaviourCustomBindingType})
        {
            BoundValue out;
            // Marks the record so that the two failure paths can be told apart: the field path
            // overwrites the kind with unbound, the custom path leaves 42.
            out.kind = 42;
            EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, script, customType), DancerTransform(), out),
                      kBoundValueUnbound)
                << script << " " << customType;
            EXPECT_EQ(out.kind, customType == 0 ? kBoundKindUnbound : 42) << script;
        }
    }

    // The script's class changed since the clip was made: "speed" is an int now, and the new class
    // gets a table of its own.
    const int script = m_Script->GetInstanceID();
    BoundValue before;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, script), DancerTransform(), before), kBoundValueTypeFloat);
    // The script takes its new class first, then the behaviour is rebound and makes an instance of
    // it. The script keeps its instance id, so the old binding still finds the behaviour and fails
    // only at the field.
    m_Script->Renew(BindingTestClass("EditedScript"));
    m_Behaviour->RebindScript(nullptr, nullptr);
    ASSERT_EQ(m_Behaviour->GetClass(), BindingTestClass("EditedScript"));
    ASSERT_NE(m_Behaviour->GetInstance(), nullptr);
    ASSERT_EQ(m_Behaviour->GetScript().GetInstanceID(), script);
    BoundValue after = Untouched();
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, script), DancerTransform(), after), kBoundValueUnbound);
    EXPECT_EQ(after.kind, kBoundKindUnbound);
    BoundValue weight;
    // Binds in the same behaviour right after "speed" was refused, which shows that the field's
    // type was the obstacle and not the changed script.
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "weight", 0, script), DancerTransform(), weight), kBoundValueTypeFloat);
    EXPECT_EQ(GetBoundFloat(weight), 2.0f);
    // One table for the old class and one for the new. The old one stays until the tables are
    // flushed.
    EXPECT_EQ(m_Cache->GetScriptFieldTables().size(), 2u);

    // A behaviour without an instance binds none of its fields.
    m_Behaviour->ReleaseScriptInstance();
    BoundValue released = Untouched();
    EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "weight", 0, script), DancerTransform(), released), kBoundValueUnbound);
    EXPECT_EQ(released.kind, kBoundKindUnbound);
}

TEST_F(AnimationBindingCacheTest, APathOfNoTransformOrATransformOfNoGameObjectBindsNothing)
{
    // A transform made directly, without a game object, so there is no place to look for
    // components.
    auto* loose = static_cast<Transform*>(Object::Produce(kTransformClassID, 0, kMemBaseObject, kCreationModeMainThread));
    const GenericBinding bindings[] = {
        Binding(kGameObjectClassID, "m_IsActive", 5),
        Binding(kMeshRendererClassID, "m_Enabled"),
        Binding(kMonoBehaviourClassID, "speed", 0, m_Script->GetInstanceID()),
        Binding(kMonoBehaviourClassID, "m_Enabled", 0, m_Script->GetInstanceID(), kMonoBehaviourCustomBindingType),
    };
    // The null transform is what a path that matches nothing gives; both kinds of missing target
    // must behave alike for values and for object references.
    for (Transform* transform : {loose, static_cast<Transform*>(nullptr)})
    {
        for (const GenericBinding& binding : bindings)
        {
            BoundValue out;
            EXPECT_EQ(BindGenericValue(*m_Cache, binding, transform, out), kBoundValueUnbound) << binding.classID;
            EXPECT_EQ(BindGenericPPtr(*m_Cache, binding, transform, out), kBoundValueUnbound) << binding.classID;
        }
        // The animator's own parameters need no scene target.
        BoundValue parameter = Untouched();
        EXPECT_EQ(BindGenericValue(*m_Cache, Binding(kAnimatorClassID, "Speed"), transform, parameter), kBoundValueTypeFloat);
        EXPECT_TRUE(IsUntouched(parameter));
    }
    // Not in m_Assets, so it is destroyed here to keep the object count even.
    Object::DestroySingleObject(loose);
}

TEST_F(AnimationBindingCacheTest, AnObjectWrittenInPlaceIsToldThroughItsAfterLoadStep)
{
    // The script behaviour's own enabled byte, bound as a field of class 8: writing the byte alone
    // leaves the behaviour in its manager until it is told.
    BoundValue enabled;
    // Class 8 is a base of the script behaviour, and asking for it reaches the native enabled
    // byte, which the script's own class id with a plain field does not.
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kBehaviourClassID, "m_Enabled"), DancerTransform(), enabled), kBoundValueTypeBool);
    EXPECT_EQ(enabled.target, m_Behaviour);
    ASSERT_TRUE(m_Behaviour->IsAddedToManager());
    SetBoundFloat(enabled, 0.0f);
    EXPECT_FALSE(m_Behaviour->GetEnabled());
    // The byte says disabled while the behaviour is still registered with its manager; this gap
    // lasts until the notification.
    EXPECT_TRUE(m_Behaviour->IsAddedToManager());
    NotifyAnimatedObject(*m_Behaviour);
    EXPECT_FALSE(m_Behaviour->IsAddedToManager());
    SetBoundFloat(enabled, 1.0f);
    // The same holds for switching on: the write changes the byte, and the notification puts the
    // behaviour back into its manager.
    NotifyAnimatedObject(*m_Behaviour);
    EXPECT_TRUE(m_Behaviour->IsAddedToManager());
}

TEST_F(AnimationBindingCacheTest, TheEnginesFlushCallbackDropsTheScriptFieldTables)
{
    BoundValue speed;
    ASSERT_EQ(BindGenericValue(*m_Cache, Binding(kMonoBehaviourClassID, "speed", 0, m_Script->GetInstanceID()), DancerTransform(), speed),
              kBoundValueTypeFloat);
    // Makes sure there is a table to drop; otherwise the last check would pass even if the
    // callback did nothing.
    ASSERT_FALSE(m_Cache->GetScriptFieldTables().empty());
    // Goes through the global callback instead of calling FlushScriptFieldTables, so it also tests
    // that the cache is hooked up to it.
    GetGlobalCallbacks().legacyAnimation().Invoke();
    EXPECT_TRUE(m_Cache->GetScriptFieldTables().empty());
}
} // namespace
