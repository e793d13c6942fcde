#pragma once
// What the build and pass tests share: a shader look-up over a map of built shaders and of texts
// it builds on demand (as the shader asset does, keeping the current shader name around a nested
// build), and a fixture that owns the runtime, a recording device and the capability record for
// one test and builds shaders from text.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"

namespace QuillanBuildTests
{
class TestShaderLookup final : public Quillan::ShaderLookup
{
public:
    // Shaders found by name; texts of sources are built on first ask (and kept when they build).
    std::map<std::string, std::unique_ptr<Quillan::ParsedShader>> built;
    std::map<std::string, std::string> sources;
    std::vector<std::string> asked;
    int dependencyClears = 0;

    const Quillan::ParsedShader* FindShaderForParsing(const std::string& name) override
    {
        asked.push_back(name);
        const auto found = built.find(name);
        if (found != built.end())
            return found->second.get();
        const auto source = sources.find(name);
        if (source == sources.end())
            return nullptr;
        const std::string savedName = Quillan::GetCurrentShaderName();
        std::unique_ptr<Quillan::ParserShader> tree;
        Quillan::ShaderErrors errors;
        std::unique_ptr<Quillan::ParsedShader> shader = Quillan::ParseAndBuildShader(
            source->second.data(), source->second.size(), *this, false, tree, errors, kGfxRendererOpenGLES30);
        Quillan::SetCurrentShaderName(savedName);
        if (shader == nullptr)
            return nullptr;
        shader->SelectSubShaders();
        const Quillan::ParsedShader* result = shader.get();
        built[name] = std::move(shader);
        return result;
    }
    void ClearDependencies() override { ++dependencyClears; }
};

// The recording device with the render-target orientation open to tests.
class BuildTestDevice final : public QuillanTestDevice
{
public:
    void SetRenderTargetsBottomUp(bool bottomUp) { m_RenderTargetsBottomUp = bottomUp; }
};

class ShaderBuildTest : public ::testing::Test
{
protected:
    void SetUp() override { Quillan::InitializeQuillanRuntime(); }
    void TearDown() override
    {
        lookup.built.clear();
        Quillan::ResetGrabTextures();
        Quillan::SetGrabPassCalls(nullptr);
        Quillan::CleanupQuillanRuntime();
    }

    // Parses and builds the text; the parse tree stays in tree and the reports in errors.
    std::unique_ptr<Quillan::ParsedShader> Build(const std::string& text)
    {
        return Quillan::ParseAndBuildShader(text.data(), text.size(), lookup, false, tree, errors,
                                            kGfxRendererOpenGLES30);
    }
    // Builds, then selects the subshaders as the shader asset does after each parse.
    std::unique_ptr<Quillan::ParsedShader> BuildAndSelect(const std::string& text)
    {
        std::unique_ptr<Quillan::ParsedShader> shader = Build(text);
        if (shader != nullptr)
            shader->SelectSubShaders();
        return shader;
    }
    bool HasReport(const std::string& message, int line, bool warning) const
    {
        return errors.GetErrors().count(Quillan::ShaderError{message, line, warning}) != 0;
    }

    BuildTestDevice device;
    ScopedQuillanTestDevice scopedDevice{device};
    ScopedGraphicsCaps caps;
    TestShaderLookup lookup;
    std::unique_ptr<Quillan::ParserShader> tree;
    Quillan::ShaderErrors errors;
};
} // namespace QuillanBuildTests
