// SystemInfo.supportsImageEffects: its name is an internal call of the engine module, and the
// answer needs a device with render textures that draws into render textures of any size.
#include "Runtime/Rendering/Bindings/SystemInfoBindings.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"

namespace
{
TEST(SystemInfoBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetSystemInfoInternalCalls()); }

TEST(SystemInfoBindingsTest, ImageEffectsNeedRenderTexturesOfAnySize)
{
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    const GraphicsCaps saved = gGraphicsCaps;
    SetGfxDevice(nullptr);
    gGraphicsCaps.renderTextures = true;
    gGraphicsCaps.npotRenderTextures = 1;
    EXPECT_FALSE(SupportsImageEffects()) << "no device";

    GfxNullDevice device;
    SetGfxDevice(&device);
    const struct
    {
        bool renderTextures;
        int npotRenderTextures;
        bool expected;
    } cases[] = {{true, 1, true}, {true, 2, true}, {true, 0, false}, {false, 1, false}};
    for (const auto& entry : cases)
    {
        gGraphicsCaps.renderTextures = entry.renderTextures;
        gGraphicsCaps.npotRenderTextures = entry.npotRenderTextures;
        EXPECT_EQ(SupportsImageEffects(), entry.expected) << entry.renderTextures << " " << entry.npotRenderTextures;
    }
    SetGfxDevice(previous);
    gGraphicsCaps = saved;
}
} // namespace
