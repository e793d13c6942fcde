#pragma once
// What the shader language's runtime asks of the shader asset, which lives above it; registered by
// the shader asset at start-up (unregistered: no error-shader pass, failures not recorded).

namespace Quillan
{
class Pass;

struct ShaderAssetCalls
{
    // The first pass of the active subshader of the error shader, or null (no error shader).
    const Pass* (*getErrorShaderPass)() = nullptr;
    // Records that the shader of this instance id drew with the error shader's programs; the
    // shader is switched to the error shader after the frame.
    void (*addFailedShader)(int shaderInstanceID) = nullptr;
};
void SetShaderAssetCalls(const ShaderAssetCalls* calls);
const ShaderAssetCalls* GetShaderAssetCalls();
} // namespace Quillan
