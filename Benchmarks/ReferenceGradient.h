/*
 * Samples a colour gradient with separate colour and alpha key lists, and supplies one fixed key
 * set for comparing two evaluators. Evaluate looks up the segment in each list on its own, since
 * the key times differ, then blends and converts to bytes. SetBenchmarkGradientKeys copies the
 * same keys into the engine's Gradient, so a key edited in MakeReferenceGradient reaches both
 * sides.
 */
#pragma once
// The plain way of blending a gradient's keys, the peer of the engine's integer evaluation: a
// linear scan for the segment and a float lerp per channel (CurveBenchmarks.cpp,
// GradientBindingBenchmarks.cpp), and the keys both sides evaluate.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Gradient.h"

struct ReferenceGradient
{
    struct ColorKey
    {
        float r, g, b, time;
    };
    struct AlphaKey
    {
        float a, time;
    };
    std::vector<ColorKey> colors;
    std::vector<AlphaKey> alphas;

    template <class Key>
    static size_t Segment(const std::vector<Key>& keys, float time, float& fraction)
    {
        // Needs at least two keys in ascending time. Stopping at the last key makes later times
        // use the last segment, where the clamp holds them at its end.
        size_t i = 1;
        while (i + 1 < keys.size() && time > keys[i].time)
            ++i;
        const float width = keys[i].time - keys[i - 1].time;
        // Two keys at the same time would divide by zero, so the earlier key is taken.
        fraction = width > 0.0f ? std::clamp((time - keys[i - 1].time) / width, 0.0f, 1.0f) : 0.0f;
        return i;
    }

    ColorRGBA32 Evaluate(float time) const
    {
        float f;
        const size_t c = Segment(colors, time, f);
        const ColorKey& a = colors[c - 1];
        const ColorKey& b = colors[c];
        float fa;
        const size_t k = Segment(alphas, time, fa);
        const float alpha = alphas[k - 1].a + (alphas[k].a - alphas[k - 1].a) * fa;
        // The cast truncates: time 0.5 lies halfway between colour keys 2 and 3, so blue is 0.5 *
        // 255 = 127.5, stored as 127.
        return ColorRGBA32(static_cast<uint8_t>((a.r + (b.r - a.r) * f) * 255.0f),
                           static_cast<uint8_t>((a.g + (b.g - a.g) * f) * 255.0f),
                           static_cast<uint8_t>((a.b + (b.b - a.b) * f) * 255.0f), static_cast<uint8_t>(alpha * 255.0f));
    }
};

// Six colour keys and four alpha keys, in both forms.
inline ReferenceGradient MakeReferenceGradient()
{
    return ReferenceGradient{{{1, 0, 0, 0.0f}, {1, 1, 0, 0.2f}, {0, 1, 0, 0.4f}, {0, 1, 1, 0.6f}, {0, 0, 1, 0.8f}, {1, 0, 1, 1.0f}},
                             {{1.0f, 0.0f}, {0.2f, 0.3f}, {0.9f, 0.7f}, {0.0f, 1.0f}}};
}

inline void SetBenchmarkGradientKeys(Gradient& gradient)
{
    const ReferenceGradient reference = MakeReferenceGradient();
    // Both key counts must stay within kMaxKeys, as the loops do not check.
    GradientColorKey colors[Gradient::kMaxKeys];
    GradientAlphaKey alphas[Gradient::kMaxKeys];
    for (size_t i = 0; i < reference.colors.size(); ++i)
        colors[i] = {ColorRGBAf(reference.colors[i].r, reference.colors[i].g, reference.colors[i].b), reference.colors[i].time};
    for (size_t i = 0; i < reference.alphas.size(); ++i)
        alphas[i] = {reference.alphas[i].a, reference.alphas[i].time};
    gradient.SetKeys(colors, static_cast<int>(reference.colors.size()), alphas, static_cast<int>(reference.alphas.size()));
}
