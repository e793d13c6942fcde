/*
 * Converts a rotation curve to bit-packed key times, values and slopes, and back.
 * CompressRotationCurve packs times as differences of hundredths of a second, each quaternion as
 * one 32-bit word and slopes as low-precision floats. DecompressRotationCurve checks that the
 * stored counts and sizes agree before it unpacks them in the same layout. Each pack function and
 * its unpack counterpart share that layout, so they must change together.
 */
#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/PackedBits.h"

namespace
{
constexpr int kSlopeBits = 6;

// The bits of component index among the three stored beside largest.
int ComponentBits(int index, int largest)
{
    // The component after the largest one, wrapping round, gets 9 bits and the other two get 10.
    // With 3 header bits this fills the word: 3 + 9 + 10 + 10 = 32. If w is largest, x is the
    // 9-bit one.
    return index == (largest + 1) % 4 ? 9 : 10;
}

void ToArray(const Quaternionf& q, float* c)
{
    c[0] = q.x;
    c[1] = q.y;
    c[2] = q.z;
    c[3] = q.w;
}
} // namespace

void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count)
{
    vector.m_NumItems = static_cast<uint32_t>(count);
    vector.m_Data.assign(4 * count, 0);
    for (size_t i = 0; i < count; ++i)
    {
        float c[4];
        ToArray(quaternions[i], c);
        // Only a strictly larger magnitude takes over, so of equal ones the lower index wins.
        int largest = 0;
        float magnitude = std::fabs(c[0]);
        for (int k = 1; k < 4; ++k)
        {
            if (std::fabs(c[k]) > magnitude)
            {
                largest = k;
                magnitude = std::fabs(c[k]);
            }
        }
        // Bits 0 and 1 hold the index of the largest component and bit 2 its sign. Its magnitude
        // is not stored, because UnpackQuaternions derives it from unit length.
        uint32_t word = static_cast<uint32_t>(largest) | (c[largest] < 0.0f ? 4u : 0u);
        int position = 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            float x = (c[k] + 1.0f) * 0.5f;
            // The negated test also turns NaN into 0, so the conversion to an integer below stays
            // defined.
            if (!(x > 0.0f))
                x = 0.0f;
            else if (x > 1.0f)
                x = 1.0f;
            // The conversion truncates. A component of 0 in 10 bits gives 511.5, stored as 511,
            // and reads back as about -0.001.
            word |= static_cast<uint32_t>(x * float(PackedBits::Mask(bits))) << position;
            position += bits;
        }
        std::memcpy(vector.m_Data.data() + 4 * i, &word, 4);
    }
}

// The destination must have room for m_NumItems quaternions, and m_Data must hold 4 bytes for
// each; DecompressRotationCurve checks the latter before calling.
void UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* destination)
{
    PackedBits::Reader reader(vector.m_Data.data(), vector.m_Data.size(), 32, 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        const uint32_t word = reader.Next();
        const int largest = static_cast<int>(word & 3);
        float c[4] = {};
        float sum = 0.0f;
        int position = 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = ComponentBits(k, largest);
            const uint32_t q = (word >> position) & PackedBits::Mask(bits);
            position += bits;
            c[k] = static_cast<float>(q / (double(PackedBits::Mask(bits)) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        // Quantisation (or an input that was not of unit length) can take the sum of the three
        // squares above 1; the largest component is then 0, not NaN.
        c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (word & 4)
            c[largest] = -c[largest];
        destination[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
}

void PackKeyTimes(PackedIntVector& vector, const QuaternionCurve::KeyArray& keys)
{
    // The base starts at 0, so it moves only for negative times. Keys that begin at 2 seconds keep
    // their offset from zero.
    float base = 0.0f;
    for (const auto& key : keys)
        base = std::min(base, key.time);
    std::vector<uint32_t> deltas(keys.size());
    uint32_t previous = 0;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const float hundredths = (keys[i].time - base) * 100.0f;
        // A time that is not finite stores the nearest representable step.
        uint32_t t = 0;
        // Converting an out-of-range float to an integer is undefined, so large values and
        // infinity are capped first. NaN fails both comparisons and stays 0.
        if (hundredths >= 4294967295.0f)
            t = 0xFFFFFFFFu;
        else if (hundredths > 0.0f)
            t = static_cast<uint32_t>(hundredths);
        // Times 0, 0.5 and 1.25 become steps 0, 50 and 125 and are stored as 0, 50 and 75. If a
        // step is smaller than the one before, the unsigned difference wraps, and the running sum
        // in UnpackKeyTimes wraps back.
        deltas[i] = t - previous;
        previous = t;
    }
    PackInts(vector, deltas.data(), deltas.size());
}

void UnpackKeyTimes(const PackedIntVector& vector, QuaternionCurve::KeyArray& keys)
{
    std::vector<uint32_t> deltas(vector.m_NumItems);
    UnpackInts(vector, deltas.data());
    keys.resize_initialized(vector.m_NumItems);
    uint32_t sum = 0;
    for (size_t i = 0; i < deltas.size(); ++i)
    {
        sum += deltas[i];
        // Multiplying in double keeps large sums exact until the single rounding to float.
        keys[i].time = static_cast<float>(double(sum) * 0.01);
    }
}

void CompressRotationCurve(CompressedAnimationCurve& compressed, const std::string& path, const QuaternionCurve& curve)
{
    const QuaternionCurve::KeyArray& keys = curve.GetKeys();
    const size_t count = keys.size();
    PackKeyTimes(compressed.m_Times, keys);

    std::vector<Quaternionf> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = keys[i].value;
    PackQuaternions(compressed.m_Values, values.data(), count);

    // One key whose in and out slopes differ makes the whole curve store both sets. No flag is
    // written: the reader tells the cases apart by 4 or 8 floats per key.
    bool storeOutSlopes = false;
    for (const auto& key : keys)
    {
        if (key.inSlope.x != key.outSlope.x || key.inSlope.y != key.outSlope.y || key.inSlope.z != key.outSlope.z ||
            key.inSlope.w != key.outSlope.w)
            storeOutSlopes = true;
    }
    // The in slopes of the whole curve come first, then the out slopes. With 3 keys, floats 0 to
    // 11 are in slopes and 12 to 23 are out slopes.
    std::vector<float> slopes((storeOutSlopes ? 8 : 4) * count);
    for (size_t i = 0; i < count; ++i)
    {
        ToArray(keys[i].inSlope, &slopes[4 * i]);
        if (storeOutSlopes)
            ToArray(keys[i].outSlope, &slopes[4 * (count + i)]);
    }
    PackFloats(compressed.m_Slopes, slopes.data(), 1, sizeof(float), static_cast<int>(slopes.size()), kSlopeBits, false);

    compressed.m_PreInfinity = curve.GetStoredPreInfinity();
    compressed.m_PostInfinity = curve.GetStoredPostInfinity();
    compressed.m_Path = path;
}

bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, std::string& path, QuaternionCurve& curve)
{
    QuaternionCurve::KeyArray& keys = curve.GetStoredKeys();
    // Held in 64 bits so that 4 * count and 8 * count cannot wrap for a damaged count.
    const uint64_t count = compressed.m_Times.m_NumItems;
    // Every key owns 4 real bytes of m_Values, which bounds the count before anything is sized
    // by it (times and slopes of 0 bits take no bytes at all).
    const bool consistent = CheckPackedBytes(compressed.m_Times) && CheckPackedBytes(compressed.m_Slopes) &&
                            compressed.m_Values.m_NumItems == count && compressed.m_Values.m_Data.size() >= 4 * count &&
                            (compressed.m_Slopes.m_NumItems == 4 * count || compressed.m_Slopes.m_NumItems == 8 * count);
    if (!consistent)
    {
        ORVEL_ERROR("The compressed rotation curve '%s' is damaged (%u times, %u values, %u slopes); it is left "
                    "without keys",
                    compressed.m_Path.c_str(), compressed.m_Times.m_NumItems, compressed.m_Values.m_NumItems,
                    compressed.m_Slopes.m_NumItems);
        // Drops keys the curve held before the call, so damaged data does not leave a mix of old
        // keys and new settings.
        keys.resize_initialized(0);
    }
    else
    {
        UnpackKeyTimes(compressed.m_Times, keys);
        std::vector<Quaternionf> values(count);
        UnpackQuaternions(compressed.m_Values, values.data());
        std::vector<float> slopes(compressed.m_Slopes.m_NumItems);
        UnpackFloats(compressed.m_Slopes, slopes.data(), 1, sizeof(float), 0);
        // With no keys, 4 * count and 8 * count are both 0, so the count alone cannot show that
        // out slopes exist.
        const bool hasOutSlopes = compressed.m_Slopes.m_NumItems == 8 * count && count != 0;
        for (size_t i = 0; i < count; ++i)
        {
            keys[i].value = values[i];
            const float* in = &slopes[4 * i];
            keys[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
            // When one set was stored, the out slope is the in slope, matching the equality
            // CompressRotationCurve checked.
            const float* out = hasOutSlopes ? &slopes[4 * (count + i)] : in;
            keys[i].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        }
    }
    // The keys were changed directly through GetStoredKeys, so whatever the curve cached from the
    // old ones has to be discarded, and again once the infinity modes change.
    curve.InvalidateCache();
    curve.SetStoredPreInfinity(compressed.m_PreInfinity);
    curve.InvalidateCache();
    curve.SetStoredPostInfinity(compressed.m_PostInfinity);
    curve.InvalidateCache();
    // The path and infinity modes are taken over even for damaged data; the return value tells the
    // caller whether the keys were restored.
    path = compressed.m_Path;
    return consistent;
}
