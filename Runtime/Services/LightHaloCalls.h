#pragma once
// LightHaloCalls: held and called by orvel_rendering (Light.cpp (UpdateHalo)); docs/upcalls.md
// lists who fills it and when.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"

// The halo and flare managers that lights keep their halo and flare in. They live above the light
// and register these tables when they start; while none is registered (null) a light has no halo
// (handle 0) and no flare (handle -1).
struct LightHaloCalls
{
    // A new halo's id; 0 = none given.
    int (*addHalo)() = nullptr;
    void (*updateHalo)(int id, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask) = nullptr;
    void (*deleteHalo)(int id) = nullptr;
};
void SetLightHaloCalls(const LightHaloCalls* calls);
const LightHaloCalls* GetLightHaloCalls();
