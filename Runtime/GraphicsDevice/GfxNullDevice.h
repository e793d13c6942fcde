#pragma once
// GfxNullDevice: a device without graphics (renderer type 4). It makes no API call; its state
// setters keep the values asked of them where a getter answers them (matrices, viewport, scissor,
// fog) and drop the rest. Every program text counts as supported on it.
//
// It stands in where code reaches for the device while none was created (a tool run without
// graphics, a shut-down ordering mistake): GetGfxDevice then reports the mistake once and answers
// the process's null device instead of crashing. Tests derive from it for a device without GL.

#include "Runtime/GraphicsDevice/GfxDevice.h"

class GfxNullDevice : public GfxThreadableDevice
{
public:
    GfxNullDevice();
    ~GfxNullDevice() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    void GetWorldViewMatrix(float outMatrix[16]) const override;
    const float* GetWorldMatrix() const override;
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override;
    const float* GetDeviceProjectionMatrix() const override;
    void SetNormalizationBackface(int normalizationMode, bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int outRect[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    void GetScissorRect(int outRect[4]) const override;
    TextureCombiners* CreateTextureCombiners(int count, const TextureCombinerStage* const* stages, const ShaderPropertySheet* sheet,
                                             bool usesVertexColorOrLighting, bool separateSpecular) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const ShaderPropertySheet* sheet) override;
    void SetTexture(int shaderType, int unit, int samplerUnit, TextureID texture, int dimension, float mipBias) override;
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int colorSpace) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void ReservedOperation1() override;
    bool IsShaderActive(int shaderType) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DisableLights(int startIndex) override;
    void SetLight(int index, const VertexLightDesc& light) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;
    void DeleteTexture(TextureID texture) override;
    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;
    void ReloadResources() override;

    void ThreadableReserved() override;
    bool IsThreadableDeviceReady() const override;
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureUnitBinding* bindings,
                                       const float* texEnvColors) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    int CreateShaderProgramForFog(GpuProgramSet& programs, int fogMode) override;
    bool ThreadableQuery() const override;

protected:
    float m_World[16];
    float m_Projection[16];
    int m_Viewport[4] = {};
    int m_Scissor[4] = {};
    bool m_ScissorEnabled = false;

private:
    struct StateStore;
    StateStore* m_States;
};

// The process's null device (made on first use, lives to the end).
GfxNullDevice& GetNullGfxDevice();
