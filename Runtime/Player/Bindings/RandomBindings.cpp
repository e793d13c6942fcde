/*
 * Keeps one generator state, s_Random, that the three managed calls share, so float and integer
 * draws advance the same sequence. The value and range functions draw through ScriptRandomStep on
 * a state passed by reference: equal states and equal calls give equal results.
 */
#include "Runtime/Player/Bindings/RandomBindings.h"

#include <cstring>
#include <ctime>

namespace
{
constexpr uint32_t kSeedMultiplier = 1812433253U;
// One step above 2^-23: 23 bits all ones give exactly 1.0.
constexpr uint32_t kValueScaleBits = 0x34000001U;
// Keeps 0 to 8388607, which a float holds exactly, so the conversion does not round.
constexpr uint32_t kValueMask = 0x007FFFFFU;

float ValueScale()
{
    float scale = 0.0F;
    std::memcpy(&scale, &kValueScaleBits, sizeof(scale));
    return scale;
}

// Seeded during static initialisation, before any script can run.
ScriptRandomState s_Random = SeedScriptRandom(static_cast<uint32_t>(std::time(nullptr)));

float Random_get_value() { return ScriptRandomValue(s_Random); }

float Random_Range(float min, float max) { return ScriptRandomRange(s_Random, min, max); }

int32_t Random_RandomRangeInt(int32_t min, int32_t max) { return ScriptRandomRangeInt(s_Random, min, max); }

template <class Function>
const void* RandomEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

const ScriptingInternalCall kRandomInternalCalls[] = {
    {"OrvelEngine.Random::Range", RandomEntry(&Random_Range)},
    {"OrvelEngine.Random::RandomRangeInt", RandomEntry(&Random_RandomRangeInt)},
    {"OrvelEngine.Random::get_value", RandomEntry(&Random_get_value)},
};
} // namespace

ScriptRandomState SeedScriptRandom(uint32_t t)
{
    ScriptRandomState state;
    state.x = t;
    // The added 1 keeps the state from being all zero, where the generator would stay: a seed of 0
    // gives y = 1.
    state.y = state.x * kSeedMultiplier + 1U;
    state.z = state.y * kSeedMultiplier + 1U;
    state.w = state.z * kSeedMultiplier + 1U;
    return state;
}

uint32_t ScriptRandomStep(ScriptRandomState& state)
{
    uint32_t s = state.x ^ (state.x << 11);
    s ^= s >> 8;
    // Order matters: s has already used the old x, and each word is copied down before it is
    // overwritten.
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = s ^ state.w ^ (state.w >> 19);
    return state.w;
}

float ScriptRandomValue(ScriptRandomState& state)
{
    return static_cast<float>(ScriptRandomStep(state) & kValueMask) * ValueScale();
}

float ScriptRandomRange(ScriptRandomState& state, float min, float max)
{
    const float f = ScriptRandomValue(state);
    // f weights min, so a low draw lands near max: for 0 to 10, f = 0.25 gives 7.5.
    return min * f + max * (1.0F - f);
}

int32_t ScriptRandomRangeInt(ScriptRandomState& state, int32_t min, int32_t max)
{
    if (min == max)
        return min;
    // The span of any two 32-bit values fits an unsigned 32-bit number; the signed difference would
    // overflow for ranges wider than 2^31 - 1. The results wrap back into [min, max) modulo 2^32.
    const uint32_t umin = static_cast<uint32_t>(min);
    const uint32_t umax = static_cast<uint32_t>(max);
    const uint32_t w = ScriptRandomStep(state);
    if (min < max)
        return static_cast<int32_t>(umin + w % (umax - umin));
    // Counts down from min, with max excluded: min 3, max -2 and w = 9 give 3 - 9 % 5 = -1.
    return static_cast<int32_t>(umin - w % (umin - umax));
}

ScriptRandomState& GetScriptRandom() { return s_Random; }

ScriptingInternalCallTable GetRandomInternalCalls()
{
    return {kRandomInternalCalls, static_cast<int>(sizeof(kRandomInternalCalls) / sizeof(kRandomInternalCalls[0]))};
}
