#include "Runtime/Meshes/Noise/PerlinNoise.h"

#include <cmath>

// The table twice over, so that the hashes below (up to 255 + 255 + 1) index it without wrapping.
#define ORVEL_PERLIN_TABLE \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, \
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, \
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, \
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, \
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, \
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, \
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, \
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, \
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, \
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, \
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, \
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, \
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, \
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, \
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, \
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180, \

const int32_t kPerlinPermutation[512] = {
    ORVEL_PERLIN_TABLE
    ORVEL_PERLIN_TABLE
};
#undef ORVEL_PERLIN_TABLE

namespace
{
inline float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float Lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

// The gradient of the hash's low four bits dotted with the offset: one of the twelve edge
// directions of the cube (z = 0), with two of them repeated, as the three-dimensional form has it.
inline float Gradient(int32_t hash, float dx, float dy)
{
    const int32_t k = hash & 15;
    const float a = k < 8 ? dx : dy;
    const float b = k < 4 ? dy : (k == 12 || k == 14 ? dx : 0.0f);
    return ((k & 1) ? -a : a) + ((k & 2) ? -b : b);
}
} // namespace

float PerlinNoise2D(float x, float y)
{
    // Infinities and NaN have no lattice cell; they give the lattice value rather than a
    // conversion whose result is undefined.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    x = std::fabs(x);
    y = std::fabs(y);
    // Only the cell's low 8 bits and the fraction matter, and fmod is exact, so reducing by the
    // period first gives the same cell and fraction as truncating x itself, without converting
    // values beyond the int range. Truncation (not floor) is right: both are non-negative here.
    const float rx = std::fmod(x, 256.0f);
    const float ry = std::fmod(y, 256.0f);
    const int32_t X = static_cast<int32_t>(rx);
    const int32_t Y = static_cast<int32_t>(ry);
    const float fx = rx - static_cast<float>(X);
    const float fy = ry - static_cast<float>(Y);
    const float u = Fade(std::fmin(1.0f, fx));
    const float v = Fade(std::fmin(1.0f, fy));

    const int32_t* P = kPerlinPermutation;
    const int32_t xi = X & 255;
    const int32_t yi = Y & 255;
    const int32_t A = P[xi] + yi;
    const int32_t B = P[xi + 1] + yi;
    const int32_t h00 = P[P[A]];
    const int32_t h10 = P[P[B]];
    const int32_t h01 = P[P[A + 1]];
    const int32_t h11 = P[P[B + 1]];

    const float g00 = Gradient(h00, fx, fy);
    const float g10 = Gradient(h10, fx - 1.0f, fy);
    const float g01 = Gradient(h01, fx, fy - 1.0f);
    const float g11 = Gradient(h11, fx - 1.0f, fy - 1.0f);
    return Lerp(Lerp(g00, g10, u), Lerp(g01, g11, u), v);
}
