// Binding legacy curve names to real game objects: a transform hierarchy, a mesh renderer with
// materials and a skinned renderer with blend shapes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
int BinderPropertyID(const char* name) { return FastPropertyName(name).index; }


// Sets up a null graphics device, the two renderer classes and an empty type tree cache for each
// test. Game objects, materials and meshes are remembered by instance ID and not by pointer, so
// that TearDown can look each one up and pass over those already gone.
class AnimationBinderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        InitializeRendererTestClasses({&MeshRenderer::InitializeClass, &SkinnedMeshRenderer::InitializeClass});
        m_TypeTrees = new AnimationTypeTreeCache();
    }

    void TearDown() override
    {
        delete m_TypeTrees;
        // Material instances the writes made live in the renderers' slots.
        std::set<int> materials(m_ObjectIDs.begin(), m_ObjectIDs.end());
        // The slots are read while the renderers still exist, before the game objects are
        // destroyed. The set also holds the shared materials from m_ObjectIDs, so a material found
        // in both places is destroyed once.
        for (int id : m_GameObjectIDs)
            if (auto* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
                if (auto* renderer = static_cast<Renderer*>(gameObject->GetComponentDerivedFrom(Renderer::kClassID)))
                    for (const PPtr<Material>& material : renderer->GetMaterials())
                        if (material.GetInstanceID() != 0)
                            materials.insert(material.GetInstanceID());
        for (int id : m_GameObjectIDs)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectChecked(gameObject);
        for (int id : materials)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        SkinnedMeshRenderer::CleanupClass();
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        SetGfxDevice(m_Previous);
    }

    GameObject& NewGameObject(const char* name, std::initializer_list<const char*> components, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransformPtr()->SetParent(parent);
        return *gameObject;
    }

    // A shared material with saved _Color, _Shine and _MainTex entries, so that writes show.
    Material& NewMaterial(const char* name)
    {
        auto* material = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        material->Reset();
        material->AwakeAfterLoad(kAwakeMadeFromCode);
        material->SetName(name);
        m_ObjectIDs.push_back(material->GetInstanceID());
        OrvelPropertySheet& saved = material->GetSavedProperties();
        saved.m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1, 1, 1, 1);
        saved.m_Floats[FastPropertyName("_Shine")] = 0.0f;
        saved.m_TexEnvs[FastPropertyName("_MainTex")] = OrvelTexEnv();
        return *material;
    }

    // Each slot gets a material of its own. They share a name but not an instance ID, so a test
    // can see which slot a write reached.
    MeshRenderer& NewMeshRenderer(const char* name, int materials, Transform* parent)
    {
        GameObject& owner = NewGameObject(name, {"Transform", "MeshFilter", "MeshRenderer"}, parent);
        auto& renderer = *static_cast<MeshRenderer*>(owner.GetComponentExactClassID(MeshRenderer::kClassID));
        renderer.SetMaterialCount(materials);
        for (int i = 0; i < materials; ++i)
            renderer.SetMaterial(PPtr<Material>(&NewMaterial("Stage")), i);
        return renderer;
    }

    // Goes through the material that sits in the slot now: after a write that is the renderer's
    // own instance, not the shared material the slot began with.
    static const OrvelPropertySheet& SavedOf(Renderer& renderer, int slot)
    {
        return renderer.GetMaterial(slot)->GetSavedProperties();
    }

    // Runs the whole search from path, class and attribute below root. The returned flag is
    // dropped because the outcome also shows in the kind, which is kBindUnbound when nothing is
    // found.
    BoundCurve Bind(Transform& root, const std::string& path, int classID, const std::string& attribute)
    {
        BoundCurve bound;
        BindCurveToObject(*m_TypeTrees, MakeCurveBindingKey(path, classID, attribute, nullptr), root, bound);
        return bound;
    }

    GfxNullDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    AnimationTypeTreeCache* m_TypeTrees = nullptr;
    std::vector<int> m_GameObjectIDs;
    std::vector<int> m_ObjectIDs;
};
} // namespace

TEST(CurveBindingKey, PJWHashOverSignedCharactersAndReservedValues)
{
    EXPECT_EQ(ComputePJWHash(""), 0u);
    EXPECT_EQ(ComputePJWHash("a"), 0x61u);
    // Each character shifts the sum up by four bits before it is added: 0x61 << 4 is 0x610, and
    // 0x610 + 0x62 is 0x672.
    EXPECT_EQ(ComputePJWHash("ab"), 0x672u);
    // A byte above 0x7F counts as negative: (0 << 4) + (-23) has the top bits set, which fold down.
    EXPECT_EQ(ComputePJWHash("\xE9"), 0x0FFFFF19u);
    EXPECT_EQ(ComputeCurveBindingKeyHash("", ""), 4u);
    // The key hash XORs both string hashes with 4. A one-character string hashes to its code, so
    // these two attributes would bring the result to 4 ^ 4 = 0 and 5 ^ 4 = 1, and both are moved
    // to 2.
    EXPECT_EQ(ComputeCurveBindingKeyHash("", "\x04"), 2u) << "0 marks an empty slot";
    EXPECT_EQ(ComputeCurveBindingKeyHash("", "\x05"), 2u) << "1 marks a deleted slot";
    EXPECT_EQ(ComputeCurveBindingKeyHash("Arm", "m_LocalPosition"),
              ComputePJWHash("Arm") ^ 4u ^ ComputePJWHash("m_LocalPosition"));

    const CurveBindingKey a = MakeCurveBindingKey("Arm", 4, "m_LocalPosition", nullptr);
    CurveBindingKey b = a;
    EXPECT_TRUE(a == b);
    b.script = reinterpret_cast<Object*>(&b);
    EXPECT_FALSE(a == b) << "another script is another key";
    EXPECT_FALSE(a == MakeCurveBindingKey("Arm", 4, "m_LocalScale", nullptr));
}

TEST(CurveBindingKeyMap, IndexesFollowInsertionOrderAcrossGrowth)
{
    CurveBindingKeyMap map;
    std::vector<CurveBindingKey> keys;
    // 1500 paths appear twice, first with the position and then with the rotation attribute, so
    // keys 0 and 1500 share Bone0 and differ in the attribute alone. With 3000 keys the table has
    // to grow while the earlier indexes must hold.
    for (int i = 0; i < 3000; ++i)
        keys.push_back(MakeCurveBindingKey("Bone" + std::to_string(i % 1500), 4, i < 1500 ? "m_LocalPosition" : "m_LocalRotation", nullptr));
    for (int i = 0; i < 3000; ++i)
        EXPECT_EQ(map.Insert(keys[i]), i);
    EXPECT_EQ(map.Insert(keys[17]), 17) << "a key already present keeps its index";
    EXPECT_EQ(map.GetCount(), 3000);
    for (int i = 0; i < 3000; i += 7)
        EXPECT_EQ(map.Find(keys[i]), i);

    // Same hash, other class or script: other keys.
    CurveBindingKey other = keys[3];
    other.classID = 114;
    EXPECT_EQ(map.Find(other), -1);
    other.classID = 4;
    other.script = reinterpret_cast<Object*>(&map);
    EXPECT_EQ(map.Find(other), -1);
    // Once its index is -1 a key reads just like one that was not inserted; Find does not tell the
    // two apart.
    map.SetIndex(keys[3], -1);
    EXPECT_EQ(map.Find(keys[3]), -1);

    // The record keeps the hash it was given.
    AnimationClip::FloatCurve record;
    record.path = "Arm";
    record.attribute = "m_Value";
    record.classID = 5;
    // The call also writes the hash into the record. After that the stored value is returned as it
    // is, even the 77 set by hand below, so a later change of path or attribute does not reach the
    // hash by itself.
    const CurveBindingKey fromRecord = GetCurveBindingKey(record, nullptr);
    EXPECT_EQ(record.hash, ComputeCurveBindingKeyHash("Arm", "m_Value"));
    EXPECT_EQ(fromRecord.hash, record.hash);
    record.hash = 77;
    EXPECT_EQ(GetCurveBindingKey(record, nullptr).hash, 77u) << "computed once";
}

TEST_F(AnimationBinderTest, MaterialAttributesBindByTheirSuffix)
{
    GameObject& root = NewGameObject("Root", {"Transform"});
    MeshRenderer& renderer = NewMeshRenderer("Body", 1, root.GetTransformPtr());
    // One attribute with the result it should give. For colours and vectors the component is the
    // channel's place, so g and y are both 1, and a and w both 3. For a texture it is 0 and 1 for
    // scale x and y, then 2 and 3 for offset x and y. The material index comes from a leading
    // "[n]." and is 0 without one.
    struct Case
    {
        const char* attribute;
        uint32_t kind;
        int component;
        const char* property;
        uintptr_t materialIndex;
    };
    // The last three must be refused: two letters after the dot, a letter that names no channel,
    // and an index without the dot that has to follow its bracket.
    const Case cases[] = {
        {"_Shine", kBindMaterialFloat, 0, "_Shine", 0},
        {"_Color.r", kBindMaterialColor, 0, "_Color", 0},
        {"_Color.g", kBindMaterialColor, 1, "_Color", 0},
        {"_Vec.y", kBindMaterialColor, 1, "_Vec", 0},
        {"_Vec.z", kBindMaterialColor, 2, "_Vec", 0},
        {"_Color.a", kBindMaterialColor, 3, "_Color", 0},
        {"_Vec.w", kBindMaterialColor, 3, "_Vec", 0},
        {"_MainTex.offset.y", kBindMaterialScaleOffset, 3, "_MainTex", 0},
        {"_MainTex.offset.x", kBindMaterialScaleOffset, 2, "_MainTex", 0},
        {"_MainTex.scale.x", kBindMaterialScaleOffset, 0, "_MainTex", 0},
        {"_MainTex.scale.y", kBindMaterialScaleOffset, 1, "_MainTex", 0},
        {"[12]._Color.a", kBindMaterialColor, 3, "_Color", 12},
        {"_Color.rg", kBindUnbound, 0, nullptr, 0},
        {"_Color.q", kBindUnbound, 0, nullptr, 0},
        {"[1]_Color", kBindUnbound, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        // Neither 0 nor 12, the indexes expected below, so a target left unwritten cannot pass.
        uintptr_t target = 99;
        uint32_t kind = 99;
        // Binding goes by the text of the attribute. _Vec is not among the material's saved
        // entries and slot 12 does not exist on this renderer with its single material, yet both
        // bind; whether the slot exists is settled when a value is written.
        const bool bound = BindCurve(*m_TypeTrees, Material::kClassID, renderer, c.attribute, target, kind);
        EXPECT_EQ(bound, c.kind != kBindUnbound) << c.attribute;
        EXPECT_EQ(GetBoundCurveKind(kind), c.kind) << c.attribute;
        if (!bound)
            continue;
        // For a material, the kind, component and property index are packed into one 32-bit number
        // and read back by separate accessors, while the target holds the slot index and not an
        // address.
        EXPECT_EQ(GetBoundMaterialComponent(kind), c.component) << c.attribute;
        EXPECT_EQ(GetBoundMaterialPropertyID(kind), BinderPropertyID(c.property)) << c.attribute;
        EXPECT_EQ(target, c.materialIndex) << c.attribute;
    }

    // Through the object search: class 21 finds the renderer of the path's game object.
    const BoundCurve offset = Bind(*root.GetTransformPtr(), "Body", Material::kClassID, "_MainTex.offset.y");
    EXPECT_EQ(offset.object, &renderer);
    EXPECT_EQ(offset.instanceID, renderer.GetInstanceID());
    ASSERT_TRUE(ApplyBoundFloat(offset, 0.75f));
    EXPECT_EQ(SavedOf(renderer, 0).m_TexEnvs.at(FastPropertyName("_MainTex")).m_Offset.y, 0.75f);
    EXPECT_EQ(Bind(*root.GetTransformPtr(), "", Material::kClassID, "_Shine").kind, kBindUnbound)
        << "the root has no renderer";
}

TEST_F(AnimationBinderTest, IndexedMaterialWritesGoIntoThatSlotsInstanceOnly)
{
    GameObject& root = NewGameObject("Root", {"Transform"});
    MeshRenderer& two = NewMeshRenderer("Two", 2, root.GetTransformPtr());
    MeshRenderer& one = NewMeshRenderer("One", 1, root.GetTransformPtr());
    // Taken before the write, because afterwards the slot holds another material and the shared
    // one is reached through this ID.
    const int sharedSecond = two.GetMaterial(1).GetInstanceID();

    const BoundCurve alpha = Bind(*root.GetTransformPtr(), "Two", Material::kClassID, "[1]._Color.a");
    ASSERT_EQ(GetBoundCurveKind(alpha.kind), kBindMaterialColor);
    ASSERT_TRUE(ApplyBoundFloat(alpha, 0.25f));
    EXPECT_NE(two.GetMaterial(1).GetInstanceID(), sharedSecond) << "written into the renderer's own instance";
    EXPECT_EQ(SavedOf(two, 1).m_Colors.at(FastPropertyName("_Color")).a, 0.25f);
    EXPECT_EQ(SavedOf(two, 0).m_Colors.at(FastPropertyName("_Color")).a, 1.0f);
    EXPECT_EQ(static_cast<Material*>(Object::IDToPointer(sharedSecond))->GetSavedProperties().m_Colors.at(FastPropertyName("_Color")).a,
              1.0f)
        << "the shared material stays untouched";

    // One material: the index lies beyond the slots, nothing is written or made.
    const int onlyShared = one.GetMaterial(0).GetInstanceID();
    // Binding succeeds although slot 1 does not exist here; ApplyBoundFloat is what refuses. An
    // instance made by mistake would show as a changed ID in slot 0.
    const BoundCurve beyond = Bind(*root.GetTransformPtr(), "One", Material::kClassID, "[1]._Color.a");
    ASSERT_EQ(GetBoundCurveKind(beyond.kind), kBindMaterialColor);
    EXPECT_FALSE(ApplyBoundFloat(beyond, 0.25f));
    EXPECT_EQ(one.GetMaterialCount(), 1);
    EXPECT_EQ(one.GetMaterial(0).GetInstanceID(), onlyShared);
    EXPECT_EQ(SavedOf(one, 0).m_Colors.at(FastPropertyName("_Color")).a, 1.0f);

    const BoundCurve shine = Bind(*root.GetTransformPtr(), "One", Material::kClassID, "_Shine");
    ASSERT_TRUE(ApplyBoundFloat(shine, 0.5f));
    EXPECT_EQ(SavedOf(one, 0).m_Floats.at(FastPropertyName("_Shine")), 0.5f);
}

TEST_F(AnimationBinderTest, TransformsFieldsAndActiveStateBindBelowTheRoot)
{
    GameObject& root = NewGameObject("Root", {"Transform"});
    GameObject& arm = NewGameObject("Arm", {"Transform"}, root.GetTransformPtr());
    Transform& rootTransform = *root.GetTransformPtr();
    Transform& armTransform = *arm.GetTransformPtr();

    EXPECT_EQ(Bind(rootTransform, "Arm/Hand", 4, "m_LocalPosition").kind, kBindUnbound) << "no such child";

    const BoundCurve position = Bind(rootTransform, "Arm", 4, "m_LocalPosition");
    ASSERT_EQ(position.kind, kBindTransformPosition);
    EXPECT_EQ(position.object, &armTransform);
    const float moved[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(ApplyBoundTransformValue(position, moved));
    EXPECT_EQ(armTransform.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_FALSE(ApplyBoundFloat(position, 1.0f)) << "transform kinds take vectors";

    const BoundCurve scale = Bind(rootTransform, "Arm", 4, "m_LocalScale");
    ASSERT_EQ(scale.kind, kBindTransformScale);
    const float stretched[3] = {2.0f, 1.0f, 1.0f};
    ASSERT_TRUE(ApplyBoundTransformValue(scale, stretched));
    EXPECT_EQ(armTransform.GetLocalScale(), Vector3f(2, 1, 1));
    EXPECT_NE(armTransform.GetScaleKind(), ScaleNone) << "the scale kind follows the direct write";
    EXPECT_EQ(Bind(rootTransform, "", 4, "m_LocalRotation").kind, kBindTransformRotation);

    const BoundCurve active = Bind(rootTransform, "Arm", 1, "m_IsActive");
    ASSERT_EQ(active.kind, kBindGameObjectActive);
    EXPECT_EQ(active.object, &arm);
    ASSERT_TRUE(ApplyBoundFloat(active, 0.0005f));
    EXPECT_FALSE(arm.IsActive()) << "within 0.001 of 0 counts as off";
    // The distance from 0 decides and not the sign, so -1 switches the object on.
    ApplyBoundFloat(active, -1.0f);
    EXPECT_TRUE(arm.IsActive());

    // A boolean field of a renderer found by its layout; a field of another type stays unbound.
    MeshRenderer& body = NewMeshRenderer("Body", 1, &rootTransform);
    // The class ID picks the component on the path's game object, and the attribute is then looked
    // up in that class's field layout; a boolean field takes 0 as false.
    const BoundCurve enabled = Bind(rootTransform, "Body", MeshRenderer::kClassID, "m_Enabled");
    ASSERT_EQ(enabled.kind, kBindBool);
    ASSERT_TRUE(ApplyBoundFloat(enabled, 0.0f));
    EXPECT_FALSE(body.GetEnabled());
    NotifyBoundObjectWritten(enabled);
    // This field exists, but a list of materials cannot take a curve's number, so it ends the same
    // way as a name the layout lacks.
    EXPECT_EQ(Bind(rootTransform, "Body", MeshRenderer::kClassID, "m_Materials").kind, kBindUnbound);
    EXPECT_EQ(Bind(rootTransform, "Body", MeshRenderer::kClassID, "m_NoSuchField").kind, kBindUnbound);
    EXPECT_EQ(Bind(rootTransform, "Arm", MeshRenderer::kClassID, "m_Enabled").kind, kBindUnbound) << "no renderer there";
    // The renderer's fields were looked up several times, yet one tree was built and kept.
    // Transform and active-state curves bind without a layout, so they add none.
    EXPECT_EQ(m_TypeTrees->GetCount(), 1u) << "one tree per native class";
}

TEST_F(AnimationBinderTest, BlendShapesBindByChannelNameAndOthersFallBackToFields)
{
    GameObject& root = NewGameObject("Root", {"Transform"});
    GameObject& face = NewGameObject("Face", {"Transform", "SkinnedMeshRenderer"}, root.GetTransformPtr());
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(face.GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The mesh joins the IDs that TearDown destroys after the game objects, so it outlives the
    // renderer that uses it.
    m_ObjectIDs.push_back(mesh->GetInstanceID());
    mesh->SetVertices({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    mesh->SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles);
    BlendShapeData shapes;
    for (const char* name : {"Blink", "Smile"})
    {
        MeshBlendShapeChannel channel;
        channel.name = name;
        // Taken before this channel's shape is appended, so the count is the index of that shape:
        // 0 for Blink, 1 for Smile. One shape and one full weight are added per channel to keep
        // the lists in step.
        channel.frameIndex = static_cast<int32_t>(shapes.shapes.size());
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.shapes.push_back(MeshBlendShape{});
        shapes.fullWeights.push_back(100.0f);
    }
    mesh->SetBlendShapes(shapes);
    renderer.SetMesh(mesh);

    const BoundCurve smile = Bind(*root.GetTransformPtr(), "Face", SkinnedMeshRenderer::kClassID, "blendShape.Smile");
    ASSERT_EQ(GetBoundCurveKind(smile.kind), kBindBlendShape);
    // The channel's index is part of the kind, so the search by name is done once at binding and a
    // write needs no string.
    EXPECT_EQ(GetBoundBlendShapeChannel(smile.kind), 1);
    ASSERT_TRUE(ApplyBoundFloat(smile, 40.0f));
    EXPECT_EQ(renderer.GetBlendShapeWeight(1), 40.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f);

    EXPECT_EQ(Bind(*root.GetTransformPtr(), "Face", SkinnedMeshRenderer::kClassID, "blendShape.Frown").kind, kBindUnbound)
        << "a missing channel falls back to the field layout, which has no such field";
    // Channel names come from the mesh, so without one even the name that was found above no
    // longer binds.
    renderer.SetMesh(nullptr);
    EXPECT_EQ(Bind(*root.GetTransformPtr(), "Face", SkinnedMeshRenderer::kClassID, "blendShape.Smile").kind, kBindUnbound);
}
