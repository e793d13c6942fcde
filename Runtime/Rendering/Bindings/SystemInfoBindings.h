#pragma once
// The internal call of the managed SystemInfo that asks the graphics device: whether image
// effects can run.

#include "Runtime/Mono/MonoRuntime.h"

// Render textures are on (RenderTexture::IsEnabled) and the device draws into render textures of
// any size (npotRenderTextures above 0), which the full-screen passes of image effects need.
bool SupportsImageEffects();

ScriptingInternalCallTable GetSystemInfoInternalCalls();
