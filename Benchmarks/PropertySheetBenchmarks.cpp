// Applying a pass with 16 properties 100,000 times: a GPU program's parameter list of 16
// parameters (six floats, six vectors, one matrix, three textures) has its value buffer filled
// (GpuProgramParameters::PrepareValues) through the shader language's property sheet, with a global
// sheet and the device's built-in values in play as in a real draw: eleven values and two textures
// from the material's sheet, two from the global sheet (a vector and a render target), one
// built-in vector and one built-in matrix. The peer answers the same 16 look-ups through a
// ShaderPropertySheet over Abseil's flat_hash_map in the same order (the sheet, the global sheet,
// the built-ins, the default). Both sheets hold the same values, including the _ST and _TexelSize
// companions a material's textures have, and both fill the same value buffer.
//
// The second pair applies a real built pass: a Quillan shader whose one pass's program declares
// the same 16 parameters, built for an OpenGL ES 3.0 device without GL (the null device with that
// renderer kind, its programs stand-ins), applied 100,000 times with the material's sheet made
// from the shader's defaults (Pass::ApplyPass: render state, the variant for the keyword set, the
// value buffer and the device call). Its peer fills the same parameter list through the hash-map
// sheet and makes the same device call, without the pass's state and variant work (a bound).
#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/ParserShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
constexpr int kApplyCount = 100000;

bool IsBuiltinID(int id)
{
    return id != -1 && (uint32_t(id) & FastPropertyName::kBuiltinMask) != 0;
}

// The peer: the same resolution over hash maps.
class HashMapSheet final : public ShaderPropertySheet
{
public:
    struct Texture
    {
        int32_t textureID = 0;
        int32_t dimension = 0;
        float mipBias = 0.0f;
        bool identity = true;
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };

    HashMapSheet(const HashMapSheet* global, const BuiltinParamValues* builtins) : m_Global(global), m_Builtins(builtins)
    {
    }

    absl::flat_hash_map<int, float> floats;
    absl::flat_hash_map<int, std::array<float, 4>> vectors;
    absl::flat_hash_map<int, std::vector<float>> arrays;
    absl::flat_hash_map<int, Texture> textures;
    absl::flat_hash_map<int, int32_t> buffers;

    const float* GetValueProp(int id, ShaderPropertySource* source) const override
    {
        if (id == -1)
            return Found(source, kPropertyFromDefault, kZero);
        if (IsBuiltinID(id))
            if (const float* value = m_Builtins->GetValueByPropertyId(id))
                return Found(source, kPropertyFromBuiltin, value);
        for (const HashMapSheet* sheet : {this, m_Global})
        {
            if (sheet == nullptr)
                continue;
            auto it = sheet->floats.find(id);
            if (it != sheet->floats.end())
                return Found(source, sheet == this ? kPropertyFromSheet : kPropertyFromGlobalSheet, &it->second);
        }
        return Found(source, kPropertyNotFound, kZero);
    }
    const float* GetVectorValueProp(int id, ShaderPropertySource* source) const override
    {
        if (id == -1)
            return Found(source, kPropertyFromDefault, kZero);
        if (IsBuiltinID(id))
            if (const float* value = m_Builtins->GetValueByPropertyId(id))
                return Found(source, kPropertyFromBuiltin, value);
        for (const HashMapSheet* sheet : {this, m_Global})
        {
            if (sheet == nullptr)
                continue;
            auto it = sheet->vectors.find(id);
            if (it != sheet->vectors.end())
                return Found(source, sheet == this ? kPropertyFromSheet : kPropertyFromGlobalSheet, it->second.data());
        }
        return Found(source, kPropertyNotFound, kZero);
    }
    const float* GetFloatArrayProp(int id, int wanted, int* count, ShaderPropertySource* source) const override
    {
        *count = wanted < 16 ? wanted : 16;
        if (id == -1)
            return Found(source, kPropertyFromDefault, kIdentity);
        if (IsBuiltinID(id))
            if (const float* value = m_Builtins->GetValueByPropertyId(id))
                return Found(source, kPropertyFromBuiltin, value);
        for (const HashMapSheet* sheet : {this, m_Global})
        {
            if (sheet == nullptr)
                continue;
            auto it = sheet->arrays.find(id);
            if (it != sheet->arrays.end() && (wanted > 16 || int(it->second.size()) >= wanted))
            {
                *count = int(it->second.size()) < wanted ? int(it->second.size()) : wanted;
                return Found(source, sheet == this ? kPropertyFromSheet : kPropertyFromGlobalSheet, it->second.data());
            }
        }
        return Found(source, kPropertyNotFound, kIdentity);
    }
    bool GetTexEnvProp(int id, int dimension, TextureUnitBinding& binding, ShaderPropertySource* source) const override
    {
        const Texture* found = nullptr;
        ShaderPropertySource from = kPropertyNotFound;
        for (const HashMapSheet* sheet : {this, m_Global})
        {
            if (sheet == nullptr)
                continue;
            auto it = sheet->textures.find(id);
            if (it != sheet->textures.end() && it->second.textureID != 0 &&
                (dimension == 5 || it->second.dimension == dimension))
            {
                found = &it->second;
                from = sheet == this ? kPropertyFromSheet : kPropertyFromGlobalSheet;
                break;
            }
        }
        static const Texture kDefault;
        const Texture& texture = found != nullptr ? *found : kDefault;
        binding = TextureUnitBinding();
        binding.texture = TextureID(texture.textureID);
        binding.secondWord = id;
        binding.mipBias = texture.mipBias;
        std::memcpy(binding.matrix, texture.matrix, sizeof(binding.matrix));
        binding.SetFlags(texture.dimension, 0, texture.identity);
        if (source != nullptr)
            *source = from;
        return found != nullptr;
    }
    const int32_t* GetBufferProp(int id, ShaderPropertySource* source) const override
    {
        for (const HashMapSheet* sheet : {this, m_Global})
        {
            if (sheet == nullptr)
                continue;
            auto it = sheet->buffers.find(id);
            if (it != sheet->buffers.end() && it->second != 0)
                return Found(source, sheet == this ? kPropertyFromSheet : kPropertyFromGlobalSheet, &it->second);
        }
        static const int32_t kNoBuffer = 0;
        return Found(source, kPropertyNotFound, &kNoBuffer);
    }

private:
    template <class T>
    static const T* Found(ShaderPropertySource* source, ShaderPropertySource from, const T* value)
    {
        if (source != nullptr)
            *source = from;
        return value;
    }
    static constexpr float kZero[4] = {0, 0, 0, 0};
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    const HashMapSheet* m_Global;
    const BuiltinParamValues* m_Builtins;
};

// A stand-in program: what the device makes of a program text without a GL compiler.
class BenchGpuProgram final : public GpuProgramGL
{
public:
    BenchGpuProgram()
    {
        m_Kind = 1;
        m_NotSupported = false;
    }
    void ApplyKindSpecific(int) override {}
};

// The null device as an OpenGL ES 3.0 device takes programs and their value buffers; it makes
// stand-in programs and keeps nothing of what it is given.
class BenchDevice final : public GfxNullDevice
{
public:
    BenchDevice()
    {
        m_Renderer = kGfxRendererOpenGLES30;
        m_IsThreadable = true;
    }
    GpuProgram* CreateGpuProgram(const std::string&, GpuProgramCreation&) override { return new BenchGpuProgram(); }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramsBuffer[kShaderTypeCount]) override
    {
        lastVertexParams = params[kShaderVertex];
        benchmark::DoNotOptimize(programs);
        benchmark::DoNotOptimize(params);
        benchmark::DoNotOptimize(paramsBuffer);
    }
    const GpuProgramParameters* lastVertexParams = nullptr;
};

class NoShaderLookup final : public Quillan::ShaderLookup
{
public:
    const Quillan::ParsedShader* FindShaderForParsing(const std::string&) override { return nullptr; }
};

// The shader of the pass row: sixteen properties and one pass whose vertex program declares them.
const char* const kPassShader = R"(Shader "Bench/Sixteen" {
Properties {
    _Glossiness ("g", Float) = 0.5
    _Metallic ("m", Range(0, 1)) = 0
    _Cutoff ("c", Range(0, 1)) = 0.5
    _Parallax ("p", Float) = 0.02
    _BumpScale ("b", Float) = 1
    _Shininess ("s", Float) = 0.7
    _Color ("c", Color) = (1, 1, 1, 1)
    _SpecColor ("s", Color) = (0.5, 0.5, 0.5, 1)
    _EmissionColor ("e", Color) = (0, 0, 0, 1)
    _MainTex ("t", 2D) = "white" { }
    _BumpMap ("n", 2D) = "bump" { }
}
SubShader {
    Pass {
        Program "vp" { SubProgram "gles " {
            Float 0 [_Glossiness]
            Float 1 [_Metallic]
            Float 2 [_Cutoff]
            Float 3 [_Parallax]
            Float 4 [_BumpScale]
            Float 5 [_Shininess]
            Vector 6 [_Color]
            Vector 7 [_SpecColor]
            Vector 8 [_EmissionColor]
            Vector 9 [_MainTex_ST]
            Vector 10 [_Wind]
            Vector 11 [_Time]
            Matrix 12 [orvel_MatrixV]
            SetTexture 0 [_MainTex] 2D
            SetTexture 1 [_BumpMap] 2D
            SetTexture 2 [_CameraDepthTexture] 2D
            "vertex program"
        } }
    }
}
})";

// The device, the runtime, the parameter list and both pairs of sheets.
struct SheetBench
{
    BenchDevice device;
    GfxDevice* previousDevice = nullptr;
    bool startedRuntime = false;
    GpuProgramParameters params;
    Quillan::PropertySheet* ours = nullptr;
    HashMapSheet* peerGlobal = nullptr;
    HashMapSheet* peer = nullptr;
    std::vector<uint8_t> buffer;

    // The material's sheet is given (a shader's copy of its defaults) or a new empty one.
    explicit SheetBench(Quillan::PropertySheet* materialSheet = nullptr)
    {
        previousDevice = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
        startedRuntime = !Quillan::IsQuillanRuntimeInitialized();
        Quillan::InitializeQuillanRuntime();
        BuiltinParamValues& builtins = device.GetBuiltinParamValues();
        builtins.SetVectorParam(kShaderVecTime, 1.0f, 2.0f, 3.0f, 4.0f);

        const char* floatNames[] = {"_Glossiness", "_Metallic", "_Cutoff", "_Parallax", "_BumpScale", "_Shininess"};
        const char* vectorNames[] = {"_Color", "_SpecColor", "_EmissionColor", "_MainTex_ST", "_Wind", "_Time"};
        const char* textureNames[] = {"_MainTex", "_BumpMap", "_CameraDepthTexture"};
        int location = 0;
        for (const char* name : floatNames)
            params.AddVectorParam(location++, kShaderParamFloat, 1, name, -1, nullptr);
        for (const char* name : vectorNames)
            params.AddVectorParam(location++, kShaderParamFloat, 4, name, -1, nullptr);
        params.AddMatrixParam(location++, "orvel_MatrixV", 4, 4, -1, nullptr);
        int unit = 0;
        for (const char* name : textureNames)
            params.AddTextureParam(unit, unit, name, 2, nullptr), ++unit;
        params.Finalize();
        buffer.resize(size_t(params.GetValuesSize()) + 64);

        ours = materialSheet != nullptr ? materialSheet : new Quillan::PropertySheet();
        Quillan::PropertySheet& global = *Quillan::PropertySheet::GetGlobal();
        peerGlobal = new HashMapSheet(nullptr, &builtins);
        peer = new HashMapSheet(peerGlobal, &builtins);

        // A material's sheet: its declared values, its textures (bound by id here, with their
        // companions) and the values of the shader's other passes.
        float f = 0.5f;
        for (const char* name : floatNames)
            SetFloat(name, f += 0.125f);
        for (int i = 0; i < 5; ++i)
            SetFloat(("_Other" + std::to_string(i)).c_str(), float(i));
        for (const char* name : {"_Color", "_SpecColor", "_EmissionColor"})
            SetVector(name, 0.25f);
        for (int i = 0; i < 4; ++i)
            SetVector(("_OtherColor" + std::to_string(i)).c_str(), 0.75f);
        int textureID = 10;
        for (const char* name : {"_MainTex", "_BumpMap", "_DetailAlbedoMap", "_OcclusionMap"})
        {
            const int id = FastPropertyName(name).index;
            ours->SetTextureWithID(id, textureID, 256, 256, 1.0f / 256, 1.0f / 256, 1.0f, 1.0f);
            peer->textures[id] = HashMapSheet::Texture{textureID, 2, 0.0f, true};
            for (const char* suffix : {"_ST", "_TexelSize"})
            {
                const int companion = FastPropertyName((std::string(name) + suffix).c_str()).index;
                const float* value = ours->GetVectors().at(companion).v;
                peer->vectors[companion] = {value[0], value[1], value[2], value[3]};
            }
            ++textureID;
        }

        // The global sheet: values set globally and the render targets of the render loops.
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "_Global" + std::to_string(i);
            const int id = FastPropertyName(name.c_str()).index;
            global.SetVectorValues(id, float(i), 0, 0, 1);
            peerGlobal->vectors[id] = {float(i), 0, 0, 1};
        }
        const int wind = FastPropertyName("_Wind").index;
        global.SetVectorValues(wind, 1, 0, 0, 0.5f);
        peerGlobal->vectors[wind] = {1, 0, 0, 0.5f};
        for (const char* name : {"_CameraDepthTexture", "_GrabTexture", "_ShadowMapTexture"})
        {
            const int id = FastPropertyName(name).index;
            global.SetTextureWithID(id, textureID, 512, 512, 1.0f / 512, 1.0f / 512, 1.0f, 1.0f);
            peerGlobal->textures[id] = HashMapSheet::Texture{textureID, 2, 0.0f, true};
            ++textureID;
        }
    }
    ~SheetBench()
    {
        ours->Release();
        delete peer;
        delete peerGlobal;
        if (startedRuntime)
            Quillan::CleanupQuillanRuntime();
        SetGfxDevice(previousDevice);
    }
    void SetFloat(const char* name, float value)
    {
        const int id = FastPropertyName(name).index;
        ours->SetFloat(id, value);
        peer->floats[id] = value;
    }
    void SetVector(const char* name, float value)
    {
        const int id = FastPropertyName(name).index;
        ours->SetVectorValues(id, value, value, value, 1.0f);
        peer->vectors[id] = {value, value, value, 1.0f};
    }
    // Both sheets must fill the same bytes, or the rows measure different work.
    bool SameValues()
    {
        std::vector<uint8_t> theirs(buffer.size());
        std::fill(buffer.begin(), buffer.end(), uint8_t(0));
        const uint8_t* oursEnd = params.PrepareValues(ours, buffer.data(), buffer.data(), nullptr, nullptr);
        const uint8_t* theirsEnd = params.PrepareValues(peer, theirs.data(), theirs.data(), nullptr, nullptr);
        return oursEnd - buffer.data() == theirsEnd - theirs.data() &&
               std::memcmp(buffer.data(), theirs.data(), size_t(oursEnd - buffer.data())) == 0;
    }
    void Run(benchmark::State& state, const ShaderPropertySheet& sheet)
    {
        if (!SameValues())
        {
            state.SkipWithError("the two sheets fill different value buffers");
            return;
        }
        for (auto _ : state)
        {
            for (int i = 0; i < kApplyCount; ++i)
            {
                uint8_t* end = params.PrepareValues(&sheet, buffer.data(), buffer.data(), nullptr, nullptr);
                benchmark::DoNotOptimize(end);
            }
            benchmark::ClobberMemory();
        }
        state.counters["applies_per_second"] =
            benchmark::Counter(double(kApplyCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    }
};

// Applies the pass of kPassShader (ours) or hands the same parameter list's values to the device
// (the peer).
void RunPassRow(benchmark::State& state, bool peer)
{
    // The device and the runtime first: the build makes its programs on the process's device.
    BenchDevice buildDevice;
    // The capabilities of an OpenGL ES 3.0 device for the build, put back at the end.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().shaderLevel = 30;
    GetGraphicsCaps().maxTextureImageUnits = 16;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&buildDevice);
    const bool startedRuntime = !Quillan::IsQuillanRuntimeInitialized();
    Quillan::InitializeQuillanRuntime();
    NoShaderLookup lookup;
    std::unique_ptr<Quillan::ParserShader> tree;
    Quillan::ShaderErrors errors;
    std::unique_ptr<Quillan::ParsedShader> shader =
        Quillan::ParseAndBuildShader(kPassShader, std::strlen(kPassShader), lookup, false, tree, errors, kGfxRendererOpenGLES30);
    if (shader == nullptr || shader->GetSubShaderCount() == 0 || errors.HasErrors())
    {
        std::string message = "the benchmark shader does not build:";
        for (const Quillan::ShaderError& error : errors.GetErrors())
            message += " [" + std::to_string(error.line) + "] " + error.message;
        state.SkipWithError(message.c_str());
    }
    else
    {
        shader->SelectSubShaders();
        Quillan::Pass& pass = *shader->GetSubShader(0).GetPass(0);
        {
            SheetBench bench(shader->CreatePropertySheet());
            if (peer)
            {
                const GpuProgramParameters* params[kShaderTypeCount] = {&bench.params};
                GpuProgram* programs[kShaderTypeCount] = {};
                for (auto _ : state)
                {
                    for (int i = 0; i < kApplyCount; ++i)
                    {
                        const uint8_t* buffers[kShaderTypeCount] = {bench.buffer.data()};
                        bench.params.PrepareValues(bench.peer, bench.buffer.data(), bench.buffer.data(), nullptr, nullptr);
                        bench.device.SetShadersThreadable(programs, params, buffers);
                    }
                    benchmark::ClobberMemory();
                }
            }
            else if (pass.ApplyPass(0, bench.ours, 0) == nullptr || bench.device.lastVertexParams == nullptr ||
                     bench.device.lastVertexParams->GetValueParams().size() != bench.params.GetValueParams().size() ||
                     bench.device.lastVertexParams->GetTextureParams().size() != bench.params.GetTextureParams().size())
            {
                state.SkipWithError("the pass does not hand the device the 16 parameters");
            }
            else
            {
                for (auto _ : state)
                {
                    for (int i = 0; i < kApplyCount; ++i)
                        benchmark::DoNotOptimize(pass.ApplyPass(0, bench.ours, 0));
                    benchmark::ClobberMemory();
                }
            }
            state.counters["applies_per_second"] =
                benchmark::Counter(double(kApplyCount) * double(state.iterations()), benchmark::Counter::kIsRate);
        }
    }
    shader.reset();
    tree.reset();
    if (startedRuntime)
        Quillan::CleanupQuillanRuntime();
    SetGfxDevice(previous);
    GetGraphicsCaps() = savedCaps;
}

void BM_PropertySheet_ApplyPass16(benchmark::State& state)
{
    RunPassRow(state, false);
}
BENCHMARK(BM_PropertySheet_ApplyPass16)->Unit(benchmark::kMillisecond);

void BM_PropertySheet_ApplyPass16_AbslFlatHashMapPeer(benchmark::State& state)
{
    RunPassRow(state, true);
}
BENCHMARK(BM_PropertySheet_ApplyPass16_AbslFlatHashMapPeer)->Unit(benchmark::kMillisecond);

void BM_PropertySheet_PrepareValues16(benchmark::State& state)
{
    SheetBench bench;
    bench.Run(state, *bench.ours);
}
BENCHMARK(BM_PropertySheet_PrepareValues16)->Unit(benchmark::kMillisecond);

void BM_PropertySheet_PrepareValues16_AbslFlatHashMapPeer(benchmark::State& state)
{
    SheetBench bench;
    bench.Run(state, *bench.peer);
}
BENCHMARK(BM_PropertySheet_PrepareValues16_AbslFlatHashMapPeer)->Unit(benchmark::kMillisecond);
} // namespace
