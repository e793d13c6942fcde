// A program built, chosen and bound on the real OpenGL ES 3.0 device (Mesa, headless): a GLSL ES
// text becomes a GLSL program with fog variants, and binding it with the device in linear fog
// makes that fog variant.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"

namespace
{
// Takes one GLSL text along the whole path on a live device. Tagged copies of it go into a parse
// tree, BuildProgram compiles those the device can use, SelectSubPrograms picks one by the global
// keywords, and SetGpuProgramsOnDevice binds it with values from a property sheet. The text holds
// both stages, divided by the VERTEX and FRAGMENT macros, so a single sub-program in the vertex
// slot covers both. The fixture changes the process-wide back end and keyword set and puts them
// back in order.
const char* const kGlsl =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "void main()\n{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp vec4 _Color;\n"
    "void main()\n{\n"
    "    gl_FragColor = _Color;\n"
    "}\n"
    "#endif\n";

class ShaderProgramOnDevice : public GLES30DeviceTest
{
protected:
    void SetUp() override
    {
        // Saved before the registration replaces it; read afterwards, it would be the GLES back
        // end that TearDown puts back.
        m_SavedBackEnd = GetGfxBackEnd();
        RegisterGfxBackEndGLES();
        GLES30DeviceTest::SetUp();
        GetGlobalShaderKeywords().Reset();
    }
    void TearDown() override
    {
        // The device goes down while the GLES back end is still the current one; only then does
        // the saved back end return.
        GLES30DeviceTest::TearDown();
        SetGfxBackEnd(m_SavedBackEnd);
        GetGlobalShaderKeywords().Reset();
    }

private:
    const GfxBackEnd* m_SavedBackEnd = nullptr;
};

std::unique_ptr<Quillan::ParserSubProgram> Parsed(const std::string& text, Quillan::KeywordMask mask)
{
    auto parsed = std::make_unique<Quillan::ParserSubProgram>();
    parsed->programText = text;
    // Only the low 32 bits are kept, so this helper suits keywords below bit 32.
    parsed->keywordMask[0] = static_cast<uint32_t>(mask);
    return parsed;
}

TEST_F(ShaderProgramOnDevice, AGlslProgramIsBuiltChosenAndBoundWithItsFogVariant)
{
    const Quillan::KeywordMask lit = Quillan::KeywordMask(1) << kKeywordDirectional;
    Quillan::ParserProgram parsed;
    parsed.subPrograms.push_back(Parsed(std::string("!!GLES3") + kGlsl, 0));
    parsed.subPrograms.push_back(Parsed(std::string("!!GLES") + kGlsl, lit)); // an ES 2.0 text: not for this device
    parsed.subPrograms.push_back(Parsed(std::string("!!GLES3") + kGlsl, lit));
    Quillan::ShaderErrors errors;
    PropertyNamesSet use;
    Quillan::Program* program = Quillan::BuildProgram(parsed, Quillan::kProgramSlotVertex, -1, errors, use);
    EXPECT_TRUE(errors.IsEmpty());
    ASSERT_TRUE(program->IsUsable());
    // Three texts went in and the ES 2.0 one was passed over, so index 0 is the plain variant and
    // index 1 the lit one.
    ASSERT_EQ(program->GetSubProgramCount(), 2);

    Quillan::SubProgram* litVariant = program->GetSubProgram(1);
    ASSERT_NE(litVariant->GetGpuProgram(), nullptr);
    EXPECT_EQ(litVariant->GetGpuProgram()->GetKind(), kGpuProgramKindGLSLES);
    EXPECT_TRUE(litVariant->HasFogVariants());
    int bufferIndex = 0;
    // _Color is declared only in the fragment part, so finding it here shows that the vertex
    // slot's program reflects both stages.
    EXPECT_NE(litVariant->GetParams(0).FindValueParam(FastPropertyName("_Color").index, &bufferIndex), nullptr);

    Quillan::ShaderState state;
    state.SetProgram(Quillan::kProgramSlotVertex, program);
    program->Release(); // the state holds it now
    GetGlobalShaderKeywords().Enable(kKeywordDirectional);
    Quillan::SubProgram* selected[Quillan::kProgramSlots];
    Quillan::SelectSubPrograms(state, 1, selected);
    ASSERT_EQ(selected[Quillan::kProgramSlotVertex], litVariant);

    FogParams fog;
    fog.mode = kFogLinear;
    fog.end = 10.0f;
    // Fog has to be on before the bind, because the bind reads the device's fog mode to decide
    // which variant to make.
    Device().EnableFog(fog);
    Quillan::PropertySheet* sheet = new Quillan::PropertySheet();
    sheet->SetVectorValues(FastPropertyName("_Color").index, 1.0f, 0.5f, 0.25f, 1.0f);
    Quillan::SetGpuProgramsOnDevice(Device(), selected, sheet);
    sheet->Release();

    // The cast rests on the kGpuProgramKindGLSLES kind checked above.
    const auto& glsl = static_cast<const GlslGpuProgramGLES&>(*litVariant->GetGpuProgram());
    EXPECT_NE(glsl.GetGLProgram(kFogLinear), 0u);
    ASSERT_NE(litVariant->FindParams(kFogLinear), nullptr);
    EXPECT_TRUE(litVariant->FindParams(kFogLinear)->IsFinalized());
    EXPECT_TRUE(Device().IsShaderActive(kShaderVertex));
    Device().DisableFog();
}
} // namespace
