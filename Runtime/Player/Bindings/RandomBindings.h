#pragma once
// The internal calls behind the managed "Random" class and the generator they share: one
// xorshift128 generator for every script of the process, seeded once at program start from the
// calendar time in seconds and never reseeded by a script call.
//
//   seed t:  x = t, y = x * 1812433253 + 1, z = y * 1812433253 + 1, w = z * 1812433253 + 1
//   step:    s = x ^ (x << 11); s ^= s >> 8; x = y; y = z; z = w; w = s ^ w ^ (w >> 19)
//
// all in unsigned 32-bit arithmetic. Random.value is the low 23 bits of one step's w times
// 1.1920930376e-07 (the float of bits 0x34000001), so it lies in [0, 1] with 1 reachable;
// Range(min, max) is min * f + max * (1 - f) of that same f; RandomRangeInt(min, max) is
// min + w mod (max - min) for min < max, min - w mod (min - max) for min > max (the difference
// and the modulo in unsigned 32 bits, so no range overflows), and min without a step when the two
// are equal.
//
// No lock: scripts call it from the main thread.

#include <cstdint>

#include "Runtime/Mono/MonoRuntime.h"

struct ScriptRandomState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
};

// The state a seed of t gives.
ScriptRandomState SeedScriptRandom(uint32_t t);
// One step: the new w.
uint32_t ScriptRandomStep(ScriptRandomState& state);
float ScriptRandomValue(ScriptRandomState& state);
float ScriptRandomRange(ScriptRandomState& state, float min, float max);
int32_t ScriptRandomRangeInt(ScriptRandomState& state, int32_t min, int32_t max);

// The process's generator, the one the internal calls step (tests replace it to seed it).
ScriptRandomState& GetScriptRandom();

// The table ({"OrvelEngine.Random::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetRandomInternalCalls();
