// The managed Mesh as scripts use it: the probe scripts of the test module build and read meshes
// through the internal calls (strips, every channel, skin, sub-meshes, bad sizes, blend-shape
// names, an unreadable mesh, a dead one) and hand a ribbon built at run time to a mesh filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Meshes/Bindings/RendererBindings.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

namespace
{
// Runs the static probe methods of a managed test class against the native mesh code and compares
// the text they return with an expected line. The engine and probe modules are loaded once for the
// suite, while the renderer classes are set up and cleaned up around each test. A test hands over
// strings, numbers or wrappers bound to native objects, then checks the returned text, the
// captured reports and often the native mesh itself. Native objects go into the fixture's lists,
// which the teardown destroys, so whatever a test makes or receives from a script has to be
// recorded there.
class MeshScripting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureMeshTestClassesRegistered();
        // Managed methods marked as internal calls are resolved to native functions by name, so
        // the tables have to be registered before a probe reaches one of them.
        for (const ScriptingInternalCallTable& table : {GetMeshInternalCalls(), GetMeshFilterInternalCalls(), GetMeshCombineInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        // Loaded after the engine module, whose types the probes work with.
        s_Image = LoadTestModule("OrvelMeshTests.dll");
        ASSERT_NE(s_Image, nullptr);
    }
    void SetUp() override { InitializeRendererTestClasses({&MeshRenderer::InitializeClass}); }
    void TearDown() override
    {
        // Game objects go before the listed objects, so a mesh filter is gone before the mesh it
        // refers to. The class cleanup comes last, when no instance made by the test is left.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            if (object != nullptr)
                Object::DestroySingleObject(object);
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
    }

    // Calls a probe without a target object. The arguments follow Mono's calling convention: a
    // managed object or string is passed as its own pointer, a value type such as an int as the
    // address of the value.
    static ScriptingObjectPtr CallObject(const char* method, std::initializer_list<void*> arguments)
    {
        std::vector<void*> values(arguments);
        return ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelMeshTests", "MeshProbe"), method, values.data());
    }
    static std::string Call(const char* method, std::initializer_list<void*> arguments = {})
    {
        // The result is cast to a string unchecked, so this is only for probes that return one;
        // those returning a mesh go through CallObject. A null result becomes "(no result)", which
        // keeps it apart from the empty string that several strip cases expect.
        ScriptingObjectPtr result = CallObject(method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string("(no result)");
    }
    static std::string Call(const char* method, const char* text) { return Call(method, {ScriptingStringNew(text)}); }

    // The fixture owns the mesh. A test that destroys it early has to null its entry in m_Objects.
    Mesh* MakeMesh(const char* name)
    {
        Mesh* mesh = CreateMeshObject();
        mesh->SetName(name);
        m_Objects.push_back(mesh);
        return mesh;
    }
    // A wrapper of the engine module's class of the object, bound to it (no scripting manager
    // makes them here).
    static void* Wrapper(Object* object)
    {
        ScriptingClass* klass = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", Object::GetClassName(object));
        // A class that isn't found gives a null wrapper, which the probe then receives as a null
        // argument.
        return klass != nullptr ? BindManagedWrapper(ScriptingInstantiateObject(klass), object) : nullptr;
    }

    static inline ScriptingImagePtr s_Image = nullptr;
    // May hold null entries, which the teardown skips.
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(MeshScripting, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetMeshInternalCalls()); }

// Each window of three neighbouring indices gives a triangle, with the first two swapped at odd
// positions to keep the winding. In "0 1 2 3", window 0 gives 0 1 2 and window 1 (1 2 3) gives 2 1
// 3. Windows with a repeated index are dropped but still counted: in "3 4 5 5 6 7", windows 1 and
// 2 vanish, and window 3 (5 6 7) is still odd and gives 6 5 7.
TEST_F(MeshScripting, StripsBecomeTrianglesByTheirWindowsPosition)
{
    const struct
    {
        const char* strip;
        const char* triangles;
    } cases[] = {
        {"0 1 2 3", "0 1 2 2 1 3"},
        {"0 1 1 2", ""},               // every window has a repeated index
        {"0 1", ""},                   // fewer than three indices
        {"0 1 2 3 4", "0 1 2 2 1 3 2 3 4"},
        {"0 0 1 2 3", "1 0 2 1 2 3"},  // the parity is the window's position, not the kept count
        {"3 4 5 5 6 7", "3 4 5 6 5 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call("StripTriangles", c.strip), c.triangles) << c.strip;

    // A strip whose indices name no vertex is refused by the index check and stores nothing.
    CapturedReports reports;
    EXPECT_EQ(Call("StripTriangles", "0 1 9"), "");
    EXPECT_TRUE(reports.Contains("Some indices are referencing out of bounds vertices.")) << reports.Text();
}

TEST_F(MeshScripting, TrianglesSurviveAStripRoundTrip)
{
    // Compared as triangles, each turned to start at its smallest index (winding kept), in order.
    EXPECT_EQ(Call("StripRoundTrip", "0 1 2 2 1 3"), "0 1 2 1 3 2");
    // Rotation turns 2 1 3 into 1 3 2 and 4 3 5 into 3 5 4. A flipped triangle would read 1 2 3
    // instead, so a lost winding still fails the comparison.
    EXPECT_EQ(Call("StripRoundTrip", "0 1 2 2 1 3 2 3 4 4 3 5"), "0 1 2 1 3 2 2 3 4 3 5 4");
}

TEST_F(MeshScripting, TrianglesThatMakeNoStripGiveAnEmptyOneWithAWarning)
{
    // The probe's mesh has no name, hence the empty quotes in the expected warning.
    CapturedReports reports;
    EXPECT_EQ(Call("NoStrip"), "strip 0");
    EXPECT_TRUE(reports.Contains("The triangles of sub-mesh 0 of mesh '' make no triangle strip.")) << reports.Text();
}

TEST_F(MeshScripting, EveryChannelReadsBackAsSet)
{
    CapturedReports reports;
    // Colours go through bytes: 128 / 255 = 0.50196, which reads back as 0.502 in the float array
    // and as 128 in the byte array.
    EXPECT_EQ(Call("Channels"), "count 3 v 0,4,1 n 0,1,0 t 1,-1 uv 0.25,1 uv2 0,0.75 color 0.502,1,0 color32 128,255,0,255 back 11"
                                " uv2 after null 0 bounds 2,2 set 2");
    // Checked before the next two probes run, so only the Channels probe is required to log
    // nothing.
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_EQ(Call("Skin"), "empty 0/0 weights 2 0.75/3 0.25/1 poses 2 m03 5");
    EXPECT_EQ(Call("SecondUVAndClear"), "uv2 0.5,0.25 cleared 0 normals 3 z 0 uv1 3 after Clear(false) 0 0");
}

// One probe makes valid and refused calls in turn. The count still reads 3 after the negative
// value and after the refused indices, so a refused call leaves the sub-meshes as they were.
TEST_F(MeshScripting, SubMeshCallsKeepTheirCountsAndRefuseBadInput)
{
    CapturedReports reports;
    EXPECT_EQ(Call("SubMeshes"), "count 3 topology 3 0 indices 3 4 all 0 1 2 3 4 5 after negative 3 after refused 3 0"
                                 " after sub-mesh 2 3 5 4 3 after set 1 2 1 0");
    for (const char* message : {"Failed getting topology. Submesh index is out of bounds.", "subMeshCount can't be set to negative value",
                                "Failed setting triangles. Some indices are referencing out of bounds vertices.",
                                "Failed setting indices. Unknown mesh topology 9.",
                                // the lines sub-mesh has no triangles for the triangles getter
                                "Failed getting triangles. Submesh topology is lines or points."})
        EXPECT_TRUE(reports.Contains(message)) << message << "\n" << reports.Text();
}

TEST_F(MeshScripting, ArraysOfTheWrongSizeAreRefusedWithTheirMessages)
{
    CapturedReports reports;
    // The mesh keeps its 3 vertices through both the too large and the too small array, and the
    // refused channels stay empty instead of being partly filled.
    EXPECT_EQ(Call("BadSizes"), "vertices 3 normals 0 colors 0 weights 0");
    for (const char* message :
         {"Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
          "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
          "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
          "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
          "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."})
        EXPECT_TRUE(reports.Contains(message)) << message << "\n" << reports.Text();
}

TEST_F(MeshScripting, BlendShapeNamesAndIndices)
{
    Mesh* mesh = MakeMesh("Face");
    ASSERT_TRUE(mesh->SetVertices(std::vector<Vector3f>(2, Vector3f(0, 0, 0))));
    BlendShapeData shapes;
    for (const char* name : {"Smile", "Blink"})
    {
        MeshBlendShapeChannel channel;
        channel.name = name;
        shapes.channels.push_back(channel);
    }
    // Channels with names alone are enough here, and their order gives the indices: Smile is 0,
    // Blink is 1.
    mesh->SetBlendShapes(shapes);
    EXPECT_EQ(Call("BlendShapes", {Wrapper(mesh), ScriptingStringNew("Blink")}),
              "count 2 index 1 ArgumentException: Blend shape data index out of range. [Smile] [Blink]"
              " ArgumentException: Blend shape data index out of range.");
    // The lookup is case-sensitive, so "blink" gives -1. The first 17 characters end with the
    // space after -1, leaving out the part already covered above.
    EXPECT_EQ(Call("BlendShapes", {Wrapper(mesh), ScriptingStringNew("blink")}).substr(0, 17), "count 2 index -1 ");
}

TEST_F(MeshScripting, AnUnreadableMeshLogsItsNameAndStaysAsItWas)
{
    Mesh* mesh = MakeMesh("Locked");
    ASSERT_TRUE(mesh->SetVertices(std::vector<Vector3f>(3, Vector3f(1, 2, 3))));
    ASSERT_TRUE(mesh->SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh->SetColors32(std::vector<ColorRGBA32>(3, ColorRGBA32(1, 2, 3, 4))));
    // The data has to be set first, since this call ends the mesh's readability.
    mesh->UploadMeshData(true);
    ASSERT_FALSE(mesh->GetIsReadable());

    CapturedReports reports;
    EXPECT_EQ(Call("Unreadable", {Wrapper(mesh)}), "readable False vertices 0 colors 0 triangles 0 sub-mesh 0 count 3 strip 3");
    for (const char* message : {"Not allowed to access vertices on mesh 'Locked'", "Not allowed to access colors on mesh 'Locked'",
                                "Not allowed to access triangles on mesh 'Locked'", "Not allowed to call GetTriangles() on mesh 'Locked'",
                                "Not allowed to call RecalculateNormals() on mesh 'Locked'"})
        EXPECT_TRUE(reports.Contains(message)) << message << "\n" << reports.Text();
    // Marking and uploading an unreadable mesh is silently nothing.
    CapturedReports quiet;
    Call("MarkAndUpload", {Wrapper(mesh)});
    EXPECT_TRUE(quiet.Empty()) << quiet.Text();
    EXPECT_FALSE(mesh->IsDynamic());
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 3u);
    // The refused RecalculateNormals() must not have added a normal channel either.
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelNormal));
}

TEST_F(MeshScripting, AScriptsNewMeshIsEmptyAndBoundAndNoWrapperMakesNone)
{
    ScriptingObjectPtr wrapper = CallObject("NewMesh", {});
    Mesh* mesh = ScriptingObjectToObject<Mesh>(wrapper);
    ASSERT_NE(mesh, nullptr);
    // The script made this mesh, but the fixture has to destroy it.
    m_Objects.push_back(mesh);
    EXPECT_NE(mesh->GetInstanceID(), 0);
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), mesh->GetInstanceID());
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(mesh->GetIsReadable());

    // An unchanged object count shows that the failed creation left no native mesh behind.
    const int objects = Object::GetLoadedObjectCount();
    EXPECT_EQ(Call("CreateWithoutWrapper"), "NullReferenceException: (null)");
    EXPECT_EQ(Object::GetLoadedObjectCount(), objects);
}

TEST_F(MeshScripting, AChannelWithoutDataReadsEmptyAndADeadMeshRaises)
{
    Mesh* mesh = MakeMesh("NoPositions");
    // Four vertices with normals but no positions: the missing channel has to read as an empty
    // array, the 0 in "4 0 4", not as four made-up values.
    ASSERT_TRUE(mesh->ResizeVertices(4, kVertexMaskNormal));
    EXPECT_EQ(Call("Vertices", {Wrapper(mesh)}), "4 0 4");

    // Made while the mesh is still alive, since binding needs the native object.
    void* wrapper = Wrapper(mesh);
    Object::DestroySingleObject(mesh);
    // The mesh was the last one recorded, so this clears its entry and keeps the teardown from
    // destroying it a second time.
    m_Objects.back() = nullptr;
    // What the scripting bridge does when the object goes: the wrapper forgets its pointer.
    ScriptingObjectSetCachedPtr(wrapper, nullptr);
    EXPECT_EQ(Call("Call", {wrapper}), "NullReferenceException: ");
}

// The expected numbers follow from 16 segments: 17 pairs make 34 vertices, and two triangles per
// segment make 16 * 6 = 96 indices. The vertical extent is half the height, so half the ribbon's
// width is added to the wave: 0.25 + 0.2 / 2 = 0.35.
TEST_F(MeshScripting, ARibbonBuiltByAScriptReachesTheRenderer)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Ribbon", {"Transform", "MeshFilter", "MeshRenderer"});
    m_GameObjects.push_back(gameObject);
    auto* filter = static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID));
    auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));

    CapturedReports reports;
    int segments = 16;
    // The script gets only the filter; the renderer has to find the mesh through the filter on the
    // same game object.
    ScriptingObjectPtr result = CallObject("Ribbon", {Wrapper(filter), &segments});
    ASSERT_NE(result, nullptr) << reports.Text();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    Mesh* mesh = ScriptingObjectToObject<Mesh>(result);
    ASSERT_NE(mesh, nullptr);
    m_Objects.push_back(mesh);

    EXPECT_EQ(filter->GetSharedMesh(), mesh);
    EXPECT_EQ(renderer->GetMeshForRendering(), mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 34u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 96u);
    // An exact comparison, so an extra channel fails as well as a missing one.
    EXPECT_EQ(mesh->GetAvailableChannels(), uint32_t(kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0));
    // A flat ribbon in z = 0 wound towards -z: every normal is (0, 0, -1).
    for (const Vector3f& normal : mesh->GetNormals())
        ASSERT_EQ(normal, Vector3f(0, 0, -1));
    // With two vertices per pair, index 32 is the first vertex of the last pair.
    EXPECT_EQ(mesh->GetColors32()[32], ColorRGBA32(255, 128, 0, 255));
    // The bounds follow the vertices (sin wave of 0.25 plus the ribbon's 0.2 width).
    EXPECT_NEAR(mesh->GetLocalAABB().m_Extent.y, 0.35f, 1e-3f);
    EXPECT_NEAR(mesh->GetLocalAABB().m_Center.x, 0.5f, 1e-4f);
}
} // namespace
