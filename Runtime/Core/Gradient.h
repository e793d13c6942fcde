#pragma once
// Gradient: maps a time in [0, 1] to a colour through up to eight colour keys and, independently,
// up to eight alpha keys. Everything is fixed-point (colours as bytes, times as 16-bit fractions
// of 65535) so that a gradient is a small fixed-size record that particle code evaluates with
// integer arithmetic, and from which it can build a merged table for faster evaluation still.
//
// Colour key i's colour lives in the r, g, b bytes of m_Keys[i] and alpha key i's alpha in the a
// byte of the same entry: the two kinds of key share storage but are sorted and counted apart.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"

// The script interface's key records.
struct GradientColorKey
{
    ColorRGBAf color;
    float time = 0.0f;
};

struct GradientAlphaKey
{
    float alpha = 1.0f;
    float time = 0.0f;
};

// All key times of a gradient merged into one ascending list, with the colour at each.
// reciprocalWidths[k] (k ≥ 1) is 0x1000000 / (times[k] − times[k−1]) + 1, a zero width counting as
// 1; entry 0 is 0.
struct GradientMergedTable
{
    static constexpr int kMaxEntries = 16;
    ColorRGBA32 colors[kMaxEntries];
    uint32_t times[kMaxEntries];
    uint32_t reciprocalWidths[kMaxEntries];
    int32_t count = 0;

    static uint32_t ReciprocalWidth(uint32_t previousTime, uint32_t time);
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;
    static constexpr uint16_t kTimeOne = 65535;

    // Two white, opaque colour keys and two alpha keys at times 0 and 1.
    Gradient();

    // Takes the first 8 keys at most: their r, g, b (not their alpha) and times, then sorts the
    // keys in use by time and widens fewer than 2 keys to 2. A negative count, or keys null with
    // a positive count, is reported and changes nothing.
    void SetColorKeys(const GradientColorKey* keys, int count);
    // The same for the alphas and alpha times.
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                 int alphaCount);

    // The colour at time (clamped to [0, 1]; NaN counts as 0).
    ColorRGBA32 Evaluate(float time) const;
    void BuildMergedTable(GradientMergedTable& table) const;

    // The stored fields (key0..key7, ctime0..ctime7, atime0..atime7, m_NumColorKeys,
    // m_NumAlphaKeys) for the serialization passes. The setters store what they are given; a read
    // pass then calls ValidateAfterRead. An index outside 0..7 is reported (getters give 0).
    ColorRGBA32 GetKey(int index) const;
    void SetKey(int index, ColorRGBA32 key);
    uint16_t GetColorTime(int index) const;
    void SetColorTime(int index, uint16_t time);
    uint16_t GetAlphaTime(int index) const;
    void SetAlphaTime(int index, uint16_t time);
    uint8_t GetNumColorKeys() const { return m_NumColorKeys; }
    uint8_t GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    void SetNumColorKeys(uint8_t count) { m_NumColorKeys = count; }
    void SetNumAlphaKeys(uint8_t count) { m_NumAlphaKeys = count; }

    // Restores what evaluation relies on after a read: a count above 8 is reported and becomes 8,
    // a count below 2 is widened to 2 (the second key copies the first, times 0 and 1), and keys
    // out of time order are sorted.
    void ValidateAfterRead();

    // The float-to-fixed conversions: min(max(v, 0), 1) × scale + 0.5, truncated; NaN gives 0.
    static uint8_t ColorByteFromFloat(float value);
    static uint16_t TimeFromFloat(float time);

private:
    static bool IsValidIndex(int index, const char* what);
    void WidenColorKeys();
    void WidenAlphaKeys();
    void SortColorKeys();
    void SortAlphaKeys();

    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
