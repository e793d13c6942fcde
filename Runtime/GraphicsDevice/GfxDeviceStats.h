#pragma once
// GfxDeviceStats: the device's per-frame draw statistics and the screen figures the memory report
// uses. The device keeps two: the current one and a saved copy (SaveStats / RestoreStats), so
// that drawing done for a preview or a grab can be taken out of the frame's figures again.
//
// Times are in ticks of the device clock (GfxDevice::GetTicks, nanoseconds here);
// clientFrameStart is in seconds of the device's time source (SetGfxTimeSource).

#include <cstdint>

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    // No virtual destructor: the device holds its two instances by value and nothing derives.

    // Stores width and height and every further argument that is not negative (note the order of
    // colorBytes and resolvedColorBytes), then recomputes screenBytes:
    // width * height * (resolvedColorBytes + max(samples, 1) * (colorBytes + depthBytes)).
    virtual void SetScreenParams(int width, int height, int colorBytes, int resolvedColorBytes, int depthBytes, int samples);
    virtual void StatsReserved(int) {}

    // Zeroes every counter and time from stateChanges through resourceCounters (not the screen
    // figures or the client frame timing).
    void ResetFrameStats();
    // The fields SaveStats / RestoreStats carry: the counters, the draw and batching figures, the
    // three times, the word after clientFrameTime and clientFrameTime itself.
    void CopyFrameStatsFrom(const GfxDeviceStats& other);

    void AddDrawCall(int triangles, int vertices, int primitives)
    {
        ++drawCalls;
        this->triangles += triangles;
        this->vertices += vertices;
        this->primitives += primitives;
    }

    // Counters the resource code keeps: [0] counts render-target changes.
    enum
    {
        kRenderTargetChanges = 0,
        kStateChangeCounterCount = 5
    };
    int32_t stateChanges[kStateChangeCounterCount] = {};
    int32_t drawCalls = 0;
    int32_t triangles = 0;
    int32_t primitives = 0;
    int32_t vertices = 0;
    int32_t batches = 0;
    int32_t batchedDrawCalls = 0;
    int32_t batchedTriangles = 0;
    int32_t batchedVertices = 0;
    int64_t drawTime = 0;
    int64_t batchingTime = 0;
    int64_t thirdTime = 0;
    int32_t resourceCounters[5] = {};
    // The shadow-caster draws handed to the batches of the shadow maps (one per caster pass).
    int32_t shadowCasters = 0;

    int32_t width = 64;
    int32_t height = 64;
    int32_t resolvedColorBytes = 4;
    int32_t colorBytes = 4;
    int32_t depthBytes = 4;
    int32_t samples = 0;
    int64_t screenBytes = 0;

    int32_t reserved[2] = {};

    double clientFrameStart = 0.0;
    float clientFrameTime = 0.0f;
    int32_t clientFrameWord = 0;
    bool inClientFrame = false;

private:
    void UpdateScreenBytes();
};
