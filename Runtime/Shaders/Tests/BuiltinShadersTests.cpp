// The engine's own shaders (Resources/Shaders) on the real OpenGL ES devices: every source parses
// without errors or warnings for the device's renderer kind, and every program text meant for the
// device compiles and links on Mesa. Each shader carries texts for both devices.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

template <int Version>
void CheckEveryBuiltinShaderCompiles(int rendererKind, const char* prefix, const char* otherPrefix)
{
    ASSERT_FALSE(Quillan::GetBuiltinShaderSources().empty());
    // The back end that makes GLSL ES programs, registered for this check only.
    struct RestoreBackEnd
    {
        const GfxBackEnd* saved = GetGfxBackEnd();
        ~RestoreBackEnd() { SetGfxBackEnd(saved); }
    } restore;
    RegisterGfxBackEndGLES();
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
    {
        SCOPED_TRACE(source.fileName);
        Quillan::ShaderErrors errors;
        std::unique_ptr<Quillan::ParserShader> tree = Quillan::ParseShader(source.text, source.length, rendererKind, errors);
        ASSERT_NE(tree, nullptr);
        for (const Quillan::ShaderError& error : errors.GetErrors())
            ADD_FAILURE() << "line " << error.line << ": " << error.message;
        int compiled = 0;
        for (const auto& subShader : tree->subShaders)
        {
            for (const auto& basePass : subShader->passes)
            {
                if (basePass->kind != Quillan::ParserBasePass::kNormal)
                    continue;
                const auto& pass = static_cast<const Quillan::ParserPass&>(*basePass);
                for (const auto& program : pass.programs)
                {
                    if (program == nullptr)
                        continue;
                    for (const auto& subProgram : program->subPrograms)
                    {
                        const std::string& text = subProgram->programText;
                        // The other device's texts are not this device's to run.
                        if (StartsWith(text, otherPrefix) || !StartsWith(text, prefix))
                            continue;
                        GpuProgramCreation creation;
                        std::unique_ptr<GpuProgram> gpuProgram(CreateGpuProgramFromSource(text, creation));
                        for (const ShaderError& error : creation.GetErrors())
                            ADD_FAILURE() << "line " << error.line << ": " << error.message;
                        ASSERT_NE(gpuProgram, nullptr);
                        EXPECT_TRUE(gpuProgram->IsSupported());
                        ++compiled;
                    }
                }
            }
        }
        EXPECT_GT(compiled, 0) << "every built-in shader has programs for this device";
    }
}

using BuiltinShadersES3 = GLESDeviceTest<3>;
using BuiltinShadersES2 = GLESDeviceTest<2>;

TEST_F(BuiltinShadersES3, EveryProgramCompilesOnTheDevice)
{
    CheckEveryBuiltinShaderCompiles<3>(kGfxRendererOpenGLES30, "!!GLES3", "!!GLES3-none");
}

TEST_F(BuiltinShadersES2, EveryProgramCompilesOnTheDevice)
{
    // Renderer kind 8 reads only the "gles " sub-programs, so no ES 3.0 text reaches it.
    CheckEveryBuiltinShaderCompiles<2>(kGfxRendererOpenGLES20, "!!GLES", "!!GLES3");
}
} // namespace
