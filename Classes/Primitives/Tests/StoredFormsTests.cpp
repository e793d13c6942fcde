// The stored forms of the material, mesh, renderer and collider classes: each class describes the
// fields the engine's data files hold, and what one object writes reads back into another that
// writes the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Classes/Primitives/Tests/PrimitivesTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// One expected field. The path is dotted from the class's root node down, as in
// "m_LocalAABB.m_Extent", and typeName is the type the tree must give at its end.
struct StoredFieldCase
{
    int classID;
    const char* path;
    const char* typeName;
};

// A selection of fields for each class, not its full list. The type names fix the stored width
// too: m_SortingOrder must be an SInt16, and an int there would fail.
const StoredFieldCase kStoredFields[] = {
    {Material::kClassID, "m_Shader", "PPtr<Shader>"},
    {Material::kClassID, "m_SavedProperties.m_TexEnvs", "map"},
    {Material::kClassID, "m_CustomRenderQueue", "int"},
    {Shader::kClassID, "m_Script", "string"},
    {Shader::kClassID, "m_Dependencies", "vector"},
    {Shader::kClassID, "m_ShaderIsBaked", "bool"},
    {ScriptMapper::kClassID, "m_Shaders.m_ObjectToName", "map"},
    {Mesh::kClassID, "m_SubMeshes", "vector"},
    {Mesh::kClassID, "m_LocalAABB.m_Extent", "Vector3f"},
    {MeshFilter::kClassID, "m_Mesh", "PPtr<Mesh>"},
    {MeshRenderer::kClassID, "m_Materials", "vector"},
    {MeshRenderer::kClassID, "m_LightProbeAnchor", "PPtr<Transform>"},
    {MeshRenderer::kClassID, "m_LightmapTilingOffset", "Vector4f"},
    {MeshRenderer::kClassID, "m_SortingOrder", "SInt16"},
    {BoxCollider::kClassID, "m_Material", "PPtr<PhysicMaterial>"},
    {BoxCollider::kClassID, "m_Size", "Vector3f"},
    {SphereCollider::kClassID, "m_Radius", "float"},
    {CapsuleCollider::kClassID, "m_Height", "float"},
    {CapsuleCollider::kClassID, "m_Direction", "int"},
    {MeshCollider::kClassID, "m_Mesh", "PPtr<Mesh>"},
    {MeshCollider::kClassID, "m_Convex", "bool"},
};

class StoredFormsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsurePrimitiveClassesRegistered(); }

    // Resets what it produces, so that tests start from the class's defaults. The result may be
    // null, and the caller has to destroy it with DestroySingleObject.
    static Object* Make(int classID)
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
        if (object != nullptr)
            object->Reset();
        return object;
    }
};

TEST_F(StoredFormsTest, EveryClassDescribesItsFields)
{
    for (const StoredFieldCase& field : kStoredFields)
    {
        // Names the row in a failure message, for example "BoxCollider.m_Size".
        SCOPED_TRACE(std::string(Object::ClassIDToString(field.classID)) + "." + field.path);
        Object* object = Make(field.classID);
        ASSERT_NE(object, nullptr);
        // Built anew for each row, even when several rows share a class, so no row depends on the
        // one before it.
        TypeTree tree;
        BuildTypeTree(*object, tree, 0);
        const TypeTree* node = FindTypeTreeByPath(tree, field.path);
        // Null means that the path leads to no field; the test stops here because the next line
        // reads the node.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(std::string(node->m_TypeName.c_str()), field.typeName);
        Object::DestroySingleObject(object);
    }
}

// Writes an object, reads the bytes into a fresh one and writes that again. A field lost in
// reading would return to its default and change the second set of bytes, but only if the first
// object held something else, which is why values such as 2450 and 3.5 are set first.
TEST_F(StoredFormsTest, WrittenBytesReadBackToTheSameBytes)
{
    // Objects with content in every kind of field they hold.
    auto* material = static_cast<Material*>(Make(Material::kClassID));
    material->SetShaderKeywords({"LIGHTMAP_ON", "FOG_LINEAR"});
    material->SetCustomRenderQueue(2450);
    material->GetSavedProperties().m_Floats[FastPropertyName("_Shininess")] = 0.7f;
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1, 0.5f, 0.25f, 1);
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Scale = {2, 3};
    auto* mesh = static_cast<Mesh*>(Make(Mesh::kClassID));
    ASSERT_TRUE(AssignPrimitiveMeshData(*mesh, MakeSphereMeshData(6, 4)));
    auto* renderer = static_cast<MeshRenderer*>(Make(MeshRenderer::kClassID));
    renderer->SetMaterialCount(2);
    // Fills slot 1 and leaves slot 0 alone, so that the position of a reference in the list
    // matters when it is read back.
    renderer->SetMaterial(PPtr<Material>(material), 1);
    auto* capsule = static_cast<CapsuleCollider*>(Make(CapsuleCollider::kClassID));
    capsule->SetHeight(3.5f);
    capsule->SetDirection(2);
    auto* meshCollider = static_cast<MeshCollider*>(Make(MeshCollider::kClassID));
    meshCollider->SetSharedMesh(PPtr<Mesh>(mesh));
    meshCollider->SetConvex(true);

    // The five objects stay alive through the loop, since the renderer refers to the material and
    // the mesh collider to the mesh.
    for (Object* written : std::initializer_list<Object*>{material, mesh, renderer, capsule, meshCollider})
    {
        SCOPED_TRACE(Object::GetClassName(written));
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(*written);
        // A form that ended on a single bool without padding, say at 41 bytes, would leave a
        // remainder of 1 and fail.
        EXPECT_EQ(bytes.size() % 4, 0u) << "every stored form ends aligned";
        Object* read = Make(written->GetClassID());
        ASSERT_NE(read, nullptr);
        // Reading must use up exactly what was written; another count means that the two
        // directions disagree about the layout.
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        const dynamic_array<uint8_t> again = WriteObjectBytes(*read);
        // The sizes are compared first because this form of std::equal takes its length from the
        // first range alone and would run past the end of a shorter second one.
        EXPECT_TRUE(again.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), again.begin()));
        Object::DestroySingleObject(read);
    }
    // Checks one reference by value as well, since equal bytes alone do not show that slot 1 leads
    // back to the material.
    auto* readRenderer = static_cast<MeshRenderer*>(Make(MeshRenderer::kClassID));
    ReadObjectBytes(*readRenderer, WriteObjectBytes(*renderer));
    EXPECT_EQ(readRenderer->GetMaterial(1), PPtr<Material>(material));
    Object::DestroySingleObject(readRenderer);
    // The originals go last, because the comparison above still needs the material and the
    // renderer.
    for (Object* object : std::initializer_list<Object*>{material, mesh, renderer, capsule, meshCollider})
        Object::DestroySingleObject(object);
}
} // namespace
