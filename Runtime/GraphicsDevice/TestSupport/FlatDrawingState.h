#pragma once
// Flat fixed-function drawing on a device, for the graphics tests and the device's self-test: no
// texture stages, no depth test, no culling, opaque blending, identity transforms, no lighting or
// fog. What is drawn then lands on the target in its own colours, in clip-space coordinates.
// (Making a render texture leaves its texture bound on unit 0, as any texture binding does; a
// material without textures sets no stages.)

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"

inline void SetFlatDrawingState(GfxDevice& device)
{
    TextureCombiners* noStages = device.CreateTextureCombiners(0, nullptr, nullptr, true, false);
    device.SetTextureCombiners(noStages, nullptr);
    device.DeleteTextureCombiners(noStages);
    DepthStateDesc depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()), 0.0f);
    const Matrix4x4f identity = Matrix4x4f::identity();
    device.SetProjectionMatrix(identity.m_Data);
    device.SetViewMatrix(identity.m_Data);
    device.SetWorldMatrix(identity.m_Data);
    device.SetFFLighting(false, false, 0);
    device.DisableLights(0);
    device.DisableFog();
}
