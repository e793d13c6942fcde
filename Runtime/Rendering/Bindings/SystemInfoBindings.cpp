/*
 * Answers a script's question whether image effects can run by combining the render texture switch
 * with a capability of the graphics device.
 */
#include "Runtime/Rendering/Bindings/SystemInfoBindings.h"

#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Textures/RenderTexture.h"

bool SupportsImageEffects() { return RenderTexture::IsEnabled() && gGraphicsCaps.npotRenderTextures > 0; }

namespace
{
// The managed bool is one byte, so the C++ result is turned into an explicit 1 or 0.
MonoBoolean SystemInfo_get_supportsImageEffects() { return SupportsImageEffects() ? 1 : 0; }

const ScriptingInternalCall kSystemInfoInternalCalls[] = {
    {"OrvelEngine.SystemInfo::get_supportsImageEffects", reinterpret_cast<const void*>(&SystemInfo_get_supportsImageEffects)},
};
} // namespace

ScriptingInternalCallTable GetSystemInfoInternalCalls()
{
    return {kSystemInfoInternalCalls, static_cast<int>(sizeof(kSystemInfoInternalCalls) / sizeof(kSystemInfoInternalCalls[0]))};
}
