#pragma once
// PerlinNoise2D: two-dimensional improved gradient noise (the 2002 form, evaluated in the plane
// z = 0). It is zero at every integer lattice point, mirrored about both axes (negative
// coordinates take their absolute value) and repeats with period 256 in x and y.
//
// Pure and stateless over one read-only table: safe on any thread, no allocation. It links
// nothing, so the meshes, the textures and the procedural-texture kit's noise node share it.

#include <cstdint>

float PerlinNoise2D(float x, float y);

// The 256-entry permutation the noise hashes with (the published reference table), repeated once
// so that a hash plus one never needs wrapping.
extern const int32_t kPerlinPermutation[512];
