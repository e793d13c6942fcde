// The built-in resource file the data builder makes: its objects under the table's local IDs, and
// the whole road from the built file to a primitive that shows the built-in mesh with the default
// material of the "Diffuse" shader that mainData's script mapper names.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Classes/Primitives/Primitives.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataBuild.h"
#include "Tools/DefaultResourcesBuild.h"
#include "Tools/Tests/DataBuildTestSupport.h"

namespace
{
// Every test builds a resource file in a folder of its own. All but the first then start a
// persistent manager, send the built-in path to that file and load through it. TearDown undoes
// that second half only where m_Started says it took place.
class DefaultResourcesBuildTest : public SceneTest
{
protected:
    static void SetUpTestSuite() { EnsureDataBuildClassesRegistered(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        m_Folder = ::testing::TempDir() + "default_resources_build";
        // The folder has a fixed name, so what an interrupted run left there is cleared first. It
        // also makes the builder create the folders it needs.
        DeleteFileOrDirectory(m_Folder);
        m_ResourcePath = m_Folder + "/" + kDefaultResourcesPath;
    }
    void TearDown() override
    {
        // A test that only opens the file never starts the managers, and there is nothing to take
        // down for it.
        if (m_Started)
        {
            // The default material goes first, while the managers still exist, because asking for
            // it may look up its shader through the script mapper.
            if (Material* material = Material::GetDefaultDiffuseMaterial())
                Object::DestroySingleObject(material);
            // Runs for every started test, also for those that never created the physics module,
            // so it has to cope with a module that is not there.
            DestroyPhysicsModule();
            DestroyAllManagers();
            // The resources read from the file stay loaded until destroyed.
            for (int classID : {Font::kClassID, Material::kClassID, Shader::kClassID, Mesh::kClassID, Texture2D::kClassID})
            {
                // The ids are gathered before the first object is destroyed, so the search never
                // runs over a set that is shrinking.
                dynamic_array<int> ids(kMemTempAlloc);
                Object::FindAllDerivedObjects(classID, &ids, false);
                for (int id : ids)
                    Object::DestroyByInstanceID(id);
            }
            // The error shader's parsed shader outlives the shader object until the shut-down's
            // clean-up.
            Shader::CleanupErrorShader();
            // The next test builds another file and starts another persistent manager, so the
            // table must not carry anything over from this one.
            GetBuiltinResourceTable()->Clear();
            DeletePersistentManager();
        }
        // The folder goes only after the persistent manager that read from it.
        DeleteFileOrDirectory(m_Folder);
        SceneTest::TearDown();
    }

    std::string m_Folder;
    std::string m_ResourcePath;
    // Set directly after the persistent manager is created, not at the end of a test's
    // preparation, so that an assertion failing in between still leads to a full shut-down.
    bool m_Started = false;
};

// Checks the file as plain data: it is opened directly, with no persistent manager, and only the
// object table is compared. Nothing is loaded from it.
TEST_F(DefaultResourcesBuildTest, TheFileHoldsTheShadersMeshesAndSkinPicturesUnderTheirLocalIDs)
{
    ASSERT_TRUE(BuildDefaultResources(m_ResourcePath)) << "the Library folder is made on the way";
    SerializedFile file;
    ASSERT_TRUE(file.OpenFromFile(m_ResourcePath, nullptr, 7168, 2, 0, 0));
    // Lists each object the file should hold as its local ID and class. The shaders are added
    // below from the sources themselves, so a new built-in shader is expected without a change
    // here, while a new mesh, material or font needs its own line.
    std::vector<std::pair<int32_t, int>> expected = {
        {10202, Mesh::kClassID}, {10206, Mesh::kClassID}, {10207, Mesh::kClassID},
        {10208, Mesh::kClassID}, {10209, Mesh::kClassID}, {10210, Mesh::kClassID},
        {10211, Mesh::kClassID}, {10212, Mesh::kClassID}, {10213, Mesh::kClassID},
        {kSpriteMaterialLocalID, Material::kClassID},
        {kFontLocalID, Font::kClassID}, {kFontMaterialLocalID, Material::kClassID}, {kFontTextureLocalID, Texture2D::kClassID},
    };
    // The built-in skin's pictures, 11001 to 11026.
    for (int32_t localID = 11001; localID <= 11026; ++localID)
        expected.push_back({localID, Texture2D::kClassID});
    // Every built-in shader source, under the built-in resource table's ID where it has one.
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
    {
        const int32_t localID = GetBuiltinShaderLocalID(source.fileName);
        // A local ID of 0 would mean that the shader has no place in the file, as 0 stands for a
        // null reference.
        ASSERT_NE(localID, 0) << source.fileName;
        expected.push_back({localID, Shader::kClassID});
    }
    // The loop above takes its IDs from the same function the builder can use, so it would not
    // notice a shifted table. These two fixed numbers do.
    EXPECT_EQ(GetBuiltinShaderLocalID("Internal-ErrorShader.shader"), 17);
    EXPECT_EQ(GetBuiltinShaderLocalID("Internal-Halo.shader"), 105);
    // Together with the class checks below this makes the comparison exact: when every expected ID
    // is present and the sizes agree, the file holds no object that is not listed.
    EXPECT_EQ(file.GetObjectTable().size(), expected.size());
    for (const auto& [localID, classID] : expected)
        EXPECT_EQ(file.GetClassIDOfObject(localID), classID) << "local ID " << localID;
}

// Through mainData's script mapper every built-in shader is found by the name its text declares,
// holds that text as it is, and builds on load (here without a graphics device); the hidden ones
// are found by the built-in table too.
TEST_F(DefaultResourcesBuildTest, TheMapperNamesEveryBuiltinShaderAndEachLoadsItsText)
{
    // The resources are made as loaded objects first and written in a separate step, because
    // mainData has to refer to the same objects. The order is make, write, build mainData,
    // destroy.
    DefaultResources resources;
    ASSERT_TRUE(MakeDefaultResources(resources));
    std::vector<std::pair<std::string, int32_t>> names;
    // Names and local IDs are copied out here, since the resources are destroyed before the
    // lookups that need them.
    for (const DefaultResources::ShaderEntry& entry : resources.shaders)
        names.push_back({entry.name, entry.localID});
    ASSERT_EQ(names.size(), Quillan::GetBuiltinShaderSources().size());
    ASSERT_TRUE(WriteDefaultResources(resources, m_ResourcePath));
    ASSERT_TRUE(BuildMainData(m_Folder + "/mainData", &resources));
    // With the builder's own objects gone, a shader found later can only have been loaded from the
    // file.
    DestroyDefaultResources(resources);

    InitPathNamePersistentManager();
    m_Started = true;
    // Everything refers to the resource file by its built-in path, which this line sends to the
    // file in the test's folder. It has to come before the first load that follows such a
    // reference.
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, m_ResourcePath);
    InitializeResourceManager();
    // Opened before mainData is loaded, so the check for "not found" further down covers the load
    // and the building of every shader.
    CapturedReports reports;
    // The error text is not a failure by itself; it is shown only when no script mapper came out
    // of the load.
    const std::string loadError = PlayerLoadGlobalManagers((m_Folder + "/mainData").c_str());
    ScriptMapper* mapper = GetScriptMapper();
    ASSERT_NE(mapper, nullptr) << loadError;
    for (const auto& [name, localID] : names)
    {
        SCOPED_TRACE(name);
        Shader* shader = mapper->FindShader(name);
        ASSERT_NE(shader, nullptr);
        // Compares the id with the one that belongs to this path and local ID, so a different
        // shader that happens to declare the same name would not pass.
        EXPECT_EQ(shader->GetInstanceID(), GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, localID));
        EXPECT_STREQ(shader->GetName(), name.c_str());
        EXPECT_TRUE(shader->IsSupported());
        // The mapper knows a shader by the name its text declares, the source list by its file
        // name. The local ID is what the two have in common, so the source is searched by it.
        const Quillan::BuiltinShaderSource* source = nullptr;
        for (const Quillan::BuiltinShaderSource& candidate : Quillan::GetBuiltinShaderSources())
            if (GetBuiltinShaderLocalID(candidate.fileName) == localID)
                source = &candidate;
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(shader->GetScript(), std::string(source->text, source->length)) << "the text, stored as it is";
    }
    // The stored shaders are baked (the builder's objects were not: the write stores the flag set),
    // and Diffuse finds its fallback in its own dependency list.
    Shader* diffuse = mapper->FindShader("Diffuse");
    Shader* vertexLit = mapper->FindShader("VertexLit");
    ASSERT_TRUE(diffuse->GetShaderIsBaked());
    // The fallback is held as a reference, and comparing it with VertexLit as a PPtr shows that it
    // leads to the object the mapper finds, not to a second copy.
    ASSERT_EQ(diffuse->GetDependencies().size(), 1u);
    EXPECT_EQ(diffuse->GetDependencies()[0], PPtr<Shader>(vertexLit));
    EXPECT_EQ(diffuse->GetParsedShader()->GetSubShaderCount(), 1 + vertexLit->GetParsedShader()->GetSubShaderCount())
        << "VertexLit's subshaders follow Diffuse's own";
    EXPECT_FALSE(reports.Contains("not found")) << reports.Text();
    // The error shader is reached without the mapper being asked for a name here, which checks the
    // other way into the file.
    Shader* errorShader = Shader::GetErrorShader();
    ASSERT_NE(errorShader, nullptr);
    EXPECT_STREQ(errorShader->GetName(), "Hidden/InternalErrorShader");
    // The same shader by two roads: the built-in table goes by file name, the mapper by the
    // declared name. Both must end at one object.
    EXPECT_EQ(GetBuiltinResource<Shader>("Internal-PrePassLighting.shader"), mapper->FindShader("Hidden/Internal-PrePassLighting"));
    // The sprite renderers' default material, over the sprite shader.
    Material* spriteMaterial = GetBuiltinResource<Material>("Sprites-Default.mat");
    ASSERT_NE(spriteMaterial, nullptr);
    EXPECT_EQ(spriteMaterial->GetShader(), mapper->FindShader("Sprites/Default"));
    EXPECT_EQ(GetBuiltinResource<Shader>("Sprites-Default.shader"), mapper->FindShader("Sprites/Default"));
    // The built-in dynamic font, its material over the text shader and its texture.
    Font* font = GetBuiltinResource<Font>("Arial.ttf");
    ASSERT_NE(font, nullptr);
    // The font file the builder embeds is read again for comparison, so the test needs that file
    // to be present when it runs. Only the sizes are compared.
    dynamic_array<uint8_t> liberation(kMemTempAlloc);
    ASSERT_TRUE(ReadFileIntoArray(kBuiltinFontFile, liberation));
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->m_FontData.size(), liberation.size());
    EXPECT_EQ(font->m_FontSize, kBuiltinFontSize);
    // The exact metrics depend on the font file, so line spacing and ascent only have a lower
    // bound, enough to tell real values from zeros.
    EXPECT_GT(font->m_LineSpacing, 16.0f);
    EXPECT_GT(font->m_Ascent, 10.0f);
    EXPECT_EQ(font->GetTexture2D(), GetBuiltinResource<Texture2D>("Arial.ttf"));
    Material* fontMaterial = GetBuiltinResource<Material>("Arial.ttf");
    ASSERT_NE(fontMaterial, nullptr);
    EXPECT_EQ(font->m_DefaultMaterial.Get(), fontMaterial);
    EXPECT_EQ(fontMaterial->GetShader(), mapper->FindShader("GUI/Text Shader"));
    EXPECT_EQ(GetBuiltinResource<Shader>("Font.shader"), mapper->FindShader("GUI/Text Shader"));
    // Font and material each hold their own reference to the texture, and both must lead to the
    // same object, or text would be laid out in one texture and drawn from another.
    EXPECT_EQ(fontMaterial->GetTexture(FastPropertyName("_MainTex").index), font->GetTexture2D());
}

TEST_F(DefaultResourcesBuildTest, APrimitiveShowsTheBuiltMeshWithTheDiffuseMaterial)
{
    DefaultResources resources;
    ASSERT_TRUE(MakeDefaultResources(resources));
    ASSERT_TRUE(WriteDefaultResources(resources, m_ResourcePath));
    ASSERT_TRUE(BuildMainData(m_Folder + "/mainData", &resources));
    DestroyDefaultResources(resources);

    InitPathNamePersistentManager();
    m_Started = true;
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, m_ResourcePath);
    InitializeResourceManager();
    // The primitives made below carry colliders, a box for the cube and a mesh collider for the
    // quad, so physics has to be up before the first of them.
    CreatePhysicsModule();

    // Before mainData is loaded there is no script mapper: the default material falls back to the
    // built-in error shader.
    Material* fallback = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), "Hidden/InternalErrorShader");
    // The fallback must not be the material the primitives are given later; with it gone, the next
    // request is made with the mapper loaded and can find Diffuse.
    Object::DestroySingleObject(fallback);

    const std::string loadError = PlayerLoadGlobalManagers((m_Folder + "/mainData").c_str());
    ScriptMapper* mapper = GetScriptMapper();
    ASSERT_NE(mapper, nullptr) << loadError;
    Shader* diffuse = mapper->FindShader("Diffuse");
    ASSERT_NE(diffuse, nullptr) << "the mapper's reference leads into the built-in resource file";
    EXPECT_TRUE(diffuse->IsSupported());

    // The three kinds cover different cases: the cube has a collider with a size to fit, the quad
    // one that takes a mesh, and the cylinder is checked for its mesh and material alone.
    for (int kind : {kPrimitiveCube, kPrimitiveCylinder, kPrimitiveQuad})
    {
        GameObject* primitive = CreatePrimitive(kind);
        ASSERT_NE(primitive, nullptr);
        auto* filter = static_cast<MeshFilter*>(primitive->GetComponentExactClassID(MeshFilter::kClassID));
        auto* renderer = static_cast<MeshRenderer*>(primitive->GetComponentExactClassID(MeshRenderer::kClassID));
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(renderer, nullptr);
        Mesh* mesh = filter->GetSharedMesh();
        ASSERT_NE(mesh, nullptr) << primitive->GetName();
        EXPECT_STREQ(mesh->GetName(), primitive->GetName());
        // The renderer keeps a mesh of its own besides the filter's, and the two have to agree for
        // the primitive to show what its filter names.
        EXPECT_EQ(renderer->GetCachedMesh(), mesh);
        Material* material = renderer->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetShader(), diffuse);
        if (kind == kPrimitiveCube)
        {
            // A cube has eight corners, but each of its six faces needs its own normals, so four
            // vertices per face make 24.
            EXPECT_EQ(mesh->GetVertexCount(), 24u);
            auto* box = static_cast<BoxCollider*>(primitive->GetComponentExactClassID(BoxCollider::kClassID));
            EXPECT_EQ(box->GetSize(), Vector3f::one()) << "fitted to the cube mesh";
        }
        if (kind == kPrimitiveQuad)
        {
            auto* collider = static_cast<MeshCollider*>(primitive->GetComponentExactClassID(MeshCollider::kClassID));
            EXPECT_EQ(collider->GetSharedMesh(), PPtr<Mesh>(mesh)) << "the mesh collider took the filter's mesh";
        }
        // Only the game object goes here. The mesh and the material are shared between primitives
        // and stay loaded until TearDown.
        DestroyObjectChecked(primitive);
    }
}

// The light-volume meshes read back from the file by their built-in names, with the sizes and
// bounds of the shapes the deferred lighting loop draws its lights with.
TEST_F(DefaultResourcesBuildTest, TheLightVolumeMeshesLoadByTheirBuiltinNames)
{
    // No mainData is built or loaded in this test, so the meshes are found through the built-in
    // table alone, without a script mapper.
    ASSERT_TRUE(BuildDefaultResources(m_ResourcePath));
    InitPathNamePersistentManager();
    m_Started = true;
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, m_ResourcePath);
    InitializeResourceManager();
    // With phi = 1.618034 the corner (1, phi) has the length 1.902113, and 1.618034 / 1.902113
    // gives 0.850651. The flat shape's bounds thus stay inside the unit cube.
    constexpr float kIcosahedronBound = 0.850650808f; // the corner (1, phi) on the unit sphere
    // The counts follow from shared corners. Splitting the icosahedron's 20 triangles into four
    // twice gives 320, which needs 162 vertices. The pyramid has five corners, four sides and a
    // base of two triangles. A mesh with a separate vertex per face would have more.
    const struct
    {
        const char* name;
        size_t vertices;
        int triangles;
        Vector3f min;
        Vector3f max;
    } volumes[] = {
        {"icosahedron.fbx", 12, 20, Vector3f(-kIcosahedronBound, -kIcosahedronBound, -kIcosahedronBound),
         Vector3f(kIcosahedronBound, kIcosahedronBound, kIcosahedronBound)},
        {"icosphere.fbx", 162, 320, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f)},
        {"pyramid.fbx", 5, 6, Vector3f(-1.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)},
    };
    for (const auto& volume : volumes)
    {
        SCOPED_TRACE(volume.name);
        Mesh* mesh = GetBuiltinResource<Mesh>(volume.name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetVertexCount(), volume.vertices);
        EXPECT_EQ(mesh->GetPrimitiveCount(), volume.triangles);
        const AABB& bounds = mesh->GetLocalAABB();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetMin()[axis], volume.min[axis], 1e-5f) << "axis " << axis;
            EXPECT_NEAR(bounds.GetMax()[axis], volume.max[axis], 1e-5f) << "axis " << axis;
        }
    }
}

// A built resource file whose Diffuse shader has a changed dependency count (2 where 1 reference
// follows): the read reports the file as damaged and drops that object; the file's other shaders
// load and build, and the default material falls back to the error shader.
TEST_F(DefaultResourcesBuildTest, ADamagedDependencyCountDropsThatShaderAlone)
{
    DefaultResources resources;
    ASSERT_TRUE(MakeDefaultResources(resources));
    ASSERT_TRUE(WriteDefaultResources(resources, m_ResourcePath));
    ASSERT_TRUE(BuildMainData(m_Folder + "/mainData", &resources));
    DestroyDefaultResources(resources);

    // The stored Diffuse: its text, padded to 4 bytes, the empty path name, then the count.
    std::string bytes;
    // The string serves as a plain byte buffer here; it holds zero bytes as well as any others, so
    // the binary file fits and can be searched.
    ASSERT_TRUE(ReadTextFile(m_ResourcePath, bytes));
    const Quillan::BuiltinShaderSource* diffuseSource = nullptr;
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        if (std::string(source.fileName) == "Diffuse.shader")
            diffuseSource = &source;
    ASSERT_NE(diffuseSource, nullptr);
    // Finds the shader by its own text, which works because the text is stored unchanged. The test
    // therefore needs no knowledge of the object's offset.
    const size_t text = bytes.find(std::string(diffuseSource->text, diffuseSource->length));
    ASSERT_NE(text, std::string::npos);
    // Rounds the end of the text up to a multiple of 4 and skips the 4-byte length of the empty
    // path name. A text ending at 1001 gives 1004 after rounding and 1008 as the place of the
    // count.
    const size_t count = ((text + diffuseSource->length + 3) & ~size_t(3)) + 4;
    ASSERT_LT(count + 4, bytes.size());
    // The length is given explicitly because the literal contains zero bytes and would otherwise
    // end after the first one. Should the layout change, the test stops here instead of damaging
    // something else.
    ASSERT_EQ(bytes.substr(count, 4), std::string("\x01\0\0\0", 4)) << "one dependency, VertexLit";
    // The count is stored with its low byte first, so changing this one byte turns 1 into 2.
    // Nothing moves, and the object's recorded size still describes a single reference.
    bytes[count] = 2;
    ASSERT_TRUE(WriteFileAtomically(m_ResourcePath, bytes.data(), bytes.size()));

    InitPathNamePersistentManager();
    m_Started = true;
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, m_ResourcePath);
    InitializeResourceManager();
    // The mapper only holds references to the shaders, so mainData loads although one of them is
    // damaged.
    const std::string loadError = PlayerLoadGlobalManagers((m_Folder + "/mainData").c_str());
    ScriptMapper* mapper = GetScriptMapper();
    ASSERT_NE(mapper, nullptr) << loadError;
    // Capturing begins after the load, which means the damage must be reported when Diffuse is
    // looked up, the moment its object is read.
    CapturedReports reports;
    EXPECT_EQ(mapper->FindShader("Diffuse"), nullptr);
    EXPECT_TRUE(reports.Contains("is corrupted!")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Element count out of bounds! 2 elements")) << reports.Text();
    // VertexLit is the shader the damaged list refers to. It is an object of its own in the file
    // and has to load even though Diffuse did not.
    Shader* vertexLit = mapper->FindShader("VertexLit");
    ASSERT_NE(vertexLit, nullptr);
    EXPECT_TRUE(vertexLit->IsSupported());
    Material* material = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), Shader::GetErrorShader());
    // A fallback is of use only if it was built itself, so the error shader must have a parsed
    // shader.
    EXPECT_TRUE(Shader::GetErrorShader()->GetParsedShader() != nullptr);
}

// The first level's renderers read back from "mainData" with their placement, and their meshes
// resolve into the built-in resource file, in the filter and in the renderer alike.
TEST_F(DefaultResourcesBuildTest, TheFirstLevelsRenderersShowTheBuiltMeshesInDiffuseColours)
{
    DefaultResources resources;
    ASSERT_TRUE(MakeDefaultResources(resources));
    ASSERT_TRUE(WriteDefaultResources(resources, m_ResourcePath));
    const std::string mainDataPath = m_Folder + "/mainData";
    ASSERT_TRUE(BuildMainData(mainDataPath, &resources));
    DestroyDefaultResources(resources);

    InitPathNamePersistentManager();
    m_Started = true;
    // The remap is all the preparation needed: the objects are loaded straight from mainData, and
    // their references to meshes and shaders lead into the built-in path. Neither the resource
    // manager nor the global managers are started.
    GetPersistentManager()->RemapPath(kDefaultResourcesPath, m_ResourcePath);

    struct Expected
    {
        const char* mesh;
        Vector3f position;
        ColorRGBAf colour; // of its Diffuse material
        bool castsShadows = true; // the props and the dancer cast the sun's shadows on the floor
        bool receivesShadows = false;
    };
    // Keyed by the game object's name. Floor alone overrides the shadow defaults, receiving
    // shadows without casting them. Plinth, Coatstand and Signpost have the same colour on
    // purpose, as the count of materials below depends on it.
    const std::map<std::string, Expected> expected = {
        {"Floor", {"Plane", {0.0f, -1.0f, 5.0f}, {0.9f, 0.9f, 0.8f, 1.0f}, false, true}},
        {"Plinth", {"Cube", {0.0f, -0.5f, 4.0f}, {1.0f, 0.6f, 0.1f, 1.0f}}},
        {"Dancer", {"Capsule", {0.0f, 0.0f, 7.0f}, {0.95f, 0.95f, 0.95f, 1.0f}}},
        {"Globe", {"Sphere", {-1.5f, 0.5f, 6.0f}, {0.2f, 0.6f, 1.0f, 1.0f}}},
        {"Column", {"Cylinder", {1.5f, 0.0f, 6.0f}, {0.3f, 1.0f, 0.4f, 1.0f}}},
        {"Coatstand", {"Capsule", {0.0f, 0.0f, -4.0f}, {1.0f, 0.6f, 0.1f, 1.0f}}},
        {"Signpost", {"Cube", {0.0f, 0.0f, 1200.0f}, {1.0f, 0.6f, 0.1f, 1.0f}}},
    };
    // This file object serves only to list local IDs and classes. The objects themselves are
    // loaded by the persistent manager, which follows their references into the other file.
    SerializedFile file;
    ASSERT_TRUE(file.OpenFromFile(mainDataPath, nullptr, 7168, 2, 0, 0));
    dynamic_array<int32_t> localIDs(kMemTempAlloc);
    file.GetAllFileIDs(localIDs);
    std::vector<GameObject*> loaded;
    std::set<Material*> materials;
    size_t demoRenderers = 0;
    for (int32_t localID : localIDs)
    {
        // Each renderer's game object has exactly one MeshFilter, so stopping at these visits
        // every one of them once.
        if (file.GetClassIDOfObject(localID) != MeshFilter::kClassID)
            continue;
        PPtr<MeshFilter> filterPointer(GetPersistentManager()->GetInstanceIDFromPathAndFileID(mainDataPath, localID));
        // Turning the reference into a pointer is what loads the object.
        MeshFilter* filter = filterPointer;
        ASSERT_NE(filter, nullptr) << "local ID " << localID;
        ASSERT_NE(filter->GetGameObjectPtr(), nullptr);
        GameObject& gameObject = *filter->GetGameObjectPtr();
        loaded.push_back(&gameObject);
        SCOPED_TRACE(gameObject.GetName());
        const std::string name = gameObject.GetName();
        // Searching backwards from position 0 makes these prefix tests, so the level digit at the
        // end of the name does not matter.
        if (name.rfind("Dancer Stand-in L", 0) == 0 || name.rfind("Round Stage L", 0) == 0)
        {
            // A demo mesh of mainData's own, read back at its compression level (the name's
            // digit), every sub-mesh drawn with a stage material.
            ++demoRenderers;
            Mesh* mesh = filter->GetSharedMesh();
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(name, mesh->GetName());
            // The last character gives the expected level: "Round Stage L2" must have compression
            // 2. Names with more than one digit would break this.
            EXPECT_EQ(mesh->GetMeshCompression(), name.back() - '0');
            EXPECT_EQ(mesh->GetVertexCount(), name[0] == 'D' ? 207u : 102u);
            EXPECT_EQ(mesh->GetSubMeshCount(), name[0] == 'D' ? 4u : 2u);
            auto* renderer = static_cast<MeshRenderer*>(gameObject.GetComponentExactClassID(MeshRenderer::kClassID));
            ASSERT_NE(renderer, nullptr);
            EXPECT_EQ(size_t(renderer->GetMaterialCount()), mesh->GetSubMeshCount());
            continue;
        }
        const auto found = expected.find(gameObject.GetName());
        ASSERT_NE(found, expected.end());
        Mesh* mesh = filter->GetSharedMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), found->second.mesh);
        EXPECT_GT(mesh->GetVertexCount(), 0u);
        auto* renderer = static_cast<MeshRenderer*>(gameObject.GetComponentExactClassID(MeshRenderer::kClassID));
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetCachedMesh(), mesh);
        EXPECT_EQ(gameObject.GetTransformPtr()->GetLocalPosition(), found->second.position);
        EXPECT_EQ(renderer->GetCastShadows(), found->second.castsShadows);
        EXPECT_EQ(renderer->GetReceiveShadows(), found->second.receivesShadows);
        // Drawn with the built-in Diffuse shader (read from the resource file) in its own colour.
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        Material* material = renderer->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        // The set keeps each material once however many renderers use it, which serves both the
        // count and the clean-up below.
        materials.insert(material);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), "Diffuse");
        // The colour is read from the material's own saved values, so a default declared by the
        // shader cannot pass for it.
        const auto& colours = material->GetSavedProperties().m_Colors;
        const auto colour = colours.find(FastPropertyName("_Color"));
        ASSERT_NE(colour, colours.end());
        EXPECT_EQ(colour->second, found->second.colour);
    }
    // Seven expected objects and eight demo renderers make 15.
    EXPECT_EQ(loaded.size(), expected.size() + demoRenderers);
    EXPECT_EQ(demoRenderers, 8u) << "two demo meshes at each of four compression levels";
    // Seven props with three of one colour leave five different materials.
    EXPECT_EQ(materials.size(), 5u) << "the props of one colour share its material";
    // The game objects go first, while the materials their renderers use still exist. The demo
    // renderers' materials were not collected, but they are among these five, so each material is
    // destroyed exactly once.
    for (GameObject* gameObject : loaded)
        DestroyObjectChecked(gameObject);
    for (Material* material : materials)
        Object::DestroySingleObject(material);
}
} // namespace
