#pragma once
// LightFlareCalls: held and called by orvel_rendering (Light.cpp (UpdateFlare)); docs/upcalls.md
// lists who fills it and when.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"

class Flare;
template <class T> class PPtr;

struct LightFlareCalls
{
    // A new flare's handle; -1 = none given.
    int (*addFlare)() = nullptr;
    // positionOrDirection is the light's world position, or its forward direction when directional.
    void (*updateFlare)(int handle, PPtr<Flare> flare, const Vector3f& positionOrDirection, bool directional,
                        float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                        uint32_t ignoreLayers) = nullptr;
    void (*deleteFlare)(int handle) = nullptr;
};
void SetLightFlareCalls(const LightFlareCalls* calls);
const LightFlareCalls* GetLightFlareCalls();
