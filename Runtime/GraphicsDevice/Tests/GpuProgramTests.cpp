// Program kinds by their text, and what creation does with texts it cannot make.
#include "Runtime/GraphicsDevice/GpuProgram.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"

#include <string>

// Each row pairs one text with one renderer, and the same text can change its answer with the
// renderer: the GLES3 text passes on ES 3 only, the GLES text on both ES 2 kinds but not on ES 3.
// A text with no known prefix, even an empty one, counts as supported, so a true answer does not
// mean that a program can be made from it.
TEST(GpuProgram, SupportByPrefixAndRenderer)
{
    const int es2 = kGfxRendererOpenGLES20, es2Desktop = kGfxRendererOpenGLES20Desktop, es3 = kGfxRendererOpenGLES30;
    const struct
    {
        const char* text;
        int renderer;
        bool supported;
    } cases[] = {
        {"!!GLES3 #version 300 es", es3, true},   {"!!GLES3 #version 300 es", es2, false},
        {"!!GLES3 #version 300 es", es2Desktop, false}, {"!!GLES #ifdef VERTEX", es2, true},
        {"!!GLES #ifdef VERTEX", es2Desktop, true}, {"!!GLES #ifdef VERTEX", es3, false},
        {"!!ARBvp1.0 MOV", es3, false},           {"3.0-!!ARBfp1.0", es2, false},
        {"!!GLSL", es2, false},                   {"vs_2_0 dcl", es3, false},
        {"sce_gs", es2, false},                   {"agal_ps", es3, false},
        {"some text", es3, true},                 {"", es2, true},
        {"!!ARBvp1.0", kGfxRendererNull, true},   {"vs_5_0", kGfxRendererNull, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProgramSourceSupported(c.text, c.renderer), c.supported) << c.text << " on " << c.renderer;
}

// A null result comes in two forms. Empty or unrecognized texts leave one error in the record,
// while recognized kinds that cannot be made on this renderer leave none, so an empty error list
// must not be read as success.
TEST(GpuProgram, TextsThatMakeNoProgramSayWhy)
{
    // Declared ahead of the loop because the check after it looks for a report made while the
    // cases ran.
    CapturedReports reports;
    const struct
    {
        std::string text;
        const char* error; // null: no error recorded
    } cases[] = {
        {"abc", "Unrecognized program string: abc ..."},
        {"0123456789abcdefghijklmno", "Unrecognized program string: 0123456789 ..."},
        {"", "Empty program string"},
        {"!!error", nullptr},
        {"!!ARBfp1.0 TEX", nullptr},
        {"ps_3_0", nullptr},
        {"!!GLES #ifdef VERTEX", nullptr}, // a GLES 2 text on the ES 3 renderer
        {"%s%n", "Unrecognized program string: %s%n ..."}, // taken as text, never as a format
    };
    for (const auto& c : cases)
    {
        // A new record for each text keeps the size check below from counting errors of earlier
        // rows.
        GpuProgramCreation creation;
        EXPECT_EQ(CreateGpuProgramFromSource(c.text, creation, kGfxRendererOpenGLES30), nullptr) << c.text;
        if (c.error == nullptr)
        {
            EXPECT_TRUE(creation.GetErrors().empty()) << c.text;
            continue;
        }
        // This has to be an ASSERT, since the next lines index the first error.
        ASSERT_EQ(creation.GetErrors().size(), 1u) << c.text;
        // The message quotes at most ten characters: the 25-character text is cut to 0123456789,
        // while abc and %s%n appear whole.
        EXPECT_EQ(creation.GetErrors()[0].message, c.error);
        EXPECT_EQ(creation.GetErrors()[0].line, -1);
        EXPECT_FALSE(creation.GetErrors()[0].warning);
    }
    EXPECT_TRUE(reports.Contains("Shader had programs with errors, disabling subshader\n"));

    // Both refusals below share this record, so the final emptiness check covers the two of them.
    GpuProgramCreation creation;
    EXPECT_EQ(CreateGpuProgramFromSource("!!GLES3 void main(){}", creation, kGfxRendererOpenGLES20), nullptr);
    EXPECT_FALSE(IsProgramSourceSupported("!!ATIfs1.0 x", kGfxRendererOpenGLES20));
    EXPECT_EQ(CreateGpuProgramFromSource("!!ATIfs1.0 x", creation, kGfxRendererOpenGLES20), nullptr);
    EXPECT_TRUE(reports.Contains("@TODO: found ATIfs1.0 shader; those are not supported anymore\n"));
    EXPECT_TRUE(creation.GetErrors().empty());
}

// The calls without a renderer argument must take it from the current device, so the answers here
// match the ES 2 rows of the first test.
TEST(GpuProgram, DeviceCreationUsesItsRendererType)
{
    GfxTestDevice es2(kGfxRendererOpenGLES20);
    // Declared after the device, so it is destroyed first and the device outlives its time as the
    // current one.
    ScopedGfxDevice scoped(es2);
    EXPECT_FALSE(IsProgramSourceSupported("!!GLES3 x"));
    EXPECT_TRUE(IsProgramSourceSupported("!!GLES x"));
    GpuProgramCreation creation;
    EXPECT_EQ(es2.CreateGpuProgram("!!GLES3 x", creation), nullptr);
    EXPECT_TRUE(creation.GetErrors().empty());
}

TEST(GpuProgram, CreationRecordMakesItsPartsOnDemand)
{
    GpuProgramCreation creation;
    EXPECT_FALSE(creation.HasParams());
    EXPECT_FALSE(creation.HasChannels());
    // The results are ignored because the calls matter for their side effect: asking for a part
    // creates it.
    creation.GetParams();
    creation.GetChannels();
    GpuProgramParameters* params = creation.ReleaseParams();
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(creation.HasParams());
    EXPECT_TRUE(creation.HasChannels()); // freed with the record

    ShaderSubProgram subProgram(nullptr, params, nullptr);
    EXPECT_EQ(&subProgram.GetParams(0), params);
    EXPECT_EQ(&subProgram.GetParams(-1), params); // fog mode "unknown" counts as no fog
    // This lookup must come before GetParams(2): FindParams only looks, while GetParams adds the
    // missing set, which the last line then finds.
    EXPECT_EQ(subProgram.FindParams(2), nullptr);
    GpuProgramParameters& fog = subProgram.GetParams(2);
    EXPECT_NE(&fog, params);
    EXPECT_EQ(subProgram.FindParams(2), &fog);
}
