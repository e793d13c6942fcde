#include "Runtime/Core/Gradient.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// The in-use count of one kind of key as evaluation reads it: a count written past the eight
// slots (before ValidateAfterRead ran) must not read beyond them.
int KeysInUse(uint8_t count)
{
    return std::min<int>(count, Gradient::kMaxKeys);
}

// The segment of times[0..n) around t (2 ≤ n ≤ 8): sets index to the first key i ≥ 1 whose time is
// at least t (t clamped to the key range first) and returns the position between key i−1 and key i
// as a fraction 0..256.
uint32_t SegmentFraction(const uint16_t* times, int n, uint32_t t, int& index)
{
    // Clamp without std::clamp: out-of-order stored times may give lo > hi.
    t = std::max<uint32_t>(t, times[0]);
    t = std::min<uint32_t>(t, times[n - 1]);
    int i = 1;
    while (i < n - 1 && times[i] < t)
        ++i;
    index = i;
    const uint32_t previous = times[i - 1];
    if (t <= previous)
        return 0;
    const uint32_t width = times[i] > previous ? times[i] - previous : 1u;
    const uint32_t fraction = (((t - previous) * 65536u) / width) >> 8;
    return std::min(fraction, 256u);
}

// Stable insertion sort of the first n entries by time, eight at most. The colour and the time
// of a key move together; what the other kind of key keeps in the same slots stays put.
template <class Swap>
void SortByTime(uint16_t* times, int n, Swap swapPayload)
{
    for (int i = 1; i < n; ++i)
    {
        for (int j = i; j > 0 && times[j] < times[j - 1]; --j)
        {
            std::swap(times[j], times[j - 1]);
            swapPayload(j, j - 1);
        }
    }
}

float ClampUnit(float v)
{
    if (!(v > 0.0f)) // NaN too
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}
} // namespace

uint32_t GradientMergedTable::ReciprocalWidth(uint32_t previousTime, uint32_t time)
{
    const uint32_t width = time > previousTime ? time - previousTime : 0u;
    return 0x1000000u / (width == 0 ? 1u : width) + 1u;
}

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = ColorRGBA32(255, 255, 255, 255);
    m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = kTimeOne;
    m_AlphaTimes[1] = kTimeOne;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

uint8_t Gradient::ColorByteFromFloat(float value)
{
    return static_cast<uint8_t>(ClampUnit(value) * 255.0f + 0.5f);
}

uint16_t Gradient::TimeFromFloat(float time)
{
    return static_cast<uint16_t>(ClampUnit(time) * 65535.0f + 0.5f);
}

void Gradient::WidenColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kTimeOne;
    m_NumColorKeys = 2;
}

void Gradient::WidenAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kTimeOne;
    m_NumAlphaKeys = 2;
}

void Gradient::SortColorKeys()
{
    SortByTime(m_ColorTimes, KeysInUse(m_NumColorKeys), [this](int a, int b) {
        std::swap(m_Keys[a].r, m_Keys[b].r);
        std::swap(m_Keys[a].g, m_Keys[b].g);
        std::swap(m_Keys[a].b, m_Keys[b].b);
    });
}

void Gradient::SortAlphaKeys()
{
    SortByTime(m_AlphaTimes, KeysInUse(m_NumAlphaKeys),
               [this](int a, int b) { std::swap(m_Keys[a].a, m_Keys[b].a); });
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    if (count < 0 || (keys == nullptr && count > 0))
    {
        ORVEL_ERROR("SetColorKeys: %d keys at %p are not a valid key list; the gradient is left unchanged", count,
                    static_cast<const void*>(keys));
        return;
    }
    const int used = std::min(count, static_cast<int>(kMaxKeys));
    for (int i = 0; i < used; ++i)
    {
        m_Keys[i].r = ColorByteFromFloat(keys[i].color.r);
        m_Keys[i].g = ColorByteFromFloat(keys[i].color.g);
        m_Keys[i].b = ColorByteFromFloat(keys[i].color.b);
        m_ColorTimes[i] = TimeFromFloat(keys[i].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(used);
    SortColorKeys();
    WidenColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    if (count < 0 || (keys == nullptr && count > 0))
    {
        ORVEL_ERROR("SetAlphaKeys: %d keys at %p are not a valid key list; the gradient is left unchanged", count,
                    static_cast<const void*>(keys));
        return;
    }
    const int used = std::min(count, static_cast<int>(kMaxKeys));
    for (int i = 0; i < used; ++i)
    {
        m_Keys[i].a = ColorByteFromFloat(keys[i].alpha);
        m_AlphaTimes[i] = TimeFromFloat(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(used);
    SortAlphaKeys();
    WidenAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

ColorRGBA32 Gradient::Evaluate(float time) const
{
    ColorRGBA32 result(255, 255, 255, 255);
    const uint32_t t = TimeFromFloat(time);

    const int colorCount = KeysInUse(m_NumColorKeys);
    if (colorCount >= 2)
    {
        int i;
        const uint32_t f = SegmentFraction(m_ColorTimes, colorCount, t, i);
        const ColorRGBA32& a = m_Keys[i - 1];
        const ColorRGBA32& b = m_Keys[i];
        // Two channels per word, one in each 16-bit lane: a lane's difference may be negative, but
        // the product's low byte per lane after the shift is still a + floor(d·f / 256), because
        // the borrow only ever reaches bits above the lane's low byte.
        const uint32_t rbA = a.r | (uint32_t(a.b) << 16);
        const uint32_t rbB = b.r | (uint32_t(b.b) << 16);
        const uint32_t gaA = a.g | (uint32_t(a.a) << 16);
        const uint32_t gaB = b.g | (uint32_t(b.a) << 16);
        const uint32_t rb = (rbA + (((rbB - rbA) * f) >> 8)) & 0x00FF00FFu;
        const uint32_t ga = (gaA + (((gaB - gaA) * f) >> 8)) & 0x00FF00FFu;
        result.r = static_cast<uint8_t>(rb);
        result.b = static_cast<uint8_t>(rb >> 16);
        result.g = static_cast<uint8_t>(ga);
    }

    const int alphaCount = KeysInUse(m_NumAlphaKeys);
    if (alphaCount >= 2)
    {
        int i;
        const int32_t f = static_cast<int32_t>(SegmentFraction(m_AlphaTimes, alphaCount, t, i));
        const int32_t a0 = m_Keys[i - 1].a;
        const int32_t a1 = m_Keys[i].a;
        result.a = static_cast<uint8_t>(a0 + (((a1 - a0) * f) >> 8)); // arithmetic shift: floor
    }
    return result;
}

void Gradient::BuildMergedTable(GradientMergedTable& table) const
{
    uint32_t times[GradientMergedTable::kMaxEntries];
    int count = 0;
    for (int i = 0; i < KeysInUse(m_NumColorKeys); ++i)
        times[count++] = m_ColorTimes[i];
    for (int i = 0; i < KeysInUse(m_NumAlphaKeys); ++i)
        times[count++] = m_AlphaTimes[i];

    // A later duplicate is replaced by the last time of the list, which is itself compared again:
    // three equal times must collapse to one, not leave a pair of zero width behind.
    for (int i = 0; i < count; ++i)
    {
        int j = i + 1;
        while (j < count)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }
    std::sort(times, times + count);

    table.count = count;
    for (int k = 0; k < GradientMergedTable::kMaxEntries; ++k)
    {
        if (k < count)
        {
            table.times[k] = times[k];
            table.colors[k] = Evaluate(static_cast<float>(times[k]) / 65535.0f);
            table.reciprocalWidths[k] = k == 0 ? 0u : GradientMergedTable::ReciprocalWidth(times[k - 1], times[k]);
        }
        else
        {
            table.times[k] = 0;
            table.colors[k] = ColorRGBA32(0, 0, 0, 0);
            table.reciprocalWidths[k] = 0;
        }
    }
}

void Gradient::ValidateAfterRead()
{
    if (m_NumColorKeys > kMaxKeys || m_NumAlphaKeys > kMaxKeys)
    {
        ORVEL_ERROR("Gradient read with %d colour keys and %d alpha keys; at most %d of each are kept", m_NumColorKeys,
                    m_NumAlphaKeys, kMaxKeys);
        m_NumColorKeys = std::min<uint8_t>(m_NumColorKeys, kMaxKeys);
        m_NumAlphaKeys = std::min<uint8_t>(m_NumAlphaKeys, kMaxKeys);
    }
    WidenColorKeys();
    WidenAlphaKeys();
    SortColorKeys();
    SortAlphaKeys();
}

bool Gradient::IsValidIndex(int index, const char* what)
{
    if (index >= 0 && index < kMaxKeys)
        return true;
    ORVEL_ERROR("%s: key index %d is outside 0..%d", what, index, kMaxKeys - 1);
    return false;
}

ColorRGBA32 Gradient::GetKey(int index) const
{
    return IsValidIndex(index, "Gradient::GetKey") ? m_Keys[index] : ColorRGBA32();
}

void Gradient::SetKey(int index, ColorRGBA32 key)
{
    if (IsValidIndex(index, "Gradient::SetKey"))
        m_Keys[index] = key;
}

uint16_t Gradient::GetColorTime(int index) const
{
    return IsValidIndex(index, "Gradient::GetColorTime") ? m_ColorTimes[index] : 0;
}

void Gradient::SetColorTime(int index, uint16_t time)
{
    if (IsValidIndex(index, "Gradient::SetColorTime"))
        m_ColorTimes[index] = time;
}

uint16_t Gradient::GetAlphaTime(int index) const
{
    return IsValidIndex(index, "Gradient::GetAlphaTime") ? m_AlphaTimes[index] : 0;
}

void Gradient::SetAlphaTime(int index, uint16_t time)
{
    if (IsValidIndex(index, "Gradient::SetAlphaTime"))
        m_AlphaTimes[index] = time;
}
