// The script API's primitives: the game object each kind makes (names, components in order, mesh
// reference, collider set-up, default material), the kinds that make nothing, and the conversion
// of script strings into shader property ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ComponentRequirement.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Classes/Primitives/Primitives.h"
#include "Classes/Primitives/Tests/PrimitivesTestSupport.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Gives each test a script mapper holding a Diffuse shader, so that the default material can be
// made without the built-in resources. What a test makes through Create is destroyed in TearDown,
// which then compares the number of loaded objects with the count taken at the start.
class PrimitivesTest : public ::testing::Test
{
protected:
    // The helper keeps its own flag, so another suite in the same program can call it again
    // without registering the classes twice.
    static void SetUpTestSuite() { EnsurePrimitiveClassesRegistered(); }

    void SetUp() override
    {
        // Taken before anything is produced, so that the mapper and the shader count in the
        // balance as well.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        // The registry is created before the two class set-ups run, and the message handlers are
        // initialized after them.
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        MeshFilter::InitializeClass();
        InitializeMessageHandlers();

        // The default material's shader, found by name through the script mapper.
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Diffuse = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Diffuse->SetScript("Shader \"Diffuse\" { SubShader { Pass { } } }", false);
        m_Mapper->AddShader(m_Diffuse, "Diffuse");
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }

    void TearDown() override
    {
        // The game objects go first, while the material and shader their renderers refer to still
        // exist.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // The default material is shared and does not go away with the game objects, so it is
        // destroyed here; otherwise it would count as left alive. There may be none, as in the
        // test that takes the mapper out of the context.
        if (Material* material = Material::GetDefaultDiffuseMaterial())
            Object::DestroySingleObject(material);
        // Cleared before the mapper is destroyed, so that the context does not keep a pointer to a
        // dead object.
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        Object::DestroySingleObject(m_Mapper);
        Object::DestroySingleObject(m_Diffuse);
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // Tests make their primitives through here so that TearDown destroys them even when an ASSERT
    // ends the test early. A null result is not recorded, because TearDown passes each entry on to
    // be destroyed.
    GameObject* Create(int kind)
    {
        GameObject* gameObject = CreatePrimitive(kind);
        if (gameObject != nullptr)
            m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // Names in component order, so that a single comparison checks the count, the classes and
    // their sequence.
    static std::vector<std::string> ComponentClassNames(GameObject& gameObject)
    {
        std::vector<std::string> names;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            names.push_back(Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
        return names;
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Diffuse = nullptr;
    std::vector<GameObject*> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};

struct PrimitiveCase
{
    int kind;
    const char* name;
    const char* collider;
};

// The expected values are written out again instead of being taken from the table in
// Primitives.cpp, so a wrong row there shows up as a failure.
const PrimitiveCase kPrimitiveCases[] = {
    {kPrimitiveSphere, "Sphere", "SphereCollider"},   {kPrimitiveCapsule, "Capsule", "CapsuleCollider"},
    {kPrimitiveCylinder, "Cylinder", "CapsuleCollider"}, {kPrimitiveCube, "Cube", "BoxCollider"},
    {kPrimitivePlane, "Plane", "MeshCollider"},        {kPrimitiveQuad, "Quad", "MeshCollider"},
};

TEST_F(PrimitivesTest, EveryKindHasItsNameComponentsInOrderAndTheDefaultMaterial)
{
    // Holds what is reported during the test, so that a failed creation can show its reason in the
    // assertion message.
    CapturedReports reports;
    for (const PrimitiveCase& primitive : kPrimitiveCases)
    {
        SCOPED_TRACE(primitive.name);
        GameObject* gameObject = Create(primitive.kind);
        ASSERT_NE(gameObject, nullptr) << reports.Text();
        EXPECT_STREQ(gameObject->GetName(), primitive.name);
        EXPECT_EQ(ComponentClassNames(*gameObject),
                  (std::vector<std::string>{"Transform", "MeshFilter", primitive.collider, "MeshRenderer"}));
        EXPECT_TRUE(gameObject->IsActive());

        // Asks for the exact class, where CreatePrimitive itself is content with anything derived
        // from Renderer.
        auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        Material* material = renderer->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material, Material::GetDefaultDiffuseMaterial()) << "one default material shared by all";
        EXPECT_EQ(material->GetShader(), m_Diffuse);
        EXPECT_EQ(material->GetHideFlags(), 13);

        // No built-in resources are loaded here: the filter gets no mesh, and neither does the
        // renderer.
        auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID));
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetMeshPPtr().GetInstanceID(), 0);
        EXPECT_EQ(renderer->GetSharedMeshPPtr().GetInstanceID(), 0);
    }
}

TEST_F(PrimitivesTest, ColliderSetUpPerKind)
{
    auto* capsule = static_cast<CapsuleCollider*>(Create(kPrimitiveCapsule)->GetComponentExactClassID(CapsuleCollider::kClassID));
    auto* cylinder = static_cast<CapsuleCollider*>(Create(kPrimitiveCylinder)->GetComponentExactClassID(CapsuleCollider::kClassID));
    ASSERT_NE(capsule, nullptr);
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(capsule->GetHeight(), 2.0f);
    EXPECT_EQ(cylinder->GetHeight(), 2.0f) << "the cylinder collides as a capsule of height 2";
    EXPECT_EQ(cylinder->GetRadius(), 0.5f);

    auto* sphere = static_cast<SphereCollider*>(Create(kPrimitiveSphere)->GetComponentExactClassID(SphereCollider::kClassID));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetRadius(), 0.5f);
    auto* box = static_cast<BoxCollider*>(Create(kPrimitiveCube)->GetComponentExactClassID(BoxCollider::kClassID));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSize(), Vector3f::one()) << "fitted again after the mesh was assigned; without a mesh the defaults";
}

TEST_F(PrimitivesTest, ColliderFittingFollowsTheMeshAssignedAfterIt)
{
    // The cube's reset-and-wake after the mesh assignment is what fits its box; the same sequence
    // by hand with a mesh of another size shows the box following the mesh.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The vertices span -1 to 1, -2 to 2 and -3 to 3, so the fitted box must measure 2, 4 and 6.
    // Three different sizes also show that no axes are swapped.
    ASSERT_TRUE(mesh->SetVertices({{-1, -2, -3}, {1, 2, 3}, {1, -2, 3}}));
    GameObject* gameObject = CreateGameObjectWithComponents("Fitted", {"MeshFilter", "BoxCollider", "MeshCollider", "MeshRenderer"});
    ASSERT_NE(gameObject, nullptr);
    m_GameObjects.push_back(gameObject);
    // Assigned after the colliders were added, the same order as in CreatePrimitive. The two
    // checks that follow show that the assignment alone changes neither collider.
    static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* box = static_cast<BoxCollider*>(gameObject->GetComponentExactClassID(BoxCollider::kClassID));
    auto* meshCollider = static_cast<MeshCollider*>(gameObject->GetComponentExactClassID(MeshCollider::kClassID));
    EXPECT_EQ(box->GetSize(), Vector3f::one());
    EXPECT_TRUE(meshCollider->GetSharedMesh().IsZero());
    // From here on both colliders must follow the filter: the box goes from one unit a side to the
    // size of the mesh, and the mesh collider from no mesh to the filter's.
    ResetAndAwakeFromCode(*box);
    ResetAndAwakeFromCode(*meshCollider);
    EXPECT_EQ(box->GetSize(), Vector3f(2, 4, 6));
    EXPECT_EQ(meshCollider->GetSharedMesh(), PPtr<Mesh>(mesh));
    auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
    EXPECT_EQ(renderer->GetCachedMesh(), mesh) << "the filter passed its mesh on";
    // Destroyed here, and not in TearDown, so that the components are gone before the mesh they
    // refer to. The list must then be emptied, or TearDown would destroy the same object a second
    // time.
    DestroyObjectChecked(gameObject);
    m_GameObjects.clear();
    Object::DestroySingleObject(mesh);
}

TEST_F(PrimitivesTest, OtherKindsMakeNothing)
{
    // 6 is the first value after the quad and -1 the last one before the sphere; 1000 lies far
    // outside.
    for (int kind : {6, -1, 1000})
    {
        const int before = Object::GetLoadedObjectCount();
        // A new capture for each kind, so that the report of an earlier kind cannot satisfy the
        // check.
        CapturedReports reports;
        EXPECT_EQ(Create(kind), nullptr);
        EXPECT_TRUE(reports.Contains("is not a primitive type")) << reports.Text();
        EXPECT_EQ(Object::GetLoadedObjectCount(), before) << "kind " << kind << " created something";
    }
}

TEST_F(PrimitivesTest, WithoutTheDefaultMaterialTheSlotStaysEmpty)
{
    // Has to happen before the cube is made, since the default material's shader is looked up
    // through the mapper. TearDown still destroys the mapper through m_Mapper.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    GameObject* cube = Create(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    auto* renderer = static_cast<MeshRenderer*>(cube->GetComponentExactClassID(MeshRenderer::kClassID));
    // The slot itself is there even without a material; only the reference in it is empty.
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_TRUE(renderer->GetMaterial(0).IsZero()) << "no Diffuse shader and no error shader";
}

// Widens one char to one unit, which is right for ASCII text only; the accented name below is
// therefore written as a UTF-16 literal.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Each id is compared with the one FastPropertyName gives for the same text, so the test does not
// depend on the actual id numbers.
TEST_F(PrimitivesTest, ScriptStringsGiveThePropertyIdOfTheirText)
{
    EXPECT_EQ(ScriptingStringToPropertyID(nullptr, 0), -1);

    const std::u16string color = Utf16("_PrimitiveTint");
    EXPECT_EQ(ScriptingStringToPropertyID(color.data(), color.size()), FastPropertyName().Init("_PrimitiveTint"));

    // 300 units: too long for the stack copy, converted instead, the same id.
    const std::string longName = "_Long" + std::string(295, 'x');
    const std::u16string longUnits = Utf16(longName);
    // The 5 characters of "_Long" and 295 of 'x' make 300. Checked so that the case is sure to lie
    // beyond the limit of 256.
    ASSERT_EQ(longUnits.size(), 300u);
    EXPECT_EQ(ScriptingStringToPropertyID(longUnits.data(), longUnits.size()), FastPropertyName().Init(longName.c_str()));

    // A non-ASCII unit: converted to UTF-8, the same id as the UTF-8 text.
    const std::u16string accented = u"_Teint\u00e9";
    // The accented letter is one UTF-16 unit, 0xE9, but two bytes in UTF-8, c3 a9. Narrowing the
    // unit to a single byte would give another name and so another id.
    EXPECT_EQ(ScriptingStringToPropertyID(accented.data(), accented.size()), FastPropertyName().Init("_Teint\xc3\xa9"));
    // 255 ASCII units still take the stack copy.
    const std::string edge(255, 'e');
    // 255 is the largest length below the limit; the terminating zero then takes the last byte of
    // the buffer.
    const std::u16string edgeUnits = Utf16(edge);
    EXPECT_EQ(ScriptingStringToPropertyID(edgeUnits.data(), edgeUnits.size()), FastPropertyName().Init(edge.c_str()));
}
} // namespace
