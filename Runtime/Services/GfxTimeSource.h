#pragma once
// SetGfxTimeSource: held and called by orvel_gfx (GfxDevice.cpp (its own clock without it));
// docs/upcalls.md lists who fills it and when.

// The device's time source for client-frame timing (seconds). The default is the monotonic clock
// from process start; the player sets the engine clock, tests set their own.
using GfxTimeSourceFunction = double (*)();
void SetGfxTimeSource(GfxTimeSourceFunction function);
