#pragma once
// A device without graphics that records the order of its matrix and viewport calls, with the
// device flags the viewport helpers read open to the test: whether render targets are bottom-up
// (as on the OpenGL ES devices) or top-down, half-texel offsets, the inverted projection and the
// active render texture.

#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"

class MatrixRecordingDevice : public GfxNullDevice
{
public:
    explicit MatrixRecordingDevice(bool renderTargetsBottomUp) { m_RenderTargetsBottomUp = renderTargetsBottomUp; }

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

    std::vector<std::string> calls;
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
