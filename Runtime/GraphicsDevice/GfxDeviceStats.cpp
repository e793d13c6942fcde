/*
 * Clears and copies a device's per-frame counters, and recomputes the memory the screen takes on
 * construction and whenever the screen figures are set.
 */
#include "Runtime/GraphicsDevice/GfxDeviceStats.h"

#include <algorithm>

GfxDeviceStats::GfxDeviceStats()
{
    // The member defaults give 64 * 64 * (4 + 1 * (4 + 4)) = 49152 bytes, so a new object starts
    // with a total that matches its fields instead of 0.
    UpdateScreenBytes();
}

void GfxDeviceStats::SetScreenParams(int inWidth, int inHeight, int inColorBytes, int inResolvedColorBytes, int inDepthBytes,
                                     int inSamples)
{
    width = inWidth;
    height = inHeight;
    if (inColorBytes >= 0)
        colorBytes = inColorBytes;
    if (inResolvedColorBytes >= 0)
        resolvedColorBytes = inResolvedColorBytes;
    if (inDepthBytes >= 0)
        depthBytes = inDepthBytes;
    if (inSamples >= 0)
        samples = inSamples;
    UpdateScreenBytes();
}

void GfxDeviceStats::UpdateScreenBytes()
{
    // 64-bit: a large multisampled target overflows 32 bits (8192 x 8192 x 8 samples x 8 bytes).
    const int64_t pixels = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    // Resolved colour counts once, colour and depth once per sample: 1920 x 1080 with 4 bytes each
    // and 4 samples is 2073600 * (4 + 4 * 8) = 74649600.
    const int64_t perPixel = static_cast<int64_t>(resolvedColorBytes) +
                             static_cast<int64_t>(std::max(samples, 1)) * (static_cast<int64_t>(colorBytes) + depthBytes);
    screenBytes = pixels * perPixel;
}

void GfxDeviceStats::ResetFrameStats()
{
    for (int32_t& counter : stateChanges)
        counter = 0;
    drawCalls = triangles = primitives = vertices = 0;
    batches = batchedDrawCalls = batchedTriangles = batchedVertices = 0;
    drawTime = batchingTime = thirdTime = 0;
    for (int32_t& counter : resourceCounters)
        counter = 0;
    // Declared after resourceCounters, but it counts per frame as well.
    shadowCasters = 0;
}

void GfxDeviceStats::CopyFrameStatsFrom(const GfxDeviceStats& other)
{
    for (int i = 0; i < kStateChangeCounterCount; ++i)
        stateChanges[i] = other.stateChanges[i];
    drawCalls = other.drawCalls;
    triangles = other.triangles;
    primitives = other.primitives;
    vertices = other.vertices;
    batches = other.batches;
    batchedDrawCalls = other.batchedDrawCalls;
    batchedTriangles = other.batchedTriangles;
    batchedVertices = other.batchedVertices;
    drawTime = other.drawTime;
    batchingTime = other.batchingTime;
    thirdTime = other.thirdTime;
    // clientFrameStart and inClientFrame are not copied, so a client frame under way in the target
    // goes on.
    clientFrameWord = other.clientFrameWord;
    // The bound repeats the size of resourceCounters in the header; change both together.
    for (int i = 0; i < 5; ++i)
        resourceCounters[i] = other.resourceCounters[i];
    shadowCasters = other.shadowCasters;
    clientFrameTime = other.clientFrameTime;
}
