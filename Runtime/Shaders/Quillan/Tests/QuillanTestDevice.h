#pragma once
// QuillanTestDevice: the null device (no API calls) with a chosen renderer kind, recording what
// the shader-language runtime asks of the device when it builds programs and applies a pass:
// program creation, program binding (threadable with value buffers, or SetShadersMainThread),
// fog-variant preparation, fog, render-state objects, fixed-function lighting, material, colour
// and texture combiners.
//
// Programs it makes are stand-ins (QuillanTestGpuProgram) whose kind and support the text
// chooses, so tests need no GL compiler:
//   - a text beginning "!!GLES" makes a GLSL ES kind program (kind 6) with fog variants;
//     any other text a program of kind 1 without fog variants;
//   - a text containing "unsupported" makes a program that reports itself unsupported;
//   - a text containing "nullprogram" makes no program (null), as a device does for a text it
//     cannot run.
// A test may replace this with its own makeProgram hook (to fill the creation record's
// parameters, bindings or errors).
//
// ScopedQuillanTestDevice makes a device the process's device for a scope; ScopedGraphicsCaps
// saves the capability record and puts it back, so tests can change fields freely.

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A device program whose kind and support the test chooses.
class QuillanTestGpuProgram final : public GpuProgramGL
{
public:
    QuillanTestGpuProgram(std::string source, int kind, bool supported)
    {
        m_Source = std::move(source);
        m_Kind = kind;
        m_NotSupported = !supported;
    }
    void ApplyKindSpecific(int) override {}
};

class QuillanTestDevice : public GfxNullDevice
{
public:
    static constexpr int kOtherProgramKind = 1;

    explicit QuillanTestDevice(int renderer = kGfxRendererOpenGLES30, bool threadable = true)
    {
        m_Renderer = renderer;
        m_IsThreadable = threadable;
        m_RenderTargetsBottomUp = true;
    }

    // --- Programs ---
    // One SetShadersThreadable call: the programs, the parameter sets and a copy of each value
    // buffer (its parameter set's value size; empty for a null buffer), with the buffer's
    // address alignment.
    struct ShadersCall
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        std::vector<uint8_t> values[kShaderTypeCount];
        bool bufferGiven[kShaderTypeCount] = {};
        bool buffersAligned = true; // every non-null buffer 16-byte aligned
    };
    struct FogPrepareCall
    {
        ShaderSubProgram* vertex;
        int fogMode;
    };
    struct MainThreadShadersCall
    {
        ShaderSubProgram* programs[kShaderTypeCount] = {};
        const ShaderPropertySheet* sheet = nullptr;
    };

    // Replaces the default program making (see the header comment) when set.
    std::function<GpuProgram*(const std::string& source, GpuProgramCreation& creation)> makeProgram;
    std::vector<std::string> createdSources;
    std::vector<ShadersCall> shadersCalls;
    std::vector<MainThreadShadersCall> mainThreadShadersCalls;
    std::vector<FogPrepareCall> fogPrepareCalls;
    // When set (the default), CreateShaderProgramForFog makes the fog variant as a device does:
    // the fog mode's parameter set gets the parameters of set 0 and is finalized, so a second
    // apply asks no more; it answers the fog mode. When clear it answers 0 and changes nothing.
    bool fogPrepareFinalizes = true;
    std::vector<std::pair<int, int>> constantBufferInfos; // (name id, size)
    int destroyedSubPrograms = 0;

    GpuProgram* CreateGpuProgram(const std::string& source, GpuProgramCreation& creation) override
    {
        createdSources.push_back(source);
        if (makeProgram)
            return makeProgram(source, creation);
        if (source.find("nullprogram") != std::string::npos)
            return nullptr;
        const bool glsl = source.rfind("!!GLES", 0) == 0;
        if (glsl)
            creation.m_ProgramFlag = 1;
        return new QuillanTestGpuProgram(source, glsl ? kGpuProgramKindGLSLES : kOtherProgramKind,
                                         source.find("unsupported") == std::string::npos);
    }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramsBuffer[kShaderTypeCount]) override
    {
        ShadersCall call;
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            call.programs[i] = programs[i];
            call.params[i] = params[i];
            call.bufferGiven[i] = paramsBuffer[i] != nullptr;
            if (paramsBuffer[i] != nullptr)
            {
                if (reinterpret_cast<uintptr_t>(paramsBuffer[i]) % 16 != 0)
                    call.buffersAligned = false;
                const int size = params[i] != nullptr ? params[i]->GetValuesSize() : 0;
                call.values[i].assign(paramsBuffer[i], paramsBuffer[i] + size);
            }
        }
        shadersCalls.push_back(std::move(call));
    }
    void SetShadersMainThread(const GpuProgramSet& programs, const ShaderPropertySheet* sheet) override
    {
        MainThreadShadersCall call;
        for (int i = 0; i < kShaderTypeCount; ++i)
            call.programs[i] = programs.programs[i];
        call.sheet = sheet;
        mainThreadShadersCalls.push_back(call);
    }
    int CreateShaderProgramForFog(GpuProgramSet& programs, int fogMode) override
    {
        ShaderSubProgram* vertex = programs.programs[kShaderVertex];
        fogPrepareCalls.push_back({vertex, fogMode});
        if (vertex == nullptr || !fogPrepareFinalizes || fogMode <= 0 || fogMode >= kFogModeCount)
            return 0;
        GpuProgramParameters& params = vertex->GetParams(fogMode);
        const GpuProgramParameters* base = vertex->FindParams(0);
        if (base != nullptr && base != &params)
            params = *base;
        params.Finalize();
        return fogMode;
    }
    void SetConstantBufferInfo(int nameId, int size) override { constantBufferInfos.emplace_back(nameId, size); }
    void DestroySubProgram(ShaderSubProgram* subProgram) override
    {
        ++destroyedSubPrograms;
        GfxNullDevice::DestroySubProgram(subProgram);
    }

    // --- Fog ---
    std::vector<FogParams> enableFogCalls;
    int disableFogCount = 0;
    void EnableFog(const FogParams& fog) override
    {
        enableFogCalls.push_back(fog);
        GfxNullDevice::EnableFog(fog);
    }
    void DisableFog() override
    {
        ++disableFogCount;
        GfxNullDevice::DisableFog();
    }
    // Sets the current fog record's mode as the render state's fog step would.
    void SetCurrentFogMode(int mode) { m_FogParams.mode = mode; }

    // --- Render-state objects ---
    std::vector<BlendStateDesc> createdBlend;
    std::vector<DepthStateDesc> createdDepth;
    std::vector<RasterStateDesc> createdRaster;
    std::vector<StencilStateDesc> createdStencil;
    struct BlendSet
    {
        const DeviceBlendState* state;
        float alphaRef;
    };
    struct StencilSet
    {
        const DeviceStencilState* state;
        int stencilRef;
    };
    std::vector<BlendSet> blendSets;
    std::vector<const DeviceDepthState*> depthSets;
    std::vector<const DeviceRasterState*> rasterSets;
    std::vector<StencilSet> stencilSets;

    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override
    {
        createdBlend.push_back(state);
        return GfxNullDevice::CreateBlendState(state);
    }
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override
    {
        createdDepth.push_back(state);
        return GfxNullDevice::CreateDepthState(state);
    }
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override
    {
        createdStencil.push_back(state);
        return GfxNullDevice::CreateStencilState(state);
    }
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override
    {
        createdRaster.push_back(state);
        return GfxNullDevice::CreateRasterState(state);
    }
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override { blendSets.push_back({state, alphaRef}); }
    void SetDepthState(const DeviceDepthState* state) override { depthSets.push_back(state); }
    void SetRasterState(const DeviceRasterState* state) override { rasterSets.push_back(state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override { stencilSets.push_back({state, stencilRef}); }

    // --- Fixed-function lighting, material, colour ---
    struct FFLightingCall
    {
        bool on, separateSpecular;
        int colorMaterialMode;
    };
    struct MaterialCall
    {
        float ambient[4], diffuse[4], specular[4], emissive[4];
        float shininess;
    };
    struct ColorCall
    {
        float color[4];
    };
    std::vector<FFLightingCall> ffLightingCalls;
    std::vector<MaterialCall> materialCalls;
    std::vector<ColorCall> colorCalls;

    void SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode) override
    {
        ffLightingCalls.push_back({on, separateSpecular, colorMaterialMode});
    }
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override
    {
        MaterialCall call {};
        std::memcpy(call.ambient, ambient, sizeof(call.ambient));
        std::memcpy(call.diffuse, diffuse, sizeof(call.diffuse));
        std::memcpy(call.specular, specular, sizeof(call.specular));
        std::memcpy(call.emissive, emissive, sizeof(call.emissive));
        call.shininess = shininess;
        materialCalls.push_back(call);
    }
    void SetColor(const float color[4]) override
    {
        ColorCall call {};
        std::memcpy(call.color, color, sizeof(call.color));
        colorCalls.push_back(call);
    }

    // --- Texture combiners ---
    struct CreateCombinersCall
    {
        int count;
        const TextureCombinerStage* const* stages;
        const ShaderPropertySheet* sheet;
        bool usesVertexColorOrLighting, separateSpecular;
    };
    struct SetCombinersCall
    {
        TextureCombiners* combiners;
        const ShaderPropertySheet* sheet;
        // The colour combiner word of each stage, read through the record as a device reads it
        // when it sets the stages.
        std::vector<uint32_t> colorCombiners;
    };
    std::vector<CreateCombinersCall> createCombinersCalls;
    std::vector<SetCombinersCall> setCombinersCalls;
    // When set, CreateTextureCombiners answers null (a device that cannot run that many stages).
    bool refuseCombiners = false;

    TextureCombiners* CreateTextureCombiners(int count, const TextureCombinerStage* const* stages, const ShaderPropertySheet* sheet,
                                             bool usesVertexColorOrLighting, bool separateSpecular) override
    {
        createCombinersCalls.push_back({count, stages, sheet, usesVertexColorOrLighting, separateSpecular});
        if (refuseCombiners)
            return nullptr;
        return GfxNullDevice::CreateTextureCombiners(count, stages, sheet, usesVertexColorOrLighting, separateSpecular);
    }
    void SetTextureCombiners(TextureCombiners* combiners, const ShaderPropertySheet* sheet) override
    {
        SetCombinersCall call {combiners, sheet, {}};
        if (combiners != nullptr)
            for (int i = 0; i < combiners->count && i < static_cast<int>(combiners->stages.size()); ++i)
                call.colorCombiners.push_back(combiners->stages[static_cast<size_t>(i)]->colorCombiner);
        setCombinersCalls.push_back(std::move(call));
    }

    // Forgets every record (the device objects stay).
    void ClearRecords()
    {
        createdSources.clear();
        shadersCalls.clear();
        mainThreadShadersCalls.clear();
        fogPrepareCalls.clear();
        constantBufferInfos.clear();
        enableFogCalls.clear();
        disableFogCount = 0;
        createdBlend.clear();
        createdDepth.clear();
        createdRaster.clear();
        createdStencil.clear();
        blendSets.clear();
        depthSets.clear();
        rasterSets.clear();
        stencilSets.clear();
        ffLightingCalls.clear();
        materialCalls.clear();
        colorCalls.clear();
        createCombinersCalls.clear();
        setCombinersCalls.clear();
    }
};

// Makes the device the process's device for the scope, then puts back the one before.
class ScopedQuillanTestDevice
{
public:
    explicit ScopedQuillanTestDevice(GfxDevice& device) : m_Previous(IsGfxDevice() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
    }
    ~ScopedQuillanTestDevice() { SetGfxDevice(m_Previous); }
    ScopedQuillanTestDevice(const ScopedQuillanTestDevice&) = delete;
    ScopedQuillanTestDevice& operator=(const ScopedQuillanTestDevice&) = delete;

private:
    GfxDevice* m_Previous;
};

// Saves the process's capability record and restores it at the end of the scope.
class ScopedGraphicsCaps
{
public:
    ScopedGraphicsCaps() : m_Saved(GetGraphicsCaps()) {}
    ~ScopedGraphicsCaps() { GetGraphicsCaps() = m_Saved; }
    ScopedGraphicsCaps(const ScopedGraphicsCaps&) = delete;
    ScopedGraphicsCaps& operator=(const ScopedGraphicsCaps&) = delete;
    GraphicsCaps& operator*() { return GetGraphicsCaps(); }
    GraphicsCaps* operator->() { return &GetGraphicsCaps(); }

private:
    GraphicsCaps m_Saved;
};
