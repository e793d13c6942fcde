// The engine's own shaders (Resources/Shaders) on the real OpenGL ES devices: every source parses
// without errors or warnings for the device's renderer kind, and every program text meant for the
// device compiles and links on Mesa. Each shader carries texts for both devices. Diffuse, built
// whole (with VertexLit as its fallback), serves the shadow and deferred steps of the render loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/ShaderProgram.h"
#include "Runtime/Shaders/Quillan/ShaderState.h"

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

// The built-in sources by file name, built for one renderer kind as the shader asset builds them.
class BuiltinShaderLookup final : public Quillan::ShaderLookup
{
public:
    explicit BuiltinShaderLookup(int rendererKind) : m_RendererKind(rendererKind) {}

    std::unique_ptr<Quillan::ParsedShader> Build(const char* fileName, Quillan::ShaderErrors& errors)
    {
        for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        {
            if (std::string(source.fileName) != fileName)
                continue;
            std::unique_ptr<Quillan::ParserShader> tree;
            const std::string savedName = Quillan::GetCurrentShaderName();
            std::unique_ptr<Quillan::ParsedShader> shader =
                Quillan::ParseAndBuildShader(source.text, source.length, *this, false, tree, errors, m_RendererKind);
            Quillan::SetCurrentShaderName(savedName);
            if (shader != nullptr)
                shader->SelectSubShaders();
            return shader;
        }
        ADD_FAILURE() << "no built-in source " << fileName;
        return nullptr;
    }
    const Quillan::ParsedShader* FindShaderForParsing(const std::string& name) override
    {
        if (name != "VertexLit")
            return nullptr;
        Quillan::ShaderErrors errors;
        m_Built.push_back(Build("VertexLit.shader", errors));
        return m_Built.back().get();
    }

private:
    int m_RendererKind;
    std::vector<std::unique_ptr<Quillan::ParsedShader>> m_Built;
};

Quillan::KeywordMask Keywords(const std::vector<int>& indices)
{
    Quillan::KeywordMask mask = 0;
    for (int index : indices)
        mask |= Quillan::KeywordMask(1) << index;
    return mask;
}

// The vertex-slot variant that a pass of that light mode in the subshader picks for the keywords.
Quillan::SubProgram* Variant(const Quillan::SubShader& subShader, int lightMode, const std::vector<int>& keywords)
{
    const int index = subShader.FindPassWithLightMode(lightMode);
    if (index < 0)
        return nullptr;
    Quillan::Program* program = subShader.GetPass(index)->GetState().GetProgram(Quillan::kProgramSlotVertex);
    return program != nullptr ? program->GetMatchingSubProgram(Keywords(keywords)) : nullptr;
}

void CheckDiffuseServesShadowsAndTheDeferredPath(int rendererKind)
{
    struct RestoreBackEnd
    {
        const GfxBackEnd* saved = GetGfxBackEnd();
        ~RestoreBackEnd()
        {
            SetGfxBackEnd(saved);
            Quillan::CleanupQuillanRuntime();
        }
    } restore;
    RegisterGfxBackEndGLES();
    Quillan::InitializeQuillanRuntime();
    BuiltinShaderLookup lookup(rendererKind);
    Quillan::ShaderErrors errors;
    std::unique_ptr<Quillan::ParsedShader> diffuse = lookup.Build("Diffuse.shader", errors);
    for (const Quillan::ShaderError& error : errors.GetErrors())
        ADD_FAILURE() << "line " << error.line << ": " << error.message;
    ASSERT_NE(diffuse, nullptr);

    // Its own subshader serves the forward and the deferred path and casts the shadows (casters
    // are drawn with the active subshader); VertexLit's serves the vertex-lit path.
    ASSERT_EQ(diffuse->GetSubShaderCount(), 2);
    EXPECT_EQ(diffuse->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(diffuse->GetPathSubShader(Quillan::kRenderPathForward), 0);
    EXPECT_EQ(diffuse->GetPathSubShader(Quillan::kRenderPathDeferred), 0);
    EXPECT_EQ(diffuse->GetPathSubShader(Quillan::kRenderPathVertexLit), 1);
    const Quillan::SubShader& own = diffuse->GetSubShader(0);
    EXPECT_GE(own.m_ShadowCasterPass, 0);
    EXPECT_GE(own.FindPassWithLightMode(Quillan::kLightModePrePassBase), 0);
    EXPECT_TRUE(own.m_ForwardAddShadows) << "the additive pass receives shadows";
    EXPECT_GE(diffuse->GetSubShader(1).m_ShadowCasterPass, 0) << "VertexLit casts shadows too";

    // Each set of keywords the loops set picks a variant of its own. The build keeps no native
    // variant on a device without native shadow maps (Mesa's OpenGL ES 2.0 device), where the loops
    // never set SHADOWS_NATIVE; keywords that no variant has (SHADOWS_SOFT on OpenGL ES 2.0,
    // SHADOWS_SPLIT_SPHERES) change nothing.
    const bool native = gGraphicsCaps.shadowSamplers;
    const int depth = kKeywordShadowsDepth;
    const int screen = kKeywordShadowsScreen;
    using Cases = std::vector<std::pair<int, std::vector<std::vector<int>>>>;
    const Cases distinct = {
        {Quillan::kLightModeForwardBase,
         {{kKeywordShadowsOff},
          {depth},
          {depth, kKeywordShadowsNative},
          {screen},
          {screen, kKeywordShadowsNative},
          {kKeywordVertexLightOn, kKeywordShadowsOff},
          {kKeywordVertexLightOn, depth}}},
        {Quillan::kLightModeForwardAdd,
         {{kKeywordSpot, kKeywordShadowsOff},
          {kKeywordSpot, depth},
          {kKeywordPoint, kKeywordShadowsOff},
          {kKeywordPoint, kKeywordShadowsCube},
          {kKeywordDirectional, kKeywordShadowsOff},
          {kKeywordDirectional, screen, kKeywordShadowsNative}}},
        {Quillan::kLightModePrePassFinal, {{}, {kKeywordHDRLightPrepassOn}}},
        {Quillan::kLightModeShadowCaster, {{depth}, {kKeywordShadowsCube}}},
    };
    for (const auto& [lightMode, keywordSets] : distinct)
    {
        std::vector<Quillan::SubProgram*> seen;
        for (const auto& keywords : keywordSets)
        {
            if (!native && std::count(keywords.begin(), keywords.end(), kKeywordShadowsNative) != 0)
            {
                std::vector<int> plain = keywords;
                std::erase(plain, kKeywordShadowsNative);
                EXPECT_EQ(Variant(own, lightMode, keywords), Variant(own, lightMode, plain));
                continue;
            }
            Quillan::SubProgram* variant = Variant(own, lightMode, keywords);
            ASSERT_NE(variant, nullptr) << "light mode " << lightMode;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), variant), 0)
                << "light mode " << lightMode << ": keyword set " << seen.size() << " shares a variant";
            seen.push_back(variant);
        }
    }
    EXPECT_EQ(Variant(own, Quillan::kLightModeForwardBase, {depth, kKeywordShadowsSplitSpheres}),
              Variant(own, Quillan::kLightModeForwardBase, {depth}));
    const bool softVariants = rendererKind != kGfxRendererOpenGLES20;
    EXPECT_EQ(Variant(own, Quillan::kLightModeForwardAdd, {kKeywordSpot, depth, kKeywordShadowsSoft}) !=
                  Variant(own, Quillan::kLightModeForwardAdd, {kKeywordSpot, depth}),
              softVariants);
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

TEST_F(BuiltinShadersES3, DiffuseServesShadowsAndTheDeferredPath)
{
    CheckDiffuseServesShadowsAndTheDeferredPath(kGfxRendererOpenGLES30);
}

TEST_F(BuiltinShadersES2, DiffuseServesShadowsAndTheDeferredPath)
{
    CheckDiffuseServesShadowsAndTheDeferredPath(kGfxRendererOpenGLES20);
}
} // namespace
