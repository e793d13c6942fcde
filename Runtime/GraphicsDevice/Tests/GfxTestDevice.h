#pragma once
// GfxTestDevice: the null device (no API calls) with a chosen renderer type, recording the calls
// that base behaviour makes back into the device, for tests of the base device and of code that
// only needs a device to exist.

#include "Runtime/GraphicsDevice/GfxNullDevice.h"

#include <cstring>
#include <vector>

class GfxTestDevice : public GfxNullDevice
{
public:
    struct TextureCall
    {
        int shaderType, unit, samplerUnit, texture, dimension;
        float mipBias;
    };
    struct TransformCall
    {
        int unit, dimension, texGen;
        bool identity;
        float matrix[16];
    };

    explicit GfxTestDevice(int renderer = kGfxRendererOpenGLES30)
    {
        m_Renderer = renderer;
        m_RenderTargetsBottomUp = true;
    }

    int invalidateCount = 0;
    int lastNormalization = -1;
    bool lastBackface = false;
    std::vector<TextureCall> textureCalls;
    std::vector<TransformCall> transformCalls;

    const float* World() const { return m_World; }

    void InvalidateState() override
    {
        ++invalidateCount;
        GfxNullDevice::InvalidateState();
    }
    void SetNormalizationBackface(int mode, bool backface) override
    {
        lastNormalization = mode;
        lastBackface = backface;
    }
    void SetTexture(int shaderType, int unit, int samplerUnit, TextureID texture, int dimension, float mipBias) override
    {
        textureCalls.push_back({shaderType, unit, samplerUnit, texture.m_ID, dimension, mipBias});
    }
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override
    {
        TransformCall call {unit, dimension, texGen, identity, {}};
        std::memcpy(call.matrix, matrix, sizeof(call.matrix));
        transformCalls.push_back(call);
    }
};

// Makes the device the process's device for the test's scope.
class ScopedGfxDevice
{
public:
    explicit ScopedGfxDevice(GfxDevice& device) : m_Previous(IsGfxDevice() ? &GetGfxDevice() : nullptr) { SetGfxDevice(&device); }
    ~ScopedGfxDevice() { SetGfxDevice(m_Previous); }
    ScopedGfxDevice(const ScopedGfxDevice&) = delete;
    ScopedGfxDevice& operator=(const ScopedGfxDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
