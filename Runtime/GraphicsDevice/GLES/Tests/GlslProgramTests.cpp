// GLSL ES programs: splitting the source, compiling, reflecting the uniforms into parameters,
// uploading values through the uniform cache, and the fog variants.
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslFogPatch.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GlslProgramText.h"
#include "Runtime/GraphicsDevice/GLES/UniformCacheGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GlslTestSupport.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Follows a GLSL ES program from its text to the values in GL. The first tests need no context:
// they split a source into its stages, add precision, expand array uniforms and look up built-in
// names. The later ones build real programs, take the parameters found by reflection, pack values
// for them with MakeValueStream in the order the upload walks them, apply the program and read the
// uniforms back from the driver. Fog variants are further GL programs of the same object, chosen
// by fog mode, with variant 0 as the one without fog. Several tests change process-wide state such
// as the back end, the capabilities or the shader name source.
TEST(GlslProgramText, SplitsTheTwoStagesAroundTheCommonPart)
{
    struct Case
    {
        const char* source;
        const char* vertex;
        const char* fragment;
    };
    // A stage's text is the common part followed by the body of its section. The body starts right
    // behind the section name, so it brings the line feed of the #ifdef line with it: common
    // "C\nT\n" plus body "\nV\n" gives "C\nT\n\nV\n", blank line included.
    const Case cases[] = {
        {"C\n#ifdef VERTEX\nV\n#endif\n#ifdef FRAGMENT\nF\n#endif\nT\n", "C\nT\n\nV\n", "C\nT\n\nF\n"},
        // No vertex section: the common part alone.
        {"C\n#ifdef FRAGMENT\nF\n#endif\n", "C\n", "C\n\nF\n"},
        // Neither: the whole text for both stages.
        {"void main() {}\n", "void main() {}\n", "void main() {}\n"},
        // Conditionals nested in a section stay in it.
        {"#ifdef FRAGMENT\n#ifdef A\nx\n#else\n#if B\ny\n#endif\n#endif\nF\n#endif\n", "",
         "\n#ifdef A\nx\n#else\n#if B\ny\n#endif\n#endif\nF\n"},
        // A directive that only starts with the section's name is not the section.
        {"#ifdef VERTEXLIGHT_ON\nL\n#endif\n#ifdef VERTEX\nV\n#endif\n", "#ifdef VERTEXLIGHT_ON\nL\n#endif\n\nV\n",
         "#ifdef VERTEXLIGHT_ON\nL\n#endif\n"},
        // The closing directive at the very end (no line feed behind it).
        {"#ifdef VERTEX\nV\n#endif", "\nV\n", ""},
    };
    for (const Case& c : cases)
    {
        std::string vertex, fragment;
        SplitGlslProgramText(c.source, vertex, fragment);
        EXPECT_EQ(vertex, c.vertex) << c.source;
        EXPECT_EQ(fragment, c.fragment) << c.source;
    }
}

TEST(GlslProgramText, UnclosedSectionIsEmptyAndLeavesTheText)
{
    std::string rest;
    // The #endif here closes the inner #if X, which leaves none for the section. The text then
    // comes back whole in rest, and the section itself is empty.
    EXPECT_EQ(ExtractSection("a\n#ifdef FRAGMENT\n#if X\nF\n#endif\n", "FRAGMENT", rest), "");
    EXPECT_EQ(rest, "a\n#ifdef FRAGMENT\n#if X\nF\n#endif\n");
}

TEST(GlslProgramText, PrecisionGoesBehindTheLeadingDirectives)
{
    // GLSL wants #version first and #extension ahead of other code, so the precision line goes
    // after both, even when a directive is indented. The flag picks highp when true and mediump
    // when false.
    EXPECT_EQ(AddFragmentPrecision("#version 300 es\n  #extension GL_EXT_x : enable\nvoid main(){}", true),
              "#version 300 es\n  #extension GL_EXT_x : enable\nprecision highp float;\nvoid main(){}");
    EXPECT_EQ(AddFragmentPrecision("\nvoid main(){}", false), "\nprecision mediump float;\nvoid main(){}");
}

TEST(GlslProgramText, ArrayUniformsBecomeOneParameterPerElement)
{
    // Starts as true so that the check below proves the call writes the flag even when nothing is
    // cut.
    bool truncated = true;
    // Each element has two names: "lights11" is the parameter name that values are set by, and
    // "lights[11]" is what GL is asked for to get the location.
    std::vector<GlslUniformElement> elements = ExpandGlslUniform("lights[0]", 12, truncated);
    EXPECT_FALSE(truncated);
    ASSERT_EQ(elements.size(), 12u);
    EXPECT_EQ(elements[0].name, "lights0");
    EXPECT_EQ(elements[0].locationName, "lights[0]");
    EXPECT_EQ(elements[11].name, "lights11");
    EXPECT_EQ(elements[11].locationName, "lights[11]");

    // The cut keeps the first 99 elements, so the highest index left is 98 and the number in a
    // name has at most two digits.
    elements = ExpandGlslUniform("lights[0]", 120, truncated);
    EXPECT_TRUE(truncated);
    ASSERT_EQ(elements.size(), 99u);
    EXPECT_EQ(elements[98].name, "lights98");

    // The "[0]" decides, not the size: an array of one still gets its index appended, while a
    // plain uniform such as _Color below keeps its name.
    elements = ExpandGlslUniform("lights[0]", 1, truncated);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, "lights0");
    EXPECT_EQ(elements[0].locationName, "lights[0]");

    elements = ExpandGlslUniform("_Color", 1, truncated);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, "_Color");
}

TEST(GlslProgramText, BuiltinUniformNames)
{
    EXPECT_STREQ(LookupGlesBuiltinUniform("gl_ModelViewProjectionMatrix"), "glstate_matrix_mvp");
    EXPECT_STREQ(LookupGlesBuiltinUniform("gl_ModelViewMatrix"), "glstate_matrix_modelview0");
    // The light's index moves from inside the brackets to the end of the mapped name.
    EXPECT_STREQ(LookupGlesBuiltinUniform("_glesLightSource[2].spotDirection"), "orvel_SpotDirection2");
    EXPECT_STREQ(LookupGlesBuiltinUniform("_glesLightModel.ambient"), "glstate_lightmodel_ambient");
    // The whole name has to match; a known name with something appended finds nothing.
    EXPECT_EQ(LookupGlesBuiltinUniform("gl_ModelViewMatrix0"), nullptr);
}

// ---------------------------------------------------------------------------------------------

namespace
{
// Has one uniform of each sort the reflection must tell apart: float vector, integer, array,
// matrix, two sampler types and a per-object matrix. Each of them feeds the output, because a
// linker may drop unused uniforms and they would then be missing from the parameters. Without a
// #version line the text is ES 2 GLSL, which an ES 3 context compiles too.
const char* kProgram =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "attribute vec4 _glesMultiTexCoord0;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _Offset;\n"
    "varying vec2 uv;\n"
    "void main()\n{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex + _Offset;\n"
    "    uv = _glesMultiTexCoord0.xy;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform samplerCube _Cube;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform int _Count;\n"
    "uniform vec4 _Lights[3];\n"
    "uniform mat4 _Matrix;\n"
    "varying vec2 uv;\n"
    "void main()\n{\n"
    "    vec4 c = texture2D(_MainTex, uv) * _Color + textureCube(_Cube, vec3(uv, 1.0));\n"
    "    c += _Lights[0] + _Lights[1] + _Lights[2] + _Matrix[1];\n"
    "    if (_Count > 1) c *= 0.5;\n"
    "    gl_FragColor = c;\n"
    "}\n"
    "#endif\n";

// Parameters and value maps are keyed by this index instead of the string, so a test must turn a
// name into its id before any lookup.
int Id(const char* name)
{
    return FastPropertyName(name).index;
}

const GpuProgramParameters::ValueParameter* Find(GpuProgramParameters& params, const char* name)
{
    // FindValueParam also reports the constant buffer a parameter was found in; the callers here
    // need just the parameter, or null when there is none.
    int block = -1;
    return params.FindValueParam(Id(name), &block);
}

// A value buffer in PrepareValues' layout: each value parameter (main list, then each constant
// buffer's) from values by name id, zeros where none is given; then one blank texture binding per
// texture parameter.
std::vector<uint8_t> MakeValueStream(const GpuProgramParameters& params, const std::map<int, std::vector<float>>& values)
{
    std::vector<uint8_t> stream;
    auto append = [&](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        stream.insert(stream.end(), bytes, bytes + size);
    };
    auto write = [&](const GpuProgramParameters::ValueParameter& param) {
        auto found = values.find(param.nameId);
        // Array-like parameters carry their own length: an int32 count of floats, then the floats.
        // A 4x4 matrix takes 4 + 16 * 4 = 68 bytes. Without a given value, 16 zeros are written.
        if (GpuProgramParameters::IsArrayLike(param))
        {
            std::vector<float> floats = found != values.end() ? found->second : std::vector<float>(16, 0.0f);
            const int32_t count = int32_t(floats.size());
            append(&count, sizeof(count));
            append(floats.data(), floats.size() * sizeof(float));
            return;
        }
        // Any other parameter takes four floats however few components it has, so _Count given as
        // {3} is stored as 3, 0, 0, 0. A shorter slot would shift all values behind it.
        float vector[4] = {};
        if (found != values.end())
            std::memcpy(vector, found->second.data(), sizeof(float) * std::min<size_t>(4, found->second.size()));
        append(vector, sizeof(vector));
    };
    // The stream has no names or offsets in it, so this order is the only link between a value and
    // its parameter. It has to match the order in which the upload reads.
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
        write(param);
    for (const GpuProgramParameters::ConstantBuffer& block : params.GetConstantBuffers())
        for (const GpuProgramParameters::ValueParameter& param : block.valueParams)
            write(param);
    for (size_t i = 0; i < params.GetTextureParams().size(); ++i)
    {
        TextureUnitBinding binding;
        append(&binding, sizeof(binding));
    }
    return stream;
}

std::vector<float> UniformValue(GLuint program, const char* name)
{
    // Sixteen floats hold the largest uniform read here, a mat4. GL writes only as many components
    // as the uniform has, so a vec4 leaves the last twelve at zero.
    std::vector<float> value(16, 0.0f);
    g_GL.GetUniformfv(program, g_GL.GetUniformLocation(program, name), value.data());
    return value;
}

// Shared by the ES 3 and ES 2 fixtures, so both must reflect the same text into the same
// parameters, slots and channels.
void ExpectReflectedProgram(const char* source)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(source, creation);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(program.GetKind(), kGpuProgramKindGLSLES);
    EXPECT_EQ(creation.m_ProgramFlag, 1);
    const GLuint glProgram = program.GetGLProgram(0);
    ASSERT_NE(glProgram, 0u);
    GpuProgramParameters& params = creation.GetParams();

    const GpuProgramParameters::ValueParameter* color = Find(params, "_Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->columns, 4);
    EXPECT_EQ(color->type, kShaderParamFloat);
    const GpuProgramParameters::ValueParameter* count = Find(params, "_Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, kShaderParamInt);
    EXPECT_EQ(count->columns, 1);
    const GpuProgramParameters::ValueParameter* matrix = Find(params, "_Matrix");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->rows, 4);
    for (int i = 0; i < 3; ++i)
    {
        const std::string element = "_Lights" + std::to_string(i);
        const GpuProgramParameters::ValueParameter* light = Find(params, element.c_str());
        ASSERT_NE(light, nullptr) << element;
        const std::string located = "_Lights[" + std::to_string(i) + "]";
        // The parameter is found as "_Lights2" but must hold the location GL gives for
        // "_Lights[2]".
        EXPECT_EQ(light->location, g_GL.GetUniformLocation(glProgram, located.c_str())) << element;
    }
    EXPECT_EQ(Find(params, "_Lights"), nullptr);
    // The per-object matrix goes to its slot, not into the value list.
    EXPECT_EQ(Find(params, "glstate_matrix_mvp"), nullptr);
    EXPECT_EQ(params.GetBuiltinSlot(kShaderInstanceMatMVP).location, g_GL.GetUniformLocation(glProgram, "glstate_matrix_mvp"));

    const GpuProgramParameters::TextureParameter* mainTex = params.FindTextureParam(Id("_MainTex"), 2);
    const GpuProgramParameters::TextureParameter* cube = params.FindTextureParam(Id("_Cube"), 4);
    ASSERT_NE(mainTex, nullptr);
    ASSERT_NE(cube, nullptr);
    // GL refuses to draw when samplers of different types point at the same unit, so the 2D and
    // the cube sampler need separate ones.
    EXPECT_NE(mainTex->textureUnit, cube->textureUnit);
    GLint unit = -1;
    g_GL.GetUniformiv(glProgram, g_GL.GetUniformLocation(glProgram, "_Cube"), &unit);
    // A sampler uniform is 0 after linking. Reading back the reflected unit shows that creation
    // also told GL about its choice.
    EXPECT_EQ(unit, cube->textureUnit);

    VertexChannelBindings& channels = creation.GetChannels();
    EXPECT_EQ(channels.GetChannelOfInput(kVertexInputVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetChannelOfInput(kVertexInputTexCoord0), kShaderChannelTexCoord0);
    EXPECT_EQ(channels.GetChannelOfInput(kVertexInputNormal), -1);
    // Attribute locations are fixed when the program is made: texture coordinate 0 sits at 3 even
    // though this shader has no normal.
    EXPECT_EQ(g_GL.GetAttribLocation(glProgram, "_glesMultiTexCoord0"), 3);
}

// The colour channels all differ, so a swapped channel would show when the fog colour is read
// back. Start, end and density are the same for every mode.
FogParams Fog(int mode)
{
    FogParams fog;
    fog.mode = mode;
    fog.color[0] = 0.25f;
    fog.color[1] = 0.5f;
    fog.color[2] = 0.75f;
    fog.color[3] = 1.0f;
    fog.start = 0.0f;
    fog.end = 50.0f;
    fog.density = 0.5f;
    return fog;
}

// Stands in as the source of the current shader's name, which ends up in the error messages
// checked further down.
const char* ShaderNameForTests()
{
    return "Test/Shader";
}
} // namespace

using GlslProgramES3 = GlslGLTest;
using GlslProgramES2 = GlslGLES2Test;

TEST_F(GlslProgramES3, ReflectsUniformsSamplersAndAttributes)
{
    ExpectReflectedProgram(kProgram);
}

TEST_F(GlslProgramES2, ReflectsUniformsSamplersAndAttributes)
{
    ExpectReflectedProgram(kProgram);
}

TEST_F(GlslProgramES3, RegisteredBackEndMakesTheProgramOfAPrefixedText)
{
    // The registered back end is process-wide, so it is saved here and put back before the first
    // assertion; a failing check then cannot leave it changed for later tests.
    const GfxBackEnd* saved = GetGfxBackEnd();
    RegisterGfxBackEndGLES();
    GpuProgramCreation creation;
    GpuProgram* program = CreateGpuProgramFromSource(std::string("!!GLES3") + kProgram, creation, kGfxRendererOpenGLES30);
    SetGfxBackEnd(saved);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_TRUE(creation.GetErrors().empty());
    EXPECT_TRUE(creation.HasParams());
    const GlslGpuProgramGLES* glsl = dynamic_cast<const GlslGpuProgramGLES*>(program);
    ASSERT_NE(glsl, nullptr);
    EXPECT_NE(glsl->GetVertexSource().find("_glesVertex"), std::string::npos);
    // The caller owns the program that CreateGpuProgramFromSource returns.
    delete program;
}

TEST_F(GlslProgramES3, UniformCacheSkipsUnchangedValuesAndTruncatesIntegers)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(kProgram, creation);
    const GLuint glProgram = program.GetGLProgram(0);
    ASSERT_NE(glProgram, 0u);
    // Uniform calls act on the program in use, so it has to be bound before the cache sends
    // anything.
    g_GL.UseProgram(glProgram);
    UniformCache& cache = program.GetUniformCache(0);
    const int colorLocation = Find(creation.GetParams(), "_Color")->location;
    const int countLocation = Find(creation.GetParams(), "_Count")->location;

    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    GLESCallCounter counter;
    SetUniform4(cache, false, colorLocation, color);
    // The same four floats again are stopped by the cache, so the count stays at 1. Below, a
    // change in the last component alone is enough to send the vector again.
    SetUniform4(cache, false, colorLocation, color);
    EXPECT_EQ(counter.GetCount(), 1u);
    const float other[4] = {0.1f, 0.2f, 0.3f, 0.5f};
    SetUniform4(cache, false, colorLocation, other);
    EXPECT_EQ(counter.GetCount(), 2u);
    // Stopped before the read-backs, which go through the same function table and would be
    // counted.
    counter.Stop();
    EXPECT_FLOAT_EQ(UniformValue(glProgram, "_Color")[3], 0.5f);

    const float count = 2.9f;
    // With the integer flag set, the float is converted towards zero: 2.9 becomes 2 and -2.9
    // becomes -2, where rounding down would give -3.
    SetUniform1(cache, true, countLocation, &count);
    GLint stored = 0;
    g_GL.GetUniformiv(glProgram, countLocation, &stored);
    EXPECT_EQ(stored, 2);
    const float negative = -2.9f;
    SetUniform1(cache, true, countLocation, &negative);
    g_GL.GetUniformiv(glProgram, countLocation, &stored);
    EXPECT_EQ(stored, -2);
}

TEST_F(GlslProgramES3, ApplyUploadsTheValueStream)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(kProgram, creation);
    GpuProgramParameters& params = creation.GetParams();
    // Comes before the stream is built, so that MakeValueStream and the upload walk the same
    // finished list.
    params.Finalize();
    std::vector<float> matrix(16, 0.0f);
    // Sixteen different values make a transposed or shifted matrix visible in the comparison
    // below.
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    const std::vector<uint8_t> stream = MakeValueStream(
        params, {{Id("_Color"), {1.0f, 0.5f, 0.25f, 0.125f}}, {Id("_Lights2"), {7.0f, 8.0f, 9.0f, 10.0f}},
                 {Id("_Count"), {3.0f}}, {Id("_Matrix"), matrix}});

    // Holds the GL program last bound, as ApplyGlslProgram knows it. It starts at -1, which
    // matches no program, so the first apply has to bind.
    int current = -1;
    // The return value is the variant used. Fog modes -1 and 0 both lead to variant 0.
    EXPECT_EQ(ApplyGlslProgram(program, params, stream.data(), Fog(-1), current, nullptr), 0);
    const GLuint glProgram = program.GetGLProgram(0);
    EXPECT_EQ(current, int(glProgram));
    GLint inUse = 0;
    g_GL.GetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(inUse, int(glProgram));
    EXPECT_EQ(UniformValue(glProgram, "_Color"), std::vector<float>({1.0f, 0.5f, 0.25f, 0.125f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(UniformValue(glProgram, "_Lights[2]")[3], 10.0f);
    EXPECT_EQ(UniformValue(glProgram, "_Matrix"), matrix);
    GLint count = 0;
    g_GL.GetUniformiv(glProgram, g_GL.GetUniformLocation(glProgram, "_Count"), &count);
    EXPECT_EQ(count, 3);

    // Applying the same values again costs no call: the vectors and the matrix are cached. A
    // changed matrix is sent (one call) and reads back.
    GLESCallCounter counter;
    ApplyGlslProgram(program, params, stream.data(), Fog(0), current, nullptr);
    // Zero calls also means that the program was not bound again, because current already names
    // it.
    EXPECT_EQ(counter.GetCount(), 0u);
    matrix[5] = -5.0f;
    const std::vector<uint8_t> changed = MakeValueStream(
        params, {{Id("_Color"), {1.0f, 0.5f, 0.25f, 0.125f}}, {Id("_Lights2"), {7.0f, 8.0f, 9.0f, 10.0f}},
                 {Id("_Count"), {3.0f}}, {Id("_Matrix"), matrix}});
    ApplyGlslProgram(program, params, changed.data(), Fog(0), current, nullptr);
    // The one call is the matrix. The vectors, the lights and the count are unchanged and stay in
    // the cache.
    EXPECT_EQ(counter.GetCount(), 1u);
    counter.Stop();
    EXPECT_EQ(UniformValue(glProgram, "_Matrix"), matrix);
}

TEST_F(GlslProgramES3, FogVariantsAreMadeOnceAndAppliedByTheDeviceFogMode)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(kProgram, creation);
    ASSERT_NE(program.GetGLProgram(0), 0u);
    int current = -1;
    // No variant yet for mode 2: nothing is bound, nothing sent.
    GpuProgramParameters empty;
    // The empty parameters and the null stream are never needed, because without a variant the
    // call gives -1 before any upload. The record goes from -1 to 0, meaning no program.
    EXPECT_EQ(ApplyGlslProgram(program, empty, nullptr, Fog(2), current, nullptr), -1);
    EXPECT_EQ(current, 0);

    GpuProgramParameters fogParams;
    // Success returns the fog mode, which is also the variant's index. Asking again below returns
    // 2 with the same GL program, so nothing is built twice, and mode 0 needs no variant.
    EXPECT_EQ(CreateFogVariant(program, 2, fogParams, nullptr), 2);
    const GLuint variant = program.GetGLProgram(2);
    ASSERT_NE(variant, 0u);
    EXPECT_NE(variant, program.GetGLProgram(0));
    EXPECT_EQ(CreateFogVariant(program, 2, fogParams, nullptr), 2);
    EXPECT_EQ(program.GetGLProgram(2), variant);
    EXPECT_EQ(CreateFogVariant(program, 0, fogParams, nullptr), 0);
    EXPECT_EQ(g_GL.GetAttribLocation(variant, "_glesMultiTexCoord0"), 3); // copied from variant 0
    ASSERT_GE(program.GetFogParamsLocation(2), 0);
    ASSERT_GE(program.GetFogColorLocation(2), 0);
    EXPECT_NE(Find(fogParams, "_Color"), nullptr);
    // The fog uniforms are kept out of the parameter list and have their own locations. A value
    // stream therefore has no slot for them, and the apply call fills them from the FogParams it
    // is given.
    EXPECT_EQ(Find(fogParams, "_orvel_FogParams"), nullptr);

    const std::vector<uint8_t> stream = MakeValueStream(fogParams, {});
    EXPECT_EQ(ApplyGlslProgram(program, fogParams, stream.data(), Fog(2), current, nullptr), 2);
    EXPECT_EQ(current, int(variant));
    float expected[4];
    // Takes the start, end and density that Fog() sets, so the uniform must equal what this
    // function gives for the same input.
    CalculateFogParams(2, 0.0f, 50.0f, 0.5f, expected);
    const std::vector<float> params = UniformValue(variant, "_orvel_FogParams");
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(params[i], expected[i]);
    EXPECT_FLOAT_EQ(UniformValue(variant, "_orvel_FogColor")[2], 0.75f);
}

// A text that writes its colour through a macro gives the fog code no place: the variant is
// reported once, never tried again, and draws with that fog mode use the program without fog.
TEST_F(GlslProgramES3, AFogVariantThatCannotBePatchedIsNeverTriedAgainAndDrawsWithoutFog)
{
    // The fragment stage writes myColor only through the macro COLOUR, so the patcher finds no
    // assignment to the output by name.
    const char* macroOutput = "#version 300 es\n"
                              "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                              "#ifdef FRAGMENT\nout lowp vec4 myColor;\n#define COLOUR myColor\n"
                              "uniform lowp vec4 _Color;\nvoid main() { COLOUR = _Color; }\n#endif\n";
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(macroOutput, creation);
    ASSERT_TRUE(program.IsSupported());
    CapturedReports reports;
    GpuProgramParameters fogParams;
    EXPECT_EQ(CreateFogVariant(program, 1, fogParams, nullptr), 0);
    EXPECT_TRUE(reports.Contains("failed to patch fog code into shader"));
    EXPECT_TRUE(program.IsFogVariantFailed(1));
    const size_t reported = reports.Console().size();
    EXPECT_EQ(CreateFogVariant(program, 1, fogParams, nullptr), 0);
    // No new console text on the second try shows that the failure is remembered, not just
    // repeated.
    EXPECT_EQ(reports.Console().size(), reported);

    GpuProgramParameters& params = creation.GetParams();
    params.Finalize();
    const std::vector<uint8_t> stream = MakeValueStream(params, {{Id("_Color"), {0.0f, 1.0f, 0.0f, 1.0f}}});
    int current = -1;
    // A mode marked as failed falls back to variant 0, unlike a mode not tried yet, which gives -1
    // and draws nothing.
    EXPECT_EQ(ApplyGlslProgram(program, params, stream.data(), Fog(1), current, nullptr), 0) << "drawn without fog";
    EXPECT_EQ(current, int(program.GetGLProgram(0)));
    EXPECT_FLOAT_EQ(UniformValue(program.GetGLProgram(0), "_Color")[1], 1.0f);
}

TEST_F(GlslProgramES3, UniformBlockValuesGoIntoTheirBuffer)
{
    // The block states no layout, so the driver decides where its members lie. The checks below
    // therefore use each parameter's location as the byte offset instead of fixed numbers.
    const char* blockProgram = "#version 300 es\n"
                               "#ifdef VERTEX\nin vec4 _glesVertex;\n"
                               "uniform Tints { vec4 _Tint; mat4 _Mat; float _Scale; };\n"
                               "void main() { gl_Position = _Mat * _glesVertex * _Scale + _Tint; }\n#endif\n"
                               "#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nout lowp vec4 _glesFragColor;\n"
                               "void main() { _glesFragColor = _Color; }\n#endif\n";
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(blockProgram, creation);
    ASSERT_TRUE(program.IsSupported());
    GpuProgramParameters& params = creation.GetParams();
    params.Finalize();
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const GpuProgramParameters::ConstantBuffer& block = params.GetConstantBuffers()[0];
    EXPECT_EQ(block.nameId, Id("Tints"));
    EXPECT_EQ(block.bindIndex, 0);
    ASSERT_EQ(block.valueParams.size(), 3u);

    ConstantBufferSet buffers;
    // The buffer set is filled by name and size, so the block's buffer is made before values are
    // uploaded into it.
    buffers.EnsureBuffer(block.nameId, block.size);
    std::vector<float> matrix(16, 0.0f);
    // Matrices are stored by column, so element 5 is the second component of the second column.
    matrix[5] = 2.0f;
    const std::vector<uint8_t> stream = MakeValueStream(
        params, {{Id("_Color"), {1, 1, 1, 1}}, {Id("_Tint"), {0.5f, 0.25f, 0, 1}}, {Id("_Mat"), matrix}, {Id("_Scale"), {3.0f}}});
    UniformCache& cache = program.GetUniformCache(0);
    int current = -1;
    UseProgramCached(current, program.GetGLProgram(0));
    const uint8_t* end = UploadProgramValues(cache, params, nullptr, stream.data(), &buffers);
    // The upload returns where it stopped reading. Ending exactly at the end of the stream shows
    // that it used the same sizes and order as MakeValueStream, for the loose _Color and the three
    // block members alike.
    EXPECT_EQ(end, stream.data() + stream.size()); // no texture bindings follow

    const int index = buffers.FindBuffer(block.nameId, -1, block.size);
    ASSERT_GE(index, 0);
    EXPECT_EQ(buffers.GetBinding(index), 0);
    // The upload has changed only the copy in memory; the buffer stays marked until Commit sends
    // it to GL.
    EXPECT_TRUE(buffers.IsDirty(index));
    for (const GpuProgramParameters::ValueParameter& param : block.valueParams)
    {
        float stored[4];
        if (param.nameId == Id("_Tint"))
        {
            std::memcpy(stored, buffers.GetData(index) + param.location, sizeof(stored));
            EXPECT_FLOAT_EQ(stored[1], 0.25f);
        }
        else if (param.nameId == Id("_Mat"))
        {
            // A column takes 16 bytes, so this skips the first one, and stored[1] is then
            // matrix[5].
            std::memcpy(stored, buffers.GetData(index) + param.location + 16, sizeof(stored)); // second column
            EXPECT_FLOAT_EQ(stored[1], 2.0f);
        }
        else
        {
            // Only _Scale is left here. It is a single float, so just four bytes are read.
            std::memcpy(stored, buffers.GetData(index) + param.location, sizeof(float));
            EXPECT_FLOAT_EQ(stored[0], 3.0f);
        }
    }
    buffers.Commit();
    EXPECT_FALSE(buffers.IsDirty(index));
    GLint bound = 0;
    g_GL.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ(bound, int(buffers.GetGLBuffer(index)));
    // The same values again leave the buffer clean.
    UploadProgramValues(cache, params, nullptr, stream.data(), &buffers);
    // The comparison is with the stored bytes, so an upload of equal values asks for no new
    // transfer.
    EXPECT_FALSE(buffers.IsDirty(index));
    buffers.Clear();
}

TEST_F(GlslProgramES3, ConstantBuffersAreKeyedOnNameAndSize)
{
    ConstantBufferSet buffers;
    // (0x10000, 16) and (0, 17) gave the same packed key nameId | size << 16.
    buffers.EnsureBuffer(0x10000, 16);
    // In numbers: 0x10000 | 16 << 16 is 0x110000, and 0 | 17 << 16 is 0x110000 as well. With name
    // and size compared separately the two get a buffer each, and asking for the first pair again
    // adds none.
    buffers.EnsureBuffer(0, 17);
    buffers.EnsureBuffer(0x10000, 16);
    EXPECT_EQ(buffers.GetBufferCount(), 2);
    EXPECT_EQ(buffers.FindBuffer(0x10000, -1, 16), 0);
    EXPECT_EQ(buffers.FindBuffer(0, -1, 17), 1);
    // The name exists but with size 17, and a size that differs is no match.
    EXPECT_EQ(buffers.FindBuffer(0, -1, 16), -1);

    CapturedReports reports;
    // A size of zero makes no buffer, so the count stays at 2.
    buffers.EnsureBuffer(5, 0);
    EXPECT_EQ(buffers.GetBufferCount(), 2);
    // Clears the marks first, so that the dirty state seen next comes from SetValue alone.
    buffers.Commit();
    const float value = 1.0f;
    // Offset 12 plus 4 bytes ends exactly at 16, the last place a float fits. At offset 14 it
    // would end at 18, and such a write is dropped whole and leaves the buffer clean.
    buffers.SetValue(0, 12, &value, 4);
    EXPECT_TRUE(buffers.IsDirty(0));
    buffers.Commit();
    buffers.SetValue(0, 12, &value, 4);
    EXPECT_FALSE(buffers.IsDirty(0));
    buffers.SetValue(0, 14, &value, 4); // past the end of 16 bytes
    EXPECT_FALSE(buffers.IsDirty(0));
    EXPECT_FALSE(reports.Empty());
    buffers.Clear();
    EXPECT_EQ(buffers.GetBufferCount(), 0);
}

TEST_F(GlslProgramES3, ArraysAboveNinetyNineElementsAreCut)
{
    // The index is itself a uniform, so the compiler cannot tell which elements are read and has
    // to keep the whole array.
    const char* bigArray = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                           "#ifdef FRAGMENT\nuniform vec4 _Big[120];\nuniform int _Index;\n"
                           "void main() { gl_FragColor = _Big[_Index]; }\n#endif\n";
    CapturedReports reports;
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(bigArray, creation);
    // Cutting the array is reported but does not make the program unsupported; elements 0 to 98
    // can still be set by name.
    ASSERT_TRUE(program.IsSupported());
    EXPECT_TRUE(reports.Contains("GLSL: array sizes larger than 99 not supported"));
    EXPECT_NE(Find(creation.GetParams(), "_Big98"), nullptr);
    EXPECT_EQ(Find(creation.GetParams(), "_Big99"), nullptr);
}

TEST_F(GlslProgramES3, ProgramsThatCannotRunAreMarkedAndReported)
{
    const char* twoSamplers = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                              "#ifdef FRAGMENT\nuniform sampler2D _A;\nuniform sampler2D _B;\n"
                              "void main() { gl_FragColor = texture2D(_A, vec2(0.0)) + texture2D(_B, vec2(0.0)); }\n#endif\n";
    const char* vertexTexture = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform sampler2D _A;\n"
                                "void main() { gl_Position = texture2D(_A, _glesVertex.xy); }\n#endif\n"
                                "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    const char* secondTexCoord = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord1;\n"
                                 "void main() { gl_Position = _glesVertex + _glesMultiTexCoord1; }\n#endif\n"
                                 "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    const char* broken = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0) }\n#endif\n";
    struct Case
    {
        const char* name;
        const char* source;
        // Lowers one capability below what the source needs, so the failure does not depend on the
        // real driver's limits.
        std::function<void(GraphicsCaps&)> limit;
        // Too many samplers are noticed on a program that already linked, so a GL program exists
        // though it is marked unsupported. The other cases end with no GL program at all.
        bool programMade;
        std::vector<const char*> messages;
    };
    // In the attribute case the shader declares two attributes and is still refused under a limit
    // of four, so it is not their number that is compared. The last case fails in the real
    // compiler, on the missing semicolon.
    const Case cases[] = {
        {"texture units", twoSamplers, [](GraphicsCaps& caps) { caps.maxTextureUnits = 1; }, true,
         {"Warning: Shader 'Test/Shader' exceeds the number of texture image units, marking as unsupported.\n"}},
        {"vertex textures", vertexTexture, [](GraphicsCaps& caps) { caps.maxVertexTextureUnits = 0; }, false,
         {"GLES20: Test/Shader:\n", "GLES20: vprog textures are used, but not supported.\n",
          "Warning: Creation of shader 'Test/Shader' failed.\n"}},
        {"attributes", secondTexCoord, [](GraphicsCaps& caps) { caps.maxVertexAttributes = 4; }, false,
         {"Shader uses too many vertex attributes for this platform"}},
        {"compile error", broken, [](GraphicsCaps&) {}, false,
         {"-------- Test/Shader\n", "-------- failed compiling fragment shader:\n", "-------- GLSL error: ",
          "Warning: Creation of shader 'Test/Shader' failed.\n"}},
    };
    SetGlslShaderNameSource(&ShaderNameForTests);
    for (const Case& c : cases)
    {
        const GraphicsCaps saved = gGraphicsCaps;
        c.limit(gGraphicsCaps);
        CapturedReports reports;
        GpuProgramCreation creation;
        GlslGpuProgramGLES program(c.source, creation);
        // The capabilities are global, so they are put back as soon as the constructor is done,
        // before any check runs.
        gGraphicsCaps = saved;
        EXPECT_FALSE(program.IsSupported()) << c.name;
        EXPECT_EQ(program.GetGLProgram(0) != 0, c.programMade) << c.name;
        // A program that failed says why in its creation record too.
        EXPECT_EQ(creation.GetErrors().empty(), c.programMade) << c.name;
        for (const char* message : c.messages)
            EXPECT_TRUE(reports.Contains(message)) << c.name << ": " << message << "\n" << reports.Text();
        int current = -1;
        if (!c.programMade)
        {
            // The null stream is not read, since without a GL program the call returns before
            // uploading.
            EXPECT_EQ(ApplyGlslProgram(program, creation.GetParams(), nullptr, Fog(0), current, nullptr), -1) << c.name;
        }
    }
    // The source is a process-wide function pointer; taking it out keeps the test name out of
    // later messages.
    SetGlslShaderNameSource(nullptr);
}

TEST_F(GlslProgramES3, EmptySourceMakesNoProgramButIsNotUnsupported)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program("", creation);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(program.GetGLProgram(0), 0u);
    int current = -1;
    EXPECT_EQ(ApplyGlslProgram(program, creation.GetParams(), nullptr, Fog(0), current, nullptr), -1);
    // With no GL program at all, the record of the bound program is left as it was.
    EXPECT_EQ(current, -1);
}

TEST_F(GlslProgramES3, TangentTakesTheFirstFreeInput)
{
    const char* tangent = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesTANGENT;\n"
                          "#define TANGENT _glesTANGENT\n"
                          "void main() { gl_Position = _glesVertex + TANGENT; }\n#endif\n"
                          "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(tangent, creation);
    ASSERT_TRUE(program.IsSupported());
    // The tangent has no input of its own and borrows texture coordinate 2, though this shader
    // uses neither 0 nor 1. Its location is 5, two after the 3 of texture coordinate 0.
    EXPECT_EQ(creation.GetChannels().GetChannelOfInput(kVertexInputTexCoord2), kShaderChannelTangent);
    EXPECT_EQ(g_GL.GetAttribLocation(program.GetGLProgram(0), "_glesTANGENT"), 5);
}

TEST_F(GlslProgramES3, CreationPutsBackTheCurrentProgramOrNoneWhenItWasDeleted)
{
    GpuProgramCreation firstCreation;
    GlslGpuProgramGLES* first = new GlslGpuProgramGLES(kProgram, firstCreation);
    const GLuint firstProgram = first->GetGLProgram(0);
    int record = -1;
    // Creation writes the program it leaves bound into this variable. It is a local, so the
    // pointer is taken back at the end of the test.
    SetCurrentProgramRecord(&record);
    g_GL.UseProgram(firstProgram);
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES other(kProgram, creation);
        GLint current = 0;
        g_GL.GetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, int(firstProgram));
        // UseProgram above went straight to GL and left the record at -1, so this value was
        // written while the other program was created.
        EXPECT_EQ(record, int(firstProgram));
    }
    // Deleted while current: the name dies when another program replaces it.
    delete first;
    // Empties the error queue, so that an error seen after the next creation can only come from
    // that creation.
    while (g_GL.GetError() != GL_NO_ERROR)
    {
    }
    GpuProgramCreation creation;
    GlslGpuProgramGLES next(kProgram, creation);
    EXPECT_EQ(g_GL.GetError(), GLenum(GL_NO_ERROR));
    GLint current = -1;
    g_GL.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The earlier program no longer exists by now, so it cannot be bound again. Creation then
    // leaves no program in use and records 0, without raising a GL error.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(record, 0);
    SetCurrentProgramRecord(nullptr);
}

TEST_F(GlslProgramES3, PatchedVariantsLinkInEveryForm)
{
    const char* version300 = "#version 300 es\n"
                             "#ifdef VERTEX\nin vec4 _glesVertex;\nout vec4 c;\n"
                             "void main() { gl_Position = _glesVertex; c = _glesVertex; }\n#endif\n"
                             "#ifdef FRAGMENT\nin vec4 c;\nout lowp vec4 _glesFragColor;\n"
                             "void main() { _glesFragColor = c; }\n#endif\n";
    struct Case
    {
        const char* source;
        int maxVaryingVectors; // 1 leaves no room for the two fog varyings
    };
    // Pairs both shader dialects with enough and with too few varyings. The fog patch differs by
    // dialect, and with a limit of 1 it must manage without its two extra varyings.
    const Case cases[] = {{kProgram, 16}, {kProgram, 1}, {version300, 16}, {version300, 1}};
    for (const Case& c : cases)
    {
        GpuProgramCreation creation;
        GlslGpuProgramGLES program(c.source, creation);
        ASSERT_TRUE(program.IsSupported());
        // Set after the base program is made, so the limit is in force when the fog variants are
        // built.
        gGraphicsCaps.maxVaryingVectors = c.maxVaryingVectors;
        for (int mode = 1; mode <= 3; ++mode)
        {
            GpuProgramParameters params;
            // Getting the mode back means that the patched text compiled and linked; a variant
            // that failed would give 0.
            EXPECT_EQ(CreateFogVariant(program, mode, params, nullptr), mode)
                << "mode " << mode << ", varyings " << c.maxVaryingVectors << "\n" << c.source;
        }
    }
}
