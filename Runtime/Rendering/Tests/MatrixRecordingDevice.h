#pragma once
// A device without graphics that records the order of its matrix and viewport calls, its clears
// (with the scissor rect each was limited to), the stereo eyes selected and the frames begun, with
// the device flags the viewport helpers read open to the test: whether render targets are bottom-up
// (as on the OpenGL ES devices) or top-down, half-texel offsets, the inverted projection and the
// active render texture. The built-in camera values are read from its built-in table.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"

class MatrixRecordingDevice : public GfxNullDevice
{
public:
    struct Cleared
    {
        uint32_t flags;
        float color[4];
        int scissor[4];
        bool scissorEnabled;
    };

    explicit MatrixRecordingDevice(bool renderTargetsBottomUp = false) { m_RenderTargetsBottomUp = renderTargetsBottomUp; }

    void SetHalfTexelOffset(bool enable) { m_HalfTexelOffset = enable; }
    void SetProjectionInverted(bool inverted) { m_InvertProjection = inverted; }

    void SetWorldMatrix(const float matrix[16]) override
    {
        calls.push_back("world");
        GfxNullDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const float matrix[16]) override
    {
        calls.push_back("view");
        GfxNullDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const float matrix[16]) override
    {
        calls.push_back("projection");
        GfxNullDevice::SetProjectionMatrix(matrix);
    }
    void SetViewport(int x, int y, int width, int height) override
    {
        calls.push_back("viewport");
        GfxNullDevice::SetViewport(x, y, width, height);
    }

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        Cleared cleared{clearFlags, {color[0], color[1], color[2], color[3]}, {}, IsScissorEnabled()};
        GetScissorRect(cleared.scissor);
        clears.push_back(cleared);
        GfxNullDevice::Clear(clearFlags, color, depth, stencil);
    }
    void SetStereoEye(int eye) override { stereoEyes.push_back(eye); }
    void BeginFrame() override
    {
        ++framesBegun;
        GfxNullDevice::BeginFrame();
    }

    std::vector<std::string> calls;
    std::vector<Cleared> clears;
    std::vector<int> stereoEyes;
    int framesBegun = 0;
};

// Makes the device the process's device for a scope.
class ScopedProcessDevice
{
public:
    explicit ScopedProcessDevice(GfxDevice& device) : m_Previous(IsGfxDevice() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
    }
    ~ScopedProcessDevice() { SetGfxDevice(m_Previous); }
    ScopedProcessDevice(const ScopedProcessDevice&) = delete;
    ScopedProcessDevice& operator=(const ScopedProcessDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
