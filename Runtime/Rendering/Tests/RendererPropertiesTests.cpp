// What a renderer hands its material at draw time: the custom property block's values that the
// subshader's render states read, and the quality test of passes that require soft vegetation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
// The first subshader's states read _Tint and _Cut (and _Green); the second reads nothing.
constexpr const char* kSource = R"(Shader "Test/Renderer" {
    Properties { _Tint ("Tint", Color) = (1, 1, 1, 1) _Cut ("Cut", Float) = 0.5 _Plain ("Plain", Float) = 1 }
    SubShader {
        Pass { Color [_Tint] AlphaTest Greater [_Cut] Material { Diffuse (1, [_Green], 1, 1) } }
        Pass { Tags { "RequireOptions" = "SoftVegetation" } Color (1, 1, 1, 1) }
    }
    SubShader { Pass { Color (1, 1, 1, 1) } }
})";

// Property blocks and materials find a value by the index of its interned name, so the same text
// gives the same id on both sides.
int Id(const char* name) { return FastPropertyName(name).index; }

// Supplies the overrides that BaseRenderer needs to be instantiated. The tests hand the material
// to the renderer themselves, so GetMaterial returns an empty pointer.
class PlainRenderer : public BaseRenderer
{
public:
    PlainRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

class RendererPropertiesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // SetUp and UseQualityLevel produce these classes by id, which needs them registered
        // first. Once per suite is enough, since registration outlives a single test.
        RegisterMissingTestClasses({std::pair{Shader::kClassID, &Shader::RegisterClass},
                                    std::pair{Material::kClassID, &Material::RegisterClass},
                                    std::pair{QualitySettings::kClassID, &QualitySettings::RegisterClass}}, true);
    }
    void SetUp() override
    {
        Object* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        // The id is recorded as soon as the object exists, so TearDown destroys it even when a
        // test stops at a failed ASSERT.
        m_Objects.push_back(object->GetInstanceID());
        m_Shader = static_cast<Shader*>(object);
        // The script is parsed before the material is created, because the material starts from
        // the shader's declared defaults: _Cut 0.5 and _Plain 1.
        m_Shader->SetScript(kSource, false);
        m_Material = Material::CreateWithShader(m_Shader, 0);
        m_Objects.push_back(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        // The slot is emptied before the objects go, so it never points at destroyed quality
        // settings.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        Quillan::CleanupQuillanRuntime();
    }
    // Quality settings of one level with soft vegetation as given.
    void UseQualityLevel(bool softVegetation)
    {
        // Each call makes a new settings object and puts it in the slot. Earlier ones stay alive
        // in m_Objects until TearDown.
        Object* object = Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        auto* settings = static_cast<QualitySettings*>(object);
        std::vector<QualitySetting> levels(1);
        levels[0].softVegetation = softVegetation;
        settings->SetQualitySettings(levels);
        SetManagerInContext(ManagerContext::kQualitySettings, settings);
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    std::vector<int> m_Objects;
};

TEST_F(RendererPropertiesTest, OnlyValuesTheStatesReadReachTheMaterialByTheirShape)
{
    PlainRenderer renderer;
    renderer.ApplyCustomProperties(*m_Material, m_Shader, 0); // no block: nothing, no crash

    ShaderPropertyBlock block;
    // These fractions are exact in binary, so the checks below can compare with EXPECT_EQ instead
    // of a tolerance.
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float matrix[16] = {};
    matrix[0] = 7.0f;
    block.AddPropertyVector(Id("_Tint"), tint);
    block.AddPropertyFloat(Id("_Cut"), 0.125f);
    block.AddPropertyFloat(Id("_Plain"), 9.0f);          // not read by any state
    block.AddPropertyMatrix(Id("_Green"), matrix);
    // A second record under a name the block already holds: same values, but read as three
    // columns, so the shape decides which record counts.
    block.AddProperty(Id("_Tint"), tint, 1, 3, 1);       // a 3-column vector: never applied
    const MaterialPropertyBlockView view = block.GetView();
    renderer.SetCustomProperties(&view);

    // The calls that must change nothing come first, while _Cut still has its default 0.5. After
    // the call for subshader 0 the material holds 0.125, and these checks would fail.
    renderer.ApplyCustomProperties(*m_Material, m_Shader, 1);
    EXPECT_EQ(m_Material->GetFloat(Id("_Cut")), 0.5f) << "the second subshader's states read nothing";
    renderer.ApplyCustomProperties(*m_Material, m_Shader, 5);
    EXPECT_EQ(m_Material->GetFloat(Id("_Cut")), 0.5f) << "no such subshader";

    renderer.ApplyCustomProperties(*m_Material, m_Shader, 0);
    const ColorRGBAf color = m_Material->GetColor(Id("_Tint"));
    // The shader's default tint is white, so a green of 0.5 can only have come from the block.
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_EQ(color.a, 1.0f) << "the 4-column record, not the 3-column one after it";
    EXPECT_EQ(m_Material->GetFloat(Id("_Cut")), 0.125f);
    // The block holds 9 for _Plain, yet the shader's default 1 stays because no state in the
    // subshader reads that name.
    EXPECT_EQ(m_Material->GetFloat(Id("_Plain")), 1.0f);
    int count = 0;
    // _Green is not among the shader's Properties, so the material has no declared default for it.
    // The lookup goes to the property sheet because the value is a whole matrix of 16 floats.
    const float* applied = m_Material->GetProperties()->GetFloatArray(Id("_Green"), &count);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(applied[0], 7.0f);
}

TEST_F(RendererPropertiesTest, SoftVegetationPassesDrawOnlyWhenTheQualityLevelHasIt)
{
    struct Case
    {
        bool haveSettings, softVegetation;
        bool plainAllowed, softAllowed;
    };
    // An empty slot counts as a quality level without soft vegetation, so the first two rows
    // expect the same answers.
    const Case cases[] = {
        {false, false, true, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const Case& c : cases)
    {
        // Emptying the slot first makes a row without settings independent of the rows before it.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        if (c.haveSettings)
            UseQualityLevel(c.softVegetation);
        EXPECT_EQ(GetSoftVegetation(), c.softVegetation);
        // Pass 0 has no RequireOptions tag and is allowed in every row; pass 1 has it and follows
        // the setting. The subshader has two passes, so index 2 is the first one out of range.
        EXPECT_EQ(IsShaderPassAllowedByQuality(0, *m_Material), c.plainAllowed) << c.softVegetation;
        EXPECT_EQ(IsShaderPassAllowedByQuality(1, *m_Material), c.softAllowed) << c.softVegetation;
        EXPECT_FALSE(IsShaderPassAllowedByQuality(2, *m_Material)) << "no such pass";
    }
}
} // namespace
