// The GLES device's render-state cache against setting the same states without it, in the same
// run: 100,000 state sets (blend, depth, raster, stencil in turn) of which 90 % repeat the state
// already current. The peer makes the GL calls a device without the mirror would make for every
// set. Both go through the device's GL table, so the counter "gl_calls" (calls per 100,000 sets)
// is counted the same way for both; the time is the whole run of 100,000 sets.
//
// Runs on the real Mesa driver, headless (its own display surface, an ES 3.0 device).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <random>
#include <vector>

#include "Benchmarks/KeptGLBench.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GLESRenderState.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"

namespace
{
constexpr int kSetCount = 100000;
// The modulo in Create wraps on this count, so every value in the sequence is a valid index into
// the four state arrays.
constexpr int kStatesPerKind = 8;

struct RenderStateBench
{
    DisplaySurface surface;
    GfxDeviceGLES30* device = nullptr;
    const DeviceBlendState* blend[kStatesPerKind] = {};
    const DeviceDepthState* depth[kStatesPerKind] = {};
    const DeviceRasterState* raster[kStatesPerKind] = {};
    const DeviceStencilState* stencil[kStatesPerKind] = {};
    // One entry per set: the kind is the index modulo 4, the value the state's index.
    std::vector<int> sequence;

    // Must succeed before the state arrays are used; when the surface fails, the error is logged
    // and device and all states stay null.
    bool Create()
    {
        DisplaySurface::Options options;
        options.width = options.height = 64;
        if (!surface.Create(options))
        {
            ORVEL_ERROR("%s", surface.GetError().c_str());
            return false;
        }
        device = CreateGfxDeviceGLES30();
        for (int i = 0; i < kStatesPerKind; ++i)
        {
            BlendStateDesc b;
            // Parity picks the factors and i % 3 the operation, so some descriptions coincide: 0
            // and 6, 1 and 5, 2 and 4. State 7 differs from the others in writing no colour
            // channel.
            b.srcBlend = b.srcBlendAlpha = i % 2 == 0 ? kBlendOne : kBlendSrcAlpha;
            b.dstBlend = b.dstBlendAlpha = i % 2 == 0 ? kBlendZero : kBlendOneMinusSrcAlpha;
            b.blendOp = i % 3 == 0 ? kBlendOpAdd : kBlendOpSub;
            b.renderTargetWriteMask = i == 7 ? 0 : kColorWriteAll;
            blend[i] = device->CreateBlendState(b);
            DepthStateDesc d;
            d.depthFunc = 1 + i;
            d.depthWrite = i % 2 == 0;
            depth[i] = device->CreateDepthState(d);
            RasterStateDesc r;
            // The remainder and the integer quotient together give eight different pairs: i = 4
            // has cull mode 1 and bias 1, i = 7 has cull mode 1 and bias 2.
            r.cullMode = i % 3;
            r.depthBias = static_cast<float>(i / 3);
            raster[i] = device->CreateRasterState(r);
            StencilStateDesc s;
            s.stencilEnable = i != 0;
            s.stencilFuncFront = s.stencilFuncBack = 1 + i;
            s.stencilPassOpFront = i % 8;
            stencil[i] = device->CreateStencilState(s);
        }
        // 90 % of the sets repeat what is current for their kind; the others pick another state.
        std::mt19937 engine(1234);
        // The fixed seed gives both rows the same sequence, so their times and call counts compare
        // the same work.
        std::uniform_real_distribution<float> chance(0.0f, 1.0f);
        // The offset starts at 1 and stays below kStatesPerKind, so adding it modulo 8 cannot land
        // on the current index: from 5, an offset of 6 gives 11 % 8 = 3.
        std::uniform_int_distribution<int> pick(1, kStatesPerKind - 1);
        int current[4] = {};
        sequence.resize(kSetCount);
        for (int i = 0; i < kSetCount; ++i)
        {
            // Each kind keeps its own current index, because a repeat is measured against the
            // previous set of the same kind, four entries back.
            int& value = current[i % 4];
            if (chance(engine) >= 0.9f)
                value = (value + pick(engine)) % kStatesPerKind;
            sequence[i] = value;
        }
        return true;
    }
};

void EnableCap(GLenum cap, bool on)
{
    if (on)
        g_GL.Enable(cap);
    else
        g_GL.Disable(cap);
}

// What a device without the mirror sends for each set.
void SendBlend(const DeviceBlendState& base)
{
    const auto& s = static_cast<const DeviceBlendStateGLES&>(base);
    const int mask = s.sourceState.renderTargetWriteMask;
    // The mask holds red in its highest bit and alpha in its lowest, so 8 writes red only and 1
    // alpha only. It is sent even with blending off, as GL applies it either way.
    g_GL.ColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    EnableCap(GL_BLEND, !s.blendingOff);
    // Factors and equations have no effect while blending is off, so such a set costs two calls
    // instead of four.
    if (!s.blendingOff)
    {
        g_GL.BlendFuncSeparate(s.srcFactor, s.dstFactor, s.srcFactorAlpha, s.dstFactorAlpha);
        g_GL.BlendEquationSeparate(s.equation, s.equationAlpha);
    }
}

void SendDepth(const DeviceDepthState& base)
{
    const auto& s = static_cast<const DeviceDepthStateGLES&>(base);
    g_GL.DepthFunc(s.glFunc);
    // kFuncDisabled turns the whole test off, and in GL that stops depth writes too, whatever
    // DepthMask says.
    EnableCap(GL_DEPTH_TEST, s.sourceState.depthFunc != kFuncDisabled);
    g_GL.DepthMask(s.sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void SendRaster(const DeviceRasterState& s)
{
    const int cull = s.sourceState.cullMode;
    // The face matters only while culling is on, so a set takes three calls without culling and
    // four with it.
    if (cull != kCullOff)
        g_GL.CullFace(cull == kCullBack ? GL_BACK : GL_FRONT);
    EnableCap(GL_CULL_FACE, cull != kCullOff);
    g_GL.PolygonOffset(s.sourceState.slopeScaledDepthBias, s.sourceState.depthBias);
    // Either term alone is enough to need the offset; with both zero the capability is turned off.
    EnableCap(GL_POLYGON_OFFSET_FILL, s.sourceState.depthBias != 0.0f || s.sourceState.slopeScaledDepthBias != 0.0f);
}

void SendStencil(const DeviceStencilState& base)
{
    const auto& s = static_cast<const DeviceStencilStateGLES&>(base);
    // Always six calls, even with the test disabled. Index 0 holds the front face's values and
    // index 1 the back's, while StencilMask covers both faces at once. The reference value 0
    // matches the one the cached row passes.
    EnableCap(GL_STENCIL_TEST, s.sourceState.stencilEnable);
    g_GL.StencilFuncSeparate(GL_FRONT, s.glFunc[0], 0, s.sourceState.readMask);
    g_GL.StencilOpSeparate(GL_FRONT, s.glFail[0], s.glDepthFail[0], s.glPass[0]);
    g_GL.StencilFuncSeparate(GL_BACK, s.glFunc[1], 0, s.sourceState.readMask);
    g_GL.StencilOpSeparate(GL_BACK, s.glFail[1], s.glDepthFail[1], s.glPass[1]);
    g_GL.StencilMask(s.sourceState.writeMask);
}

void BM_RenderStates_DeviceCache(benchmark::State& state)
{
    RenderStateBench* bench = GetKeptGLBench<RenderStateBench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceGLES30& device = *bench->device;
    GLESCallCounter counter(false);
    uint64_t calls = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Done before each iteration so that it does not profit from states the previous
        // iteration, or the uncached row, left behind. It comes before the counter starts and
        // outside the timing, so its cost shows in neither result.
        device.InvalidateState();
        counter.Reset();
        counter.Start();
        state.ResumeTiming();
        for (int i = 0; i < kSetCount; ++i)
        {
            const int value = bench->sequence[i];
            // The order of the cases must match the kinds in the sequence, where index modulo 4
            // picks blend, depth, raster, then stencil. The blend factor and stencil reference
            // stay constant, so only the state object varies.
            switch (i % 4)
            {
            case 0: device.SetBlendState(bench->blend[value], 0.0f); break;
            case 1: device.SetDepthState(bench->depth[value]); break;
            case 2: device.SetRasterState(bench->raster[value]); break;
            default: device.SetStencilState(bench->stencil[value], 0); break;
            }
        }
        state.PauseTiming();
        counter.Stop();
        // Assigned rather than added: the counter is reset for each iteration, so the reported
        // figure is the last iteration's count, not a sum.
        calls = counter.GetCount();
        state.ResumeTiming();
    }
    state.counters["gl_calls"] = static_cast<double>(calls);
    state.SetItemsProcessed(state.iterations() * kSetCount);
}
BENCHMARK(BM_RenderStates_DeviceCache)->Unit(benchmark::kMillisecond);

// Sends every state straight through the GL table, leaving the device's own record of current
// states out of step with GL. The cached row therefore has to invalidate before it measures.
void BM_RenderStates_NoCache(benchmark::State& state)
{
    RenderStateBench* bench = GetKeptGLBench<RenderStateBench>();
    if (bench == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLESCallCounter counter(false);
    uint64_t calls = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        counter.Reset();
        counter.Start();
        state.ResumeTiming();
        for (int i = 0; i < kSetCount; ++i)
        {
            const int value = bench->sequence[i];
            // One round of four sets makes 14 to 17 calls: two or four for blend, three for depth,
            // three or four for raster and six for stencil. With 25,000 rounds, an iteration makes
            // between 350,000 and 425,000 calls, whether or not a state repeats.
            switch (i % 4)
            {
            case 0: SendBlend(*bench->blend[value]); break;
            case 1: SendDepth(*bench->depth[value]); break;
            case 2: SendRaster(*bench->raster[value]); break;
            default: SendStencil(*bench->stencil[value]); break;
            }
        }
        state.PauseTiming();
        counter.Stop();
        calls = counter.GetCount();
        state.ResumeTiming();
    }
    state.counters["gl_calls"] = static_cast<double>(calls);
    // Items are state sets, not GL calls, so the rate stays comparable with the cached row.
    state.SetItemsProcessed(state.iterations() * kSetCount);
}
BENCHMARK(BM_RenderStates_NoCache)->Unit(benchmark::kMillisecond);
} // namespace
