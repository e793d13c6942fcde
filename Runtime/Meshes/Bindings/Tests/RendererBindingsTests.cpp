// The managed Renderer, MeshFilter and Mesh.CombineMeshes: every entry names an internal call of
// the engine module; a script's material slots, lightmap index and sorting order reach the
// renderer with their rules; combining through the managed records; a destroyed renderer raises.
#include "Runtime/Meshes/Bindings/RendererBindings.h"
#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The exception's Message.
std::string ExceptionMessage(MonoObject* exception)
{
    // The walk climbs from the thrown type to its base classes and stops at the first one that
    // yields Message. Running past the root leaves property null and gives an empty string.
    MonoClass* klass = mono_object_get_class(exception);
    MonoProperty* property = nullptr;
    for (; klass != nullptr && property == nullptr; klass = mono_class_get_parent(klass))
        property = mono_class_get_property_from_name(klass, "Message");
    if (property == nullptr)
        return "";
    // With an exception slot supplied, a getter that throws hands its exception back here instead
    // of propagating it. A null text then becomes an empty string, so a find on the result fails
    // cleanly.
    MonoObject* ignored = nullptr;
    auto* text = reinterpret_cast<MonoString*>(mono_property_get_value(property, exception, nullptr, &ignored));
    return text != nullptr ? MonoStringToStdString(text) : "";
}

// The three tables are checked against the engine module by name, with no native object or wrapper
// involved. A renamed or mistyped entry shows up here rather than as a failed invocation in the
// fixture's tests.
TEST(RendererBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetRendererInternalCalls());
    ExpectEngineInternalCalls(GetMeshFilterInternalCalls());
    ExpectEngineInternalCalls(GetMeshCombineInternalCalls());
}

// Pairs a native renderer and material with managed wrappers. The tests call managed methods
// through Call or CallOk and then compare the native object's state, or the reverse, so both sides
// of a binding are covered.
class RendererScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Object::Produce makes objects from a class ID, so the registrations have to come before
        // the first Make. The list includes the base classes as well as the classes the tests
        // create.
        RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                                 {Transform::kClassID, &Transform::RegisterClassID}, {NamedObject::kClassID, &NamedObject::RegisterClassID},
                                 {Material::kClassID, &Material::RegisterClassID}, {Mesh::kClassID, &Mesh::RegisterClassID},
                                 {MeshFilter::kClassID, &MeshFilter::RegisterClassID}, {Renderer::kClassID, &Renderer::RegisterClassID},
                                 {MeshRenderer::kClassID, &MeshRenderer::RegisterClassID},
                                 {SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClassID}});
        // Mono looks up an internal call when the managed method is first invoked, so the tables
        // must be added before a test calls into the module.
        for (const ScriptingInternalCallTable& table : {GetRendererInternalCalls(), GetMeshFilterInternalCalls(), GetMeshCombineInternalCalls(),
                                                        GetSkinnedMeshRendererInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        m_Engine = LoadEngineModuleForTests();
        ASSERT_NE(m_Engine, nullptr);
        // The renderer is made first and therefore sits at index 0 of m_Objects;
        // ADestroyedRendererRaisesWithoutMessage relies on that position when it clears the entry.
        m_Renderer = Make<MeshRenderer>(MeshRenderer::kClassID);
        m_Material = Make<Material>(Material::kClassID);
        m_RendererWrapper = Bind("MeshRenderer", m_Renderer);
        m_MaterialWrapper = Bind("Material", m_Material);
        // Bind returns null when the managed class is not found. A fatal assertion in SetUp keeps
        // the test body from running with a null wrapper, while TearDown still runs.
        ASSERT_NE(m_RendererWrapper, nullptr);
        ASSERT_NE(m_MaterialWrapper, nullptr);
    }
    void TearDown() override
    {
        // A null entry marks an object that the test destroyed itself; skipping it avoids
        // destroying the same object twice.
        for (Object* object : m_Objects)
        {
            if (object != nullptr)
                Object::DestroySingleObject(object);
        }
    }

    template <class T>
    T* Make(int classID)
    {
        // The cast is unchecked, so classID must be the ID of T or of a class derived from it.
        // Reset runs before the object is recorded or returned, so tests start from the reset
        // state.
        auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    MonoObject* Bind(const char* managedClass, Object* object)
    {
        // Creates a fresh managed instance of the named class and ties it to the native object.
        // Calling it twice for one object would make two wrappers, and the tests that compare
        // wrapper pointers expect one.
        ScriptingClass* klass = GetTestClass(m_Engine, "OrvelEngine", managedClass);
        return klass != nullptr ? ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(klass), object)) : nullptr;
    }
    // The method of the wrapper's class (or a base class) with that many arguments.
    MonoObject* Call(MonoObject* self, const char* method, std::initializer_list<void*> arguments, MonoObject** exception)
    {
        // The lookup goes from the wrapper's own class upwards, so the most derived match wins. It
        // matches by name and argument count, which means overloads with the same count are not
        // told apart.
        MonoMethod* found = nullptr;
        for (MonoClass* klass = mono_object_get_class(self); klass != nullptr && found == nullptr; klass = mono_class_get_parent(klass))
            found = mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        // Returning here leaves *exception as the caller set it. Callers start it at null, so a
        // missing method is reported by the expectation above and not as a managed exception.
        if (found == nullptr)
            return nullptr;
        // Four is the most arguments a call may pass; the longest call here, CombineMeshes, passes
        // three.
        void* values[4] = {};
        int i = 0;
        for (void* argument : arguments)
            values[i++] = argument;
        *exception = nullptr;
        // mono_runtime_invoke takes reference arguments as the object pointer and value types as
        // the address of the value, which is why the tests pass a wrapper directly but &value for
        // an int. A value-type result comes back boxed.
        return mono_runtime_invoke(found, self, values, exception);
    }
    // For calls that must not raise. A raised exception fails the test without stopping it, so the
    // caller still receives the result, which may be null.
    MonoObject* CallOk(MonoObject* self, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* exception = nullptr;
        MonoObject* result = Call(self, method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }

    ScriptingImagePtr m_Engine = nullptr;
    // Owns the native objects that Make creates. A test that destroys one early must set its entry
    // to null, or TearDown would destroy it again.
    std::vector<Object*> m_Objects;
    MeshRenderer* m_Renderer = nullptr;
    Material* m_Material = nullptr;
    MonoObject* m_RendererWrapper = nullptr;
    MonoObject* m_MaterialWrapper = nullptr;
};

// The steps build on each other: the slot count goes 0, 1, 3 and then 2, and later checks depend
// on what earlier calls left in the slots.
TEST_F(RendererScriptTest, MaterialSlotsFollowTheSettersRules)
{
    // No slots: the shared material is null and no slot is made; setting one makes exactly one.
    m_Renderer->SetMaterialCount(0);
    EXPECT_EQ(CallOk(m_RendererWrapper, "get_sharedMaterial"), nullptr);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 0);
    CallOk(m_RendererWrapper, "set_sharedMaterial", {m_MaterialWrapper});
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 1);
    EXPECT_EQ(m_Renderer->GetMaterial(0).GetInstanceID(), m_Material->GetInstanceID());
    // Compares pointers, so the getter must return the very wrapper bound in SetUp and not a new
    // one for the same material.
    EXPECT_EQ(CallOk(m_RendererWrapper, "get_sharedMaterial"), m_MaterialWrapper);

    // Three slots keep their count; set_material replaces slot 0.
    m_Renderer->SetMaterialCount(3);
    // A null material stores instance ID 0 in slot 0 and does not remove the slot; the
    // sharedMaterials check below reads that same slot back as null.
    CallOk(m_RendererWrapper, "set_material", {nullptr});
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 3);
    EXPECT_EQ(m_Renderer->GetMaterial(0).GetInstanceID(), 0);

    // sharedMaterials: one element per slot, the material's own wrapper or null.
    m_Renderer->SetMaterial(PPtr<Material>(m_Material), 1);
    auto* shared = reinterpret_cast<MonoArray*>(CallOk(m_RendererWrapper, "get_sharedMaterials"));
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(ScriptingArrayLength(shared), 3);
    EXPECT_EQ(ScriptingArrayGetElement(shared, 0), nullptr);
    EXPECT_EQ(ScriptingArrayGetElement(shared, 1), m_MaterialWrapper);

    // set_materials: the array's length, resolved elements (a destroyed material stores 0, while
    // set_material keeps the wrapper's id as it is).
    Material* doomed = Make<Material>(Material::kClassID);
    MonoObject* doomedWrapper = Bind("Material", doomed);
    // The ID has to be read while the object is still alive, since it is compared after the
    // destruction.
    const int doomedID = doomed->GetInstanceID();
    Object::DestroySingleObject(doomed);
    // The doomed material was the last object made, so back() is its entry.
    m_Objects.back() = nullptr;
    // Clears the wrapper's native pointer by hand, giving a managed reference whose native object
    // is gone but which still carries its instance ID.
    ScriptingObjectSetCachedPtr(doomedWrapper, nullptr);
    MonoArray* materials = ScriptingArrayNew(GetTestClass(m_Engine, "OrvelEngine", "Material"), 2);
    ScriptingArraySetObjectElement(materials, 0, m_MaterialWrapper);
    ScriptingArraySetObjectElement(materials, 1, doomedWrapper);
    CallOk(m_RendererWrapper, "set_materials", {materials});
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 2);
    EXPECT_EQ(m_Renderer->GetMaterial(0).GetInstanceID(), m_Material->GetInstanceID());
    EXPECT_EQ(m_Renderer->GetMaterial(1).GetInstanceID(), 0);
    CallOk(m_RendererWrapper, "set_material", {doomedWrapper});
    EXPECT_EQ(m_Renderer->GetMaterial(0).GetInstanceID(), doomedID);

    // A null array raises and changes nothing.
    MonoObject* exception = nullptr;
    // Uses Call and not CallOk because the exception is the expected result. The count of 2
    // checked afterwards is the one left by the successful set_materials above.
    Call(m_RendererWrapper, "set_materials", {nullptr}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    EXPECT_NE(ExceptionMessage(exception).find("material array is null"), std::string::npos);
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 2);
}

// Bones keep each element's instance id as it is (a destroyed transform's too, which reads back as
// null); the root bone resolves its argument, so anything that is no transform is stored as none;
// baking into a null mesh raises.
TEST_F(RendererScriptTest, SkinnedBonesKeepTheirIDsAndTheRootBoneResolves)
{
    auto* skinned = Make<SkinnedMeshRenderer>(SkinnedMeshRenderer::kClassID);
    MonoObject* skinnedWrapper = Bind("SkinnedMeshRenderer", skinned);
    auto* live = Make<Transform>(Transform::kClassID);
    auto* doomed = Make<Transform>(Transform::kClassID);
    MonoObject* liveWrapper = Bind("Transform", live);
    MonoObject* doomedWrapper = Bind("Transform", doomed);
    const int doomedID = doomed->GetInstanceID();
    Object::DestroySingleObject(doomed);
    // doomed was made after live, so back() is the doomed transform's entry and live stays owned
    // by the fixture.
    m_Objects.back() = nullptr;
    ScriptingObjectSetCachedPtr(doomedWrapper, nullptr);

    // Three elements but two assignments: Mono zero-fills a new array, so element 2 stays null and
    // must arrive as a bone with ID 0.
    MonoArray* bones = ScriptingArrayNew(GetTestClass(m_Engine, "OrvelEngine", "Transform"), 3);
    ScriptingArraySetObjectElement(bones, 0, liveWrapper);
    ScriptingArraySetObjectElement(bones, 1, doomedWrapper);
    CallOk(skinnedWrapper, "set_bones", {bones});
    ASSERT_EQ(skinned->GetBones().size(), 3u);
    EXPECT_EQ(skinned->GetBones()[0].GetInstanceID(), live->GetInstanceID());
    EXPECT_EQ(skinned->GetBones()[1].GetInstanceID(), doomedID);
    EXPECT_EQ(skinned->GetBones()[2].GetInstanceID(), 0);
    auto* read = reinterpret_cast<MonoArray*>(CallOk(skinnedWrapper, "get_bones"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ScriptingArrayLength(read), 3);
    EXPECT_EQ(ScriptingArrayGetElement(read, 0), liveWrapper);
    EXPECT_EQ(ScriptingArrayGetElement(read, 1), nullptr) << "the destroyed bone";
    // A null array empties the bone list without raising, unlike set_materials, which raises on
    // null.
    CallOk(skinnedWrapper, "set_bones", {nullptr});
    EXPECT_TRUE(skinned->GetBones().empty());

    CallOk(skinnedWrapper, "set_rootBone", {liveWrapper});
    EXPECT_EQ(skinned->GetRootBone().GetInstanceID(), live->GetInstanceID());
    // mono_runtime_invoke receives a raw object pointer, so a material wrapper can be handed to a
    // setter that expects a transform. The previous root bone is live, so reading 0 shows that it
    // was replaced.
    CallOk(skinnedWrapper, "set_rootBone", {m_MaterialWrapper});
    EXPECT_EQ(skinned->GetRootBone().GetInstanceID(), 0) << "a material is no transform";

    MonoObject* exception = nullptr;
    Call(skinnedWrapper, "BakeMesh", {nullptr}, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}

TEST_F(RendererScriptTest, LightmapIndexAndSortingOrderReachTheRenderer)
{
    // 300 lies outside the accepted range: the setter reports it and the index then reads as -1.
    // The value 4 that follows shows that a rejected index does not block a later valid one.
    int value = 300;
    CapturedReports reports;
    CallOk(m_RendererWrapper, "set_lightmapIndex", {&value});
    EXPECT_TRUE(reports.Contains("Lightmap index must be less than 256")) << reports.Text();
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallOk(m_RendererWrapper, "get_lightmapIndex"))), -1);
    value = 4;
    CallOk(m_RendererWrapper, "set_lightmapIndex", {&value});
    EXPECT_EQ(m_Renderer->GetLightmapIndex(), 4);

    value = -1;
    CallOk(m_RendererWrapper, "set_sortingOrder", {&value});
    // An order of -1 is 0xFFFF in 16 bits. The expected key has it in the upper half and zero in
    // the lower half.
    EXPECT_EQ(m_Renderer->GetSortingKey(), 0xFFFF0000u);
    value = 40000; // beyond 16 bits: kept at the limit
    CallOk(m_RendererWrapper, "set_sortingOrder", {&value});
    // Cutting 40000 down to 16 bits would give -25536 and move the renderer to the other end of
    // the order, so the setter has to clamp to 32767.
    EXPECT_EQ(m_Renderer->GetSortingOrder(), 32767);

    // Managed bool arguments are passed as the address of a MonoBoolean, so the variable must have
    // that type and not int.
    MonoBoolean off = 0;
    CallOk(m_RendererWrapper, "set_castShadows", {&off});
    CallOk(m_RendererWrapper, "set_enabled", {&off});
    EXPECT_FALSE(m_Renderer->GetCastShadows());
    EXPECT_FALSE(m_Renderer->GetEnabled());
}

TEST_F(RendererScriptTest, ADestroyedRendererRaisesWithoutMessage)
{
    // Destroying the native object, clearing its entry and clearing the wrapper's pointer belong
    // together: the second prevents a double destruction, the third makes the wrapper look
    // destroyed to the bindings.
    Object::DestroySingleObject(m_Renderer);
    m_Objects[0] = nullptr;
    ScriptingObjectSetCachedPtr(m_RendererWrapper, nullptr);
    for (const char* getter : {"get_enabled", "get_sharedMaterials", "get_isVisible"})
    {
        MonoObject* exception = nullptr;
        Call(m_RendererWrapper, getter, {}, &exception);
        ASSERT_NE(exception, nullptr) << getter;
        EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    }
}

TEST_F(RendererScriptTest, CombineMeshesTakesTheManagedRecords)
{
    // Makes n vertices at x = 0 to n - 1 and n - 2 triangles that share vertex 0. For n = 4 the
    // indices are 0,1,2 and 0,2,3. The points lie on one line, which is enough because the test
    // looks at counts and positions, not at areas.
    auto makeFan = [&](int n, const char* name) {
        Mesh* mesh = Make<Mesh>(Mesh::kClassID);
        mesh->SetName(name);
        std::vector<Vector3f> vertices;
        for (int i = 0; i < n; ++i)
            vertices.push_back(Vector3f(static_cast<float>(i), 0, 0));
        EXPECT_TRUE(mesh->SetVertices(vertices));
        std::vector<uint16_t> indices;
        for (int i = 1; i + 1 < n; ++i)
            indices.insert(indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
        EXPECT_TRUE(mesh->SetIndices(0, indices, kMeshTopologyTriangles));
        return mesh;
    };
    Mesh* a = makeFan(4, "A");
    Mesh* b = makeFan(6, "B");
    Mesh* target = makeFan(3, "Target");
    MonoObject* targetWrapper = Bind("Mesh", target);
    ASSERT_NE(targetWrapper, nullptr);

    // Mirrors the memory of the managed CombineInstance, since the records are copied into the
    // array byte by byte. Fields must keep the managed order and sizes.
    struct Record
    {
        int meshInstanceID;
        int subMeshIndex;
        Matrix4x4f transform;
    };
    ScriptingClass* recordClass = GetTestClass(m_Engine, "OrvelEngine", "CombineInstance");
    ASSERT_NE(recordClass, nullptr);
    // Guards the raw copy below: a different size would shift each record after the first.
    ASSERT_EQ(mono_class_value_size(ToMonoClass(recordClass), nullptr), static_cast<int>(sizeof(Record)));
    auto makeArray = [&](std::initializer_list<Record> records) {
        MonoArray* array = ScriptingArrayNew(recordClass, static_cast<int>(records.size()));
        int i = 0;
        // The record holds integers and a matrix but no managed references, so a plain memcpy into
        // the array is enough for the garbage collector.
        for (const Record& record : records)
            std::memcpy(ScriptingArrayElementAddress(array, i++, sizeof(Record)), &record, sizeof(Record));
        return array;
    };
    Matrix4x4f moved = Matrix4x4f::identity();
    // Row 1, column 3 is the y translation, so this input moves up by 2.
    moved.Get(1, 3) = 2.0f;
    MonoArray* inputs = makeArray({{a->GetInstanceID(), 0, Matrix4x4f::identity()}, {b->GetInstanceID(), 0, moved}});
    MonoBoolean yes = 1;
    CallOk(targetWrapper, "CombineMeshes", {inputs, &yes, &yes});
    // 4 vertices from the first fan and 6 from the second; the target's own 3 are replaced. Vertex
    // 4 is the second fan's first one, (0, 0, 0) moved to (0, 2, 0).
    EXPECT_EQ(target->GetVertexCount(), 10u);
    EXPECT_EQ(target->GetVertices()[4], Vector3f(0, 2, 0));
    EXPECT_EQ(target->GetSubMeshCount(), 1u);

    // The target among the inputs, and an id that names no mesh (a null input).
    CapturedReports reports;
    MonoArray* bad = makeArray({{0x7ffffff0, 0, Matrix4x4f::identity()}, {target->GetInstanceID(), 0, Matrix4x4f::identity()}});
    // CallOk is deliberate: bad inputs are reported to the log and do not raise. The vertex count
    // of 10 afterwards shows that the target keeps the earlier result.
    CallOk(targetWrapper, "CombineMeshes", {bad, &yes, &yes});
    EXPECT_TRUE(reports.Contains("Combine mesh instance 0 is null.")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Cannot combine into a mesh that is also in the CombineInstances input: Target")) << reports.Text();
    EXPECT_EQ(target->GetVertexCount(), 10u);
}
} // namespace
