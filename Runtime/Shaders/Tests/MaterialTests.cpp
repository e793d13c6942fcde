// Materials over real shaders built from Quillan text, drawn through the recording device: the
// run-time sheet built from the declared defaults and the saved values, linear-space colours, the
// setters' saved entries, the SetPass family with the material's keywords and its range check, a
// script's SetPass with its checks,
// instancing, and a material without a shader drawing with the error shader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestClasses.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// One subshader with one magenta pass, so a draw that fell back to this shader shows as red 1 with
// green 0 and as a pass count of 1.
constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";

// Two subshaders: the first draws its tint, the second a literal; a shadow caster in the first.
constexpr const char* kTintSource = R"(Shader "Test/Tint" {
    Properties {
        _Color ("Tint", Color) = (1, 0.5, 0.25, 1)
        _Vec ("Plain", Vector) = (0.5, 0.5, 0.5, 0.5)
        _Shine ("Shine", Float) = 0.7
        _MainTex ("Base", 2D) = "white" { }
        _Cull ("Cull", Float) = 2
    }
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Glass" }
        Pass { Color [_Color] Cull [_Cull] }
        Pass { Name "caster" Tags { "LightMode" = "ShadowCaster" } Color [_Color] }
    }
    SubShader { Pass { Color (0, 1, 0, 1) } }
})";

// Shares _Shine with the tint shader under another default, 0.1 against 0.7, leaves out _Color and
// adds _Extra. A test that swaps the two shaders can tell a kept value from a fresh default.
constexpr const char* kOtherSource = R"(Shader "Test/Other" {
    Properties { _Shine ("Shine", Float) = 0.1 _Extra ("Extra", Float) = 4 }
    SubShader { Pass { Color (1, 1, 1, 1) } }
})";

// The sheet and the material's setters are addressed by the integer index, while the saved maps
// are keyed by the whole FastPropertyName; Key below gives that form.
int Id(const char* name) { return FastPropertyName(name).index; }

FastPropertyName Key(const char* name) { return FastPropertyName(name); }

// Records the global keyword set at every colour the pass sets.
class KeywordRecordingDevice : public QuillanTestDevice
{
public:
    // Grows by one entry per SetColor and is not emptied by the base class's ClearRecords, so its
    // indices match colorCalls only until a test first clears the records.
    std::vector<uint64_t> keywordsAtColor;
    void SetColor(const float color[4]) override
    {
        // The mask has to be taken inside the call: the material puts the global set back before
        // SetPass returns, so a test reading it afterwards would miss the material's keywords.
        keywordsAtColor.push_back(GetGlobalShaderKeywords().GetMask());
        QuillanTestDevice::SetColor(color);
    }
};

// A 2D texture as the texture calls below describe it to the sheet: the real texture base with
// the device id the test chooses.
class TestTexture : public Texture
{
public:
    static constexpr int kClassID = kTexture2DClassID;
    TestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return false; }
    static void RegisterClass()
    {
        // Texture2D names Texture as its parent class, so the parent record has to exist first. It
        // is added only if nothing has registered it yet, and without a producer function, since
        // no plain Texture is made here.
        if (Object::ClassIDToClassRecord(kTextureClassID) == nullptr)
            Object::RegisterClassInfo(kTextureClassID, 0, "Texture", sizeof(TestTexture), nullptr, true);
        Object::RegisterClassInfo(kClassID, kTextureClassID, "Texture2D", sizeof(TestTexture),
                                  &ProduceObjectOfClass<TestTexture>, false);
    }
    Texture* AsTexture() { return this; }
    // Reaches the sheet through kTestTextureCalls as the texture id. It stays 0 until a test sets
    // it, so a test picks a distinct number such as 42 to recognise its own texture.
    int32_t deviceID = 0;
};

// The entries are matched by position, so their order must follow the declaration of TextureCalls.
// The last one answers 900 plus the dimension, 902 for a 2D texture, which cannot be mistaken for
// the 42 a test gives its own texture.
const Quillan::TextureCalls kTestTextureCalls = {
    [](const Texture& texture, Quillan::TexEnvTextureInfo& info) {
        // The cast is unchecked, so while this table is installed every texture that reaches the
        // sheet has to be a TestTexture.
        const auto& test = static_cast<const TestTexture&>(texture);
        info.textureID = test.deviceID;
        info.dimension = Quillan::kTexDim2D;
    },
    [](Texture&, Quillan::TexEnv*) { return 0; },
    [](Texture&, int) {},
    [](int dimension) { return 900 + dimension; },
};

// Kept at namespace scope so that the capture-free lambda below can read it. The lambda reads it
// at each query, so a test can flip the colour space halfway without installing the sources again.
bool s_Linear = false;
const ColorSpaceSources kColorSpaceSources = {
    [](int32_t& out) {
        out = s_Linear ? kLinearColorSpace : kGammaColorSpace;
        return true;
    },
    [] { return true; },
};

class MaterialTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest runs the suite set-up again in the same process under --gtest_repeat; the
        // flag keeps the class registration to once per process.
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterShaderClassesForTests({std::pair<int, ClassCallback>{TestTexture::kClassID, &TestTexture::RegisterClass},
                                       std::pair<int, ClassCallback>{QualitySettings::kClassID, &QualitySettings::RegisterClass}});
    }
    void SetUp() override
    {
        // The order matters: the base folder points at the temporary folder before the managers
        // are created, and the persistent manager exists before MakeErrorShader asks it for an
        // instance id.
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        // A test may end with the flag still true, so each one starts again in gamma space.
        s_Linear = false;
        SetColorSpaceSources(&kColorSpaceSources);
        // Tests enable keywords in the process-wide set; the copy lets TearDown put back exactly
        // what was there, so no keyword leaks into the next test.
        m_SavedKeywords = GetGlobalShaderKeywords();
        // The engine always has its error shader; materials look it up whenever theirs is missing.
        MakeErrorShader();
    }
    void TearDown() override
    {
        // Objects go first, while the managers they were created under still exist. They are
        // destroyed in the order they were recorded, which puts the error shader from SetUp at the
        // front, ahead of the materials.
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        SetColorSpaceSources(nullptr);
        GetGlobalShaderKeywords() = m_SavedKeywords;
        Shader::SwitchFailedShadersToErrorShader();
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
    }
    // Returns a shader already built from the text. Its id is recorded for TearDown, so callers
    // neither keep nor destroy it.
    Shader* NewShader(const std::string& source)
    {
        // Id 0 means the caller names no id; the one the object really got is read back two lines
        // below. MakeErrorShader differs in exactly this, because its id is fixed beforehand.
        Object* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        Shader* shader = static_cast<Shader*>(object);
        shader->SetScript(source, false);
        return shader;
    }
    Shader* MakeErrorShader()
    {
        // GetErrorShader finds its shader by this place in the default resources, not by name. The
        // object must therefore be produced under the id the persistent manager gives for that
        // path and file id.
        const int id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        Object* object = Object::Produce(Shader::kClassID, id, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(id);
        static_cast<Shader*>(object)->SetScript(kErrorSource, false);
        // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions return without a
        // value and cannot be used in a function that returns a pointer.
        EXPECT_EQ(Shader::GetErrorShader(), object);
        return static_cast<Shader*>(object);
    }
    // Passes its argument through so that it can wrap a creating call. Null is let through
    // unrecorded, which leaves the caller free to assert on the result.
    Material* Keep(Material* material)
    {
        if (material != nullptr)
            m_Objects.push_back(material->GetInstanceID());
        return material;
    }
    Material* NewMaterial(Shader* shader) { return Keep(Material::CreateWithShader(shader, 0)); }

    // Has to stay ahead of m_ScopedDevice, whose initialiser takes it. Members are destroyed in
    // reverse order, so the device also outlives the scope object.
    KeywordRecordingDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    // Destroyed with the fixture, after TearDown has run, so the base folder no longer points at
    // it by then.
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    ShaderKeywordSet m_SavedKeywords;
    // Instance ids of what the test created, destroyed by TearDown. Anything made without
    // NewShader, NewMaterial or Keep must be added by hand.
    std::vector<int> m_Objects;
};

// Returns the sheet's stored numbers without the conversion GetColor does, so in linear space a
// colour set as 0.5 reads as about 0.214 here. The result is null for a name the sheet lacks, and
// it points into the sheet itself, so read it before changing the material again.
const float* SheetVector(Material& material, const char* name)
{
    const auto& vectors = material.GetProperties()->GetVectors();
    auto found = vectors.find(Id(name));
    return found != vectors.end() ? found->second.v : nullptr;
}

TEST(ColorSpaceConversionTest, BothDirectionsFollowTheirPiecewiseFormulas)
{
    struct Case
    {
        float gamma, linear;
    };
    // Gives about 0.0031 for 0.04 and 0.214 for 0.5. The input 0.04 lies just below the sRGB bend
    // at 0.04045 and 2.0 maps to about 5.28, so each branch is entered at least once.
    const Case cases[] = {
        {0.0f, 0.0f},
        {0.04f, 0.04f / 12.92f},                                    // the straight part
        {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},           // the curve
        {2.0f, std::pow(2.0f, 2.4f)},                               // above 1: a plain power
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 1e-6f) << c.gamma;
        // The way back is allowed a wider error than the way there, 0.001 against 0.000001.
        EXPECT_NEAR(LinearToGammaSpace(c.linear), c.gamma, 1e-3f) << c.linear;
    }
    EXPECT_EQ(LinearToGammaSpace(-0.5f), 0.0f) << "negative values read back as black";
    // A strict check of the straight part of the inverse: 0.002 times 12.92 is 0.02584. The 0.04
    // case above also lands on that part, but only within the wider tolerance.
    EXPECT_NEAR(LinearToGammaSpace(0.002f), 12.92f * 0.002f, 1e-7f);
}

TEST_F(MaterialTest, LinearSpaceConvertsColourPropertiesOnlyAndSavesTheGammaValue)
{
    Material* material = NewMaterial(NewShader(kTintSource));
    // Switched after the material was built in gamma space, so what follows shows the conversion
    // done by the setters and not by the first build.
    s_Linear = true;
    material->SetColor(Id("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // The same call with the same numbers as the line before. Only the declared type differs,
    // Color against Vector, and that alone decides whether the value is converted.
    material->SetColor(Id("_Vec"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));

    const float* tint = SheetVector(*material, "_Color");
    ASSERT_NE(tint, nullptr);
    EXPECT_NEAR(tint[0], 0.214f, 0.001f);
    EXPECT_NEAR(tint[2], 0.214f, 0.001f);
    EXPECT_EQ(tint[3], 0.5f) << "alpha is never converted";
    EXPECT_EQ(SheetVector(*material, "_Vec")[0], 0.5f) << "a plain vector is never converted";
    // Reads the sheet's 0.214 and converts it back, which is why red is compared with a tolerance
    // while the untouched alpha must match exactly.
    const ColorRGBAf read = material->GetColor(Id("_Color"));
    EXPECT_NEAR(read.r, 0.5f, 0.001f);
    EXPECT_EQ(read.a, 0.5f);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(Key("_Color")).r, 0.5f) << "saved unconverted";

    material->SetColorIndexed(Id("_Color"), 3, 0.5f);
    EXPECT_NEAR(SheetVector(*material, "_Color")[3], 0.214f, 0.001f) << "the indexed form converts whatever component";

    // A rebuild converts the saved colour again; in gamma space it goes in as saved.
    material->BuildProperties();
    EXPECT_NEAR(SheetVector(*material, "_Color")[1], 0.214f, 0.001f);
    s_Linear = false;
    // Nothing tells the material that the colour space changed. The sheet holds the linear numbers
    // until this rebuild writes the saved 0.5 again, this time unconverted.
    material->BuildProperties();
    EXPECT_EQ(SheetVector(*material, "_Color")[1], 0.5f);
    EXPECT_EQ(material->GetColor(Id("_Color")).g, 0.5f);
}

TEST_F(MaterialTest, BuildKeepsSavedValuesAddsDeclaredOnesAndNeverSavesTextureCompanions)
{
    Shader* tint = NewShader(kTintSource);
    Material* material = Keep(Material::CreateMaterial(kAwakeClonedOrAddedFromCode));
    // The reference stays in use through both shader changes below, so it also sees the entries
    // SetShader adds.
    OrvelPropertySheet& saved = material->GetSavedProperties();
    // Written straight into the saved maps before there is a shader, so no setter has touched the
    // sheet. The values can reach it only through the build that SetShader does.
    saved.m_Floats[Key("_Shine")] = 0.2f;
    saved.m_Floats[Key("_Undeclared")] = 3.0f;
    material->SetShader(tint);

    EXPECT_EQ(material->GetFloat(Id("_Shine")), 0.2f) << "the saved value wins over the default";
    EXPECT_FALSE(material->HasProperty(Id("_Undeclared"))) << "undeclared saved values never reach the sheet";
    EXPECT_EQ(saved.m_Floats.at(Key("_Undeclared")), 3.0f) << "and are never pruned";
    EXPECT_EQ(saved.m_Colors.at(Key("_Color")).g, 0.5f) << "a declared colour is added with its default";
    EXPECT_EQ(saved.m_TexEnvs.count(Key("_MainTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(Key("_MainTex")).m_Scale.x, 1.0f);
    EXPECT_EQ(saved.m_Colors.count(Key("_MainTex_ST")), 0u);
    EXPECT_EQ(saved.m_Colors.count(Key("_MainTex_TexelSize")), 0u);
    EXPECT_TRUE(material->HasProperty(Id("_MainTex_ST"))) << "the sheet has the companion all the same";

    // Another shader keeps the values it also declares and adds its own.
    material->SetFloat(Id("_Shine"), 0.3f);
    material->SetShader(NewShader(kOtherSource));
    EXPECT_EQ(material->GetFloat(Id("_Shine")), 0.3f);
    EXPECT_EQ(material->GetFloat(Id("_Extra")), 4.0f);
    EXPECT_FALSE(material->GetPropertiesChanged()) << "a shader change clears the flag";
    EXPECT_EQ(saved.m_Colors.count(Key("_Color")), 1u) << "values of the first shader stay saved";
}

TEST_F(MaterialTest, SettersWriteSavedEntriesOnlyWhenTheyExist)
{
    Material* material = NewMaterial(NewShader(kTintSource));
    const OrvelPropertySheet& saved = material->GetSavedProperties();

    // No shader declares this name, so there is no saved entry to update and the value lives in
    // the sheet alone. The rebuild below starts from declared and saved values and drops it.
    material->SetFloat(Id("_Loose"), 2.0f);
    EXPECT_EQ(material->GetFloat(Id("_Loose")), 2.0f);
    EXPECT_TRUE(material->GetPropertiesChanged());
    EXPECT_EQ(saved.m_Floats.count(Key("_Loose")), 0u);
    material->BuildProperties();
    EXPECT_EQ(material->GetFloat(Id("_Loose")), 0.0f) << "lost at the next rebuild";

    material->SetFloat(Id("_Shine"), 0.9f);
    EXPECT_EQ(saved.m_Floats.at(Key("_Shine")), 0.9f);

    material->SetTextureScale(Id("_MainTex"), Vector2f(2.0f, 3.0f));
    // The indexed form counts scale x and y as 0 and 1 and offset x and y as 2 and 3, so index 2
    // changes the x offset and leaves the scale of (2, 3) alone.
    material->SetTextureScaleOffsetIndexed(Id("_MainTex"), 2, 0.25f);
    EXPECT_EQ(saved.m_TexEnvs.at(Key("_MainTex")).m_Scale.y, 3.0f);
    EXPECT_EQ(saved.m_TexEnvs.at(Key("_MainTex")).m_Offset.x, 0.25f);
    EXPECT_EQ(material->GetTextureScale(Id("_MainTex")).x, 2.0f);
    EXPECT_EQ(material->GetTextureOffset(Id("_MainTex")).x, 0.25f);
    // An unknown texture reads as the identity transform, scale 1 and offset 0, and not as zeros.
    EXPECT_EQ(material->GetTextureScale(Id("_NoTex")).x, 1.0f);
    EXPECT_EQ(material->GetTextureOffset(Id("_NoTex")).y, 0.0f);

    material->SetTexture(Id("_NoTex"), nullptr);
    EXPECT_EQ(saved.m_TexEnvs.count(Key("_NoTex")), 0u);
    EXPECT_EQ(material->GetTexture(Id("_NoTex")), nullptr);

    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    // Uses the name of a declared float on purpose: the sheet then holds a 16-number array under
    // it, while the saved float keeps the 0.9 set earlier.
    material->SetMatrix(Id("_Shine"), matrix);
    int count = 0;
    ASSERT_NE(material->GetProperties()->GetFloatArray(Id("_Shine"), &count), nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(saved.m_Floats.at(Key("_Shine")), 0.9f) << "a matrix is never saved";
}

// A copy of the properties is current while the version stays: every kind of change grows it,
// clearing the changed flag (a pass applied, a shader set) does not take it back, and reading it
// changes nothing.
TEST_F(MaterialTest, EveryPropertyChangeGrowsThePropertiesVersion)
{
    Material* material = NewMaterial(NewShader(kTintSource));
    Shader* other = NewShader(kOtherSource);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Every change has one signature so that capture-free lambdas fit a plain function pointer; a
    // case leaves the arguments it does not need unnamed.
    struct Case
    {
        const char* what;
        void (*change)(Material&, Shader*, const float*);
    };
    // All cases run on one material, one after another. SetShader stands last because it moves the
    // material to the other shader, which declares neither _Color nor _MainTex.
    const Case changes[] = {
        {"SetFloat", [](Material& m, Shader*, const float*) { m.SetFloat(Id("_Shine"), 0.2f); }},
        {"SetColor", [](Material& m, Shader*, const float*) { m.SetColor(Id("_Color"), ColorRGBAf(0, 1, 0, 1)); }},
        {"SetColorIndexed", [](Material& m, Shader*, const float*) { m.SetColorIndexed(Id("_Color"), 2, 0.5f); }},
        {"SetMatrix", [](Material& m, Shader*, const float* mx) { m.SetMatrix(Id("_Bend"), mx); }},
        {"SetTexture", [](Material& m, Shader*, const float*) { m.SetTexture(Id("_MainTex"), nullptr); }},
        {"SetTextureOffset", [](Material& m, Shader*, const float*) { m.SetTextureOffset(Id("_MainTex"), Vector2f(0.5f, 0)); }},
        {"SetTextureScale", [](Material& m, Shader*, const float*) { m.SetTextureScale(Id("_MainTex"), Vector2f(2, 2)); }},
        {"SetTextureScaleOffsetIndexed", [](Material& m, Shader*, const float*) { m.SetTextureScaleOffsetIndexed(Id("_MainTex"), 3, 0.1f); }},
        {"SetPropertiesChanged(true)", [](Material& m, Shader*, const float*) { m.SetPropertiesChanged(true); }},
        {"BuildProperties", [](Material& m, Shader*, const float*) { m.BuildProperties(); }},
        {"SetShader", [](Material& m, Shader* s, const float*) { m.SetShader(s); }},
    };
    for (const Case& c : changes)
    {
        // Read afresh for each case, so a change that left the version alone cannot hide behind
        // the growth of an earlier one.
        const uint32_t before = material->GetPropertiesVersion();
        c.change(*material, other, matrix);
        EXPECT_NE(material->GetPropertiesVersion(), before) << c.what;
    }

    material->SetFloat(Id("_Shine"), 0.4f);
    // Taken after the SetFloat, which grows the version itself. From here on the test only
    // applies, clears the flag and reads.
    const uint32_t version = material->GetPropertiesVersion();
    EXPECT_NE(material->SetPass(0, 0), nullptr);
    material->SetPropertiesChanged(false);
    EXPECT_EQ(material->GetFloat(Id("_Shine")), 0.4f);
    (void)material->GetTexture(Id("_MainTex"));
    EXPECT_EQ(material->GetPropertiesVersion(), version) << "applying and reading change nothing";

    Material* shaderless = Keep(Material::CreateMaterial(kAwakeClonedOrAddedFromCode));
    const uint32_t shaderlessBefore = shaderless->GetPropertiesVersion();
    shaderless->SetTexture(Id("_MainTex"), nullptr);
    EXPECT_NE(shaderless->GetPropertiesVersion(), shaderlessBefore) << "a texture set without a shader";

    // Starts from the tint shader's default of 0.7, so the 0.4 read at the end can only have come
    // from the source material.
    Material* copy = NewMaterial(NewShader(kTintSource));
    const uint32_t copyBefore = copy->GetPropertiesVersion();
    copy->CopyPropertiesFromMaterial(*material);
    EXPECT_NE(copy->GetPropertiesVersion(), copyBefore) << "a copy changes the copy";
    EXPECT_EQ(copy->GetFloat(Id("_Shine")), 0.4f);
}

TEST_F(MaterialTest, SetPassAddsTheMaterialKeywordsForTheCallAndChecksTheIndices)
{
    Shader* shader = NewShader(kTintSource);
    Material* material = NewMaterial(shader);
    material->SetShaderKeywords({"MATERIAL_TEST_KEYWORD"});
    // Create gives the same index for the same name, so this is the bit that SetShaderKeywords
    // used for the material.
    const int keyword = ShaderKeywordMap::Create("MATERIAL_TEST_KEYWORD");
    const int global = ShaderKeywordMap::Create("GLOBAL_TEST_KEYWORD");
    GetGlobalShaderKeywords().Enable(global);
    // Taken after the global keyword is enabled, so each comparison with it checks two things: the
    // material's keyword is gone again and the global one is still there.
    const ShaderKeywordSet before = GetGlobalShaderKeywords();
    material->SetColor(Id("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    ASSERT_TRUE(material->GetPropertiesChanged());

    // The tag Queue = Transparent stands for 3000. The count of 2 below covers the first subshader
    // only, not the pass of the second.
    EXPECT_EQ(material->GetActualRenderQueue(), 3000);
    EXPECT_EQ(material->GetPassCount(), 2);
    EXPECT_EQ(material->GetTag("RenderType", true, "none"), "Glass");
    EXPECT_EQ(material->GetTag("NoSuchTag", false, "none"), "none");

    EXPECT_NE(material->SetPass(0, 0), nullptr);
    ASSERT_EQ(m_Device.colorCalls.size(), 1u);
    EXPECT_EQ(m_Device.colorCalls[0].color[2], 0.75f) << "the material's value";
    // One bit per keyword index, recorded while the pass was setting its colour.
    const uint64_t atApply = m_Device.keywordsAtColor[0];
    EXPECT_NE(atApply & (uint64_t(1) << keyword), 0u) << "the material's keyword during the call";
    EXPECT_NE(atApply & (uint64_t(1) << global), 0u) << "the global keyword kept";
    EXPECT_EQ(GetGlobalShaderKeywords(), before) << "restored after the call";
    EXPECT_FALSE(material->GetPropertiesChanged());

    EXPECT_NE(material->SetShadowCasterPass(0), nullptr);
    EXPECT_EQ(GetGlobalShaderKeywords(), before);
    // A custom queue takes precedence over the one from the shader's tag, 2100 in place of 3000.
    material->SetCustomRenderQueue(2100);
    EXPECT_EQ(material->GetActualRenderQueue(), 2100);

    // Out of range: nothing drawn, reported once for this material, valid calls unchanged.
    CapturedReports reports;
    m_Device.ClearRecords();
    // Each pair is pass, then subshader. The shader has subshaders 0 and 1, and subshader 0 has
    // passes 0 and 1, so the pairs go one past the end and one below zero in each position.
    const int bad[][2] = {{2, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for (const auto& indices : bad)
        EXPECT_EQ(material->SetPass(indices[0], indices[1]), nullptr) << indices[0] << ", " << indices[1];
    EXPECT_EQ(material->SetShadowCasterPass(1), nullptr) << "the second subshader has no caster";
    EXPECT_TRUE(m_Device.colorCalls.empty());
    // Four refused SetPass calls and one refused caster call leave a single report. Its text names
    // pass 2 in subshader 0 because that pair came first.
    EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
    EXPECT_TRUE(reports.Contains("Material 'Test/Tint': shader 'Test/Tint' has no pass 2 in subshader 0")) << reports.Text();
    EXPECT_EQ(GetGlobalShaderKeywords(), before) << "restored on the early return too";
    EXPECT_NE(material->SetPass(0, 1), nullptr);
    ASSERT_EQ(m_Device.colorCalls.size(), 1u);
    EXPECT_EQ(m_Device.colorCalls[0].color[1], 1.0f) << "the second subshader's literal";
}

// A script's SetPass: only passes of the first subshader, reported by the exact text otherwise, and
// a soft-vegetation pass only while the quality level has soft vegetation.
TEST_F(MaterialTest, TheScriptsSetPassRefusesMissingPassesAndThoseTheQualityLevelLeavesOut)
{
    Material* material = NewMaterial(NewShader(R"(Shader "Test/Soft" {
    SubShader {
        Pass { Color (1, 0, 0, 1) }
        Pass { Tags { "RequireOptions" = "SoftVegetation" } Color (0, 1, 0, 1) }
    }
})"));
    // One call of SetPassFromScript under one quality setting. A pass refused for the quality
    // level gives false silently, while a pass that does not exist gives false with a report.
    struct Case
    {
        int pass;
        bool softVegetation;
        bool set;
        const char* report; // null: nothing reported
    };
    const Case cases[] = {
        {0, false, true, nullptr},
        {1, false, false, nullptr},
        {1, true, true, nullptr},
        {2, true, false, "Trying to access pass 2, but material 'Test/Soft' subshader (0) has only 2 valid passes."},
        {-1, true, false, "Trying to access pass -1, but material 'Test/Soft' subshader (0) has only 2 valid passes."},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own settings object, which then replaces the previous one in the
        // manager context. The old ones stay alive until TearDown.
        Object* settings = Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        settings->Reset();
        m_Objects.push_back(settings->GetInstanceID());
        std::vector<QualitySetting> levels(1);
        levels[0].softVegetation = c.softVegetation;
        static_cast<QualitySettings*>(settings)->SetQualitySettings(levels);
        SetManagerInContext(ManagerContext::kQualitySettings, static_cast<QualitySettings*>(settings));
        // The records and the captured reports both start empty for each case, so the counts below
        // belong to this one call.
        m_Device.ClearRecords();
        CapturedReports reports;
        EXPECT_EQ(material->SetPassFromScript(c.pass), c.set) << c.pass << " soft " << c.softVegetation;
        EXPECT_EQ(m_Device.colorCalls.size(), c.set ? 1u : 0u) << c.pass;
        if (c.report != nullptr)
            EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        else
            EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    }
    // The context holds a bare pointer to the last settings object, so it is cleared before
    // TearDown destroys that object.
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
}

// The hashes must stay put when an unrelated property changes and move when a property that a
// render state reads changes.
TEST_F(MaterialTest, HashesFollowOnlyThePropertiesTheirPassesAndStatesRead)
{
    Material* material = NewMaterial(NewShader(kTintSource));
    const uint32_t state = material->GetStateHash();
    const uint32_t caster = material->GetShadowCasterHash();
    EXPECT_NE(state, 0u);
    EXPECT_NE(caster, 0u) << "the caster pass's identity and keywords";
    EXPECT_EQ(material->GetShadowCollectorHash(), 0u) << "the shader has no collector pass";

    material->SetFloat(Id("_Shine"), 0.1f); // read by no pass
    material->SetColor(Id("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f)); // a per-draw value, not a state
    EXPECT_EQ(material->GetStateHash(), state);
    EXPECT_EQ(material->GetShadowCasterHash(), caster) << "the caster has no program values";
    // Changes the value from the declared default of 2. The first pass takes its cull mode from
    // this property, so the setter alone has to bring the state hash up to date.
    material->SetFloat(Id("_Cull"), 0.0f);
    EXPECT_NE(material->GetStateHash(), state) << "the render state reads _Cull";
    // Remembers the hash the setter arrived at by itself, to be compared with the one a complete
    // recalculation gives.
    const uint32_t changed = material->GetStateHash();
    material->UpdateHashes();
    EXPECT_EQ(material->GetStateHash(), changed) << "the property-change form agrees with a full update";

    material->SetShader(nullptr);
    material->UpdateHashes();
    EXPECT_EQ(material->GetStateHash(), 0u) << "no shader of its own: no hashes";
}

TEST_F(MaterialTest, AMaterialWithoutAShaderDrawsWithTheErrorShader)
{
    Material* material = Keep(Material::CreateWithShader(nullptr, 0));
    // The material's own reference stays 0 while GetShader hands out the error shader. The
    // fallback is looked up and never stored, so the saved reference does not change.
    EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), 0);
    EXPECT_EQ(material->GetShader(), Shader::GetErrorShader());
    EXPECT_EQ(material->GetPassCount(), 1);
    // The error shader's text has no Queue tag, so this is the default queue of 2000.
    EXPECT_EQ(material->GetActualRenderQueue(), 2000);
    EXPECT_NE(material->SetPass(0), nullptr);
    ASSERT_EQ(m_Device.colorCalls.size(), 1u);
    EXPECT_EQ(m_Device.colorCalls[0].color[0], 1.0f);
    EXPECT_EQ(m_Device.colorCalls[0].color[1], 0.0f) << "the error shader's magenta";

    Material* shared = Material::GetDefault();
    EXPECT_EQ(Material::GetDefault(), shared);
    EXPECT_EQ(shared->GetHideFlags(), 13);
    EXPECT_TRUE(shared->GetShaderPPtr().IsZero());
    // The default material is shared and was not passed to Keep, so TearDown does not know it and
    // the test destroys it here.
    Object::DestroySingleObject(shared);
}

TEST_F(MaterialTest, InstancesAreNamedOwnedAndCopiedOncePerRenderer)
{
    Material* source = NewMaterial(NewShader(kTintSource));
    source->SetShaderKeywords({"MATERIAL_TEST_KEYWORD"});
    source->SetCustomRenderQueue(2200);
    source->SetFloat(Id("_Shine"), 0.4f);
    // The renderer's part here is to supply an instance id, which the copy records as its owner;
    // two objects give two different owners.
    Material* rendererA = Keep(Material::CreateMaterial(kAwakeClonedOrAddedFromCode)); // any object stands for a renderer
    Material* rendererB = Keep(Material::CreateMaterial(kAwakeClonedOrAddedFromCode));

    Material* copy = Keep(Material::GetInstantiatedMaterial(source, *rendererA, false));
    ASSERT_NE(copy, source);
    // The source carries its shader's name, and the copy appends the suffix to it.
    EXPECT_STREQ(copy->GetName(), "Test/Tint (Instance)");
    EXPECT_EQ(copy->GetOwner(), rendererA->GetInstanceID());
    EXPECT_EQ(copy->GetShader(), source->GetShader());
    EXPECT_EQ(copy->GetCustomRenderQueue(), 2200);
    EXPECT_EQ(copy->GetShaderKeywordSet(), source->GetShaderKeywordSet());
    EXPECT_EQ(copy->GetStateHash(), source->GetStateHash());
    EXPECT_EQ(copy->GetFloat(Id("_Shine")), 0.4f);
    EXPECT_EQ(copy->GetProperties()->GetOwnerMaterial(), copy);
    // Written to the copy only. The source still reading 0.4 shows that the two share no sheet,
    // and the 0.8 is what the later copies are expected to carry.
    copy->SetFloat(Id("_Shine"), 0.8f);
    EXPECT_EQ(source->GetFloat(Id("_Shine")), 0.4f) << "the copy has a sheet of its own";

    // The recorded owner matches the renderer, so the same object comes back and must not be
    // recorded for destruction a second time.
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, *rendererA, false), copy) << "already this renderer's";
    // Another renderer asks for a material that rendererA owns, so it gets a copy of its own; the
    // suffix is appended again without checking for an earlier one.
    Material* copyOfCopy = Keep(Material::GetInstantiatedMaterial(copy, *rendererB, false));
    EXPECT_STREQ(copyOfCopy->GetName(), "Test/Tint (Instance) (Instance)");

    // A plain duplicate, unlike an instance, keeps the name without a suffix and takes the hide
    // flags passed in.
    Material* duplicate = Keep(Material::CreateWithMaterial(*copy, 5));
    EXPECT_STREQ(duplicate->GetName(), copy->GetName());
    EXPECT_EQ(duplicate->GetHideFlags(), 5);
    EXPECT_EQ(duplicate->GetFloat(Id("_Shine")), 0.8f);
    Material* target = NewMaterial(NewShader(kOtherSource));
    // Copies the saved values whole: _Color arrives although the target's shader does not declare
    // it. The target's _Shine goes from its default 0.1 to 0.8.
    target->CopyPropertiesFromMaterial(*copy);
    EXPECT_EQ(target->GetFloat(Id("_Shine")), 0.8f);
    EXPECT_EQ(target->GetSavedProperties().m_Colors.count(Key("_Color")), 1u);
    EXPECT_TRUE(target->GetPropertiesChanged());
}

TEST_F(MaterialTest, ATextureOfAnotherDimensionIsReportedAndAssignedAnyway)
{
    // Installed before a texture is assigned, because the sheet learns the texture's id and
    // dimension through these calls.
    Quillan::SetTextureCalls(&kTestTextureCalls);
    Material* material = NewMaterial(NewShader(R"(Shader "Test/Cube" {
        Properties { _Cube ("Cube", Cube) = "white" { } }
        SubShader { Pass { Color (1, 1, 1, 1) } }
    })"));
    auto* texture = static_cast<TestTexture*>(Object::Produce(kTexture2DClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(texture->GetInstanceID());
    // A number of its own lets the checks below tell this texture from any other id in the sheet.
    texture->deviceID = 42;

    CapturedReports reports;
    // The property is declared Cube and the texture answers dimension 2. The mismatch is only
    // reported: the saved entry and the sheet both take the texture.
    material->SetTexture(Id("_Cube"), texture->AsTexture());
    EXPECT_TRUE(reports.Contains("Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match"))
        << reports.Text();
    EXPECT_EQ(material->GetTexture(Id("_Cube")), texture->AsTexture()) << "saved all the same";
    ASSERT_NE(material->GetProperties()->GetTexEnv(Id("_Cube")), nullptr);
    EXPECT_EQ(material->GetProperties()->GetTexEnv(Id("_Cube"))->GetTextureID(), 42);
    material->BuildProperties();
    EXPECT_EQ(material->GetProperties()->GetTexEnv(Id("_Cube"))->GetTextureID(), 42) << "the rebuild binds the saved texture";

    // Without a shader only the saved entry changes.
    material->SetShader(nullptr);
    Quillan::PropertySheet* sheet = material->GetProperties();
    // Cleared after SetShader, so that a flag raised by the next SetTexture would show.
    material->SetPropertiesChanged(false);
    material->SetTexture(Id("_Cube"), nullptr);
    EXPECT_EQ(material->GetTexture(Id("_Cube")), nullptr);
    EXPECT_FALSE(material->GetPropertiesChanged());
    // The same pointer shows that the call did not replace the sheet.
    EXPECT_EQ(material->GetProperties(), sheet);
    Quillan::SetTextureCalls(nullptr);
}

TEST_F(MaterialTest, ResetEmptiesTheSavedValuesAndAShaderFromTextBuildsAtOnce)
{
    Material* material = Keep(Material::CreateWithString(kOtherSource, 0));
    ASSERT_NE(material, nullptr);
    // CreateWithString makes the shader itself, so it was never recorded by NewShader; its id is
    // taken from the material for TearDown.
    m_Objects.push_back(material->GetShaderPPtr().GetInstanceID());
    EXPECT_STREQ(material->GetName(), "Test/Other");
    EXPECT_EQ(material->GetFloat(Id("_Extra")), 4.0f);
    EXPECT_GT(material->GetMemoryUsage(), 0);
    material->SetFloat(Id("_Extra"), 5.0f);
    material->SetCustomRenderQueue(10);
    // The shader reference survives Reset, which is why the sheet can be rebuilt at once and
    // _Extra goes from 5 back to the declared 4.
    material->Reset();
    // A value of -1 means that no custom queue is set.
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetFloat(Id("_Extra")), 4.0f) << "rebuilt from the defaults";
    // The saved values are emptied and then filled again by the rebuild, so the entry exists with
    // its default and is not missing.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Key("_Extra")), 4.0f);
}
} // namespace
