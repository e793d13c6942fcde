// GLSL ES program creation: a program compiled and linked from its source text (what a first run
// does), against the same program served from the program-binary cache (what later runs do), in
// the same run on the real Mesa driver, headless.
//
// The first-run case gives each iteration a text of its own (a counter in a comment), so neither
// our cache nor the driver's own shader cache has seen it. The third case compiles one text over
// and over, which Mesa's in-process shader cache serves: it shows what the driver already saves
// without us. Each case creates the whole program object: split, compile or load, reflection of
// the uniforms into parameters, uniform cache.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Benchmarks/KeptGLBench.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

namespace
{
// A lit, textured program of the size a scene's shaders have.
const char* kProgramSource =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\nattribute vec4 _glesMultiTexCoord0;\n"
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nuniform vec4 _MainTex_ST;\nuniform vec4 orvel_SHAr;\nuniform vec4 orvel_SHAg;\n"
    "uniform vec4 orvel_SHAb;\nvarying vec2 uv;\nvarying vec3 light;\n"
    "void main()\n{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "    vec3 n = normalize(mat3(_Object2World) * _glesNormal);\n"
    "    vec4 n4 = vec4(n, 1.0);\n"
    "    vec3 sh = vec3(dot(orvel_SHAr, n4), dot(orvel_SHAg, n4), dot(orvel_SHAb, n4));\n"
    "    light = sh + _LightColor0.rgb * max(0.0, dot(n, _WorldSpaceLightPos0.xyz));\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\nuniform sampler2D _DetailTex;\nuniform lowp vec4 _Color;\nuniform float _Detail;\n"
    "varying vec2 uv;\nvarying vec3 light;\n"
    "void main()\n{\n"
    "    lowp vec4 c = texture2D(_MainTex, uv) * _Color;\n"
    "    c.rgb = mix(c.rgb, c.rgb * texture2D(_DetailTex, uv * 4.0).rgb * 2.0, _Detail);\n"
    "    gl_FragColor = vec4(c.rgb * light, c.a);\n"
    "}\n"
    "#endif\n";

// The benchmark's own temporary folder: the program-binary cache and the driver's shader cache
// (which would otherwise fill the user's with thousands of one-off programs) go there. Removed at
// exit.
std::string& BenchFolder()
{
    static std::string folder;
    return folder;
}

void RemoveBenchFolder()
{
    if (!BenchFolder().empty())
        DeleteFileOrDirectory(BenchFolder());
}

struct ProgramBench
{
    DisplaySurface surface;

    bool Create()
    {
        const std::string pattern = MakeTemporaryFolder("orvel-programs");
        if (pattern.empty())
            return false;
        BenchFolder() = pattern;
        std::atexit(&RemoveBenchFolder);
        // Read by the driver when its display starts (not when another part of this run started
        // it first); a folder the user chose is kept.
        setenv("MESA_SHADER_CACHE_DIR", (pattern + "/driver").c_str(), 0);

        DisplaySurface::Options options;
        options.width = options.height = 64;
        if (!surface.Create(options))
        {
            ORVEL_ERROR("%s", surface.GetError().c_str());
            return false;
        }
        // The limits the programs are checked against, as the ES 3.0 device sets them.
        GraphicsCaps& caps = gGraphicsCaps;
        GLint value = 0;
        g_GL.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
        caps.maxVertexAttributes = std::min(value, 11);
        g_GL.GetIntegerv(GL_MAX_VARYING_VECTORS, &caps.maxVaryingVectors);
        g_GL.GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &caps.maxVertexTextureUnits);
        g_GL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
        caps.maxTextureUnits = std::clamp(value, 1, 16);
        caps.glsl300Shaders = true;
        caps.highpFragmentDefault = true;
        LoadGLES3EntryPoints();
        return true;
    }

    // Turns the binary cache on in an empty folder, or off.
    bool UseCache(bool on)
    {
        ShutdownProgramBinaryCache();
        const std::string folder = BenchFolder() + "/OrvelShaderCache";
        DeleteFileOrDirectory(folder);
        SetProgramBinaryCacheFolderOverride(on ? folder : std::string());
        return !on || InitProgramBinaryCache();
    }
};

// Creates one program of source and checks it worked; counts programs linked from a binary.
bool CreateProgram(const std::string& source, int64_t& fromBinary)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES program(source, creation);
    if (!program.IsSupported())
        return false;
    GLint attached = -1;
    g_GL.GetProgramiv(program.GetGLProgram(0), GL_ATTACHED_SHADERS, &attached);
    fromBinary += attached == 0 ? 1 : 0;
    return true;
}

void RunCreation(benchmark::State& state, bool cache, bool uniqueTexts)
{
    ProgramBench* bench = GetKeptGLBench<ProgramBench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    if (!bench->UseCache(cache))
    {
        state.SkipWithError("the program-binary cache cannot be used");
        return;
    }
    static int64_t s_TextCounter = 0;
    int64_t fromBinary = 0;
    if (cache)
        CreateProgram(kProgramSource, fromBinary); // stored once, as by a first run
    fromBinary = 0;
    for (auto _ : state)
    {
        const std::string source =
            uniqueTexts ? "// program " + std::to_string(++s_TextCounter) + "\n" + kProgramSource : std::string(kProgramSource);
        if (!CreateProgram(source, fromBinary))
        {
            state.SkipWithError("the program did not compile");
            break;
        }
    }
    state.counters["from_binary"] = benchmark::Counter(double(fromBinary), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
    bench->UseCache(false);
}

void BM_ProgramCreation_FirstRunCompile(benchmark::State& state)
{
    RunCreation(state, false, true);
}

void BM_ProgramCreation_FromBinaryCache(benchmark::State& state)
{
    RunCreation(state, true, false);
}

void BM_ProgramCreation_DriverCacheWarmCompile(benchmark::State& state)
{
    RunCreation(state, false, false);
}
} // namespace

BENCHMARK(BM_ProgramCreation_FirstRunCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramCreation_FromBinaryCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramCreation_DriverCacheWarmCompile)->Unit(benchmark::kMillisecond);
