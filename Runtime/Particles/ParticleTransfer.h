/*
 * Converts curves, colours and gradients to and from their stored form, with one Transfer template
 * serving reading, writing and the other passes. Each wrapper copies the current value into
 * locals, hands these to the pass under fixed names, and copies them back when the pass is a
 * reading one, which is decided at compile time. The order of the transfer calls is the stored
 * layout, so reordering them would break existing data. Curves and gradients are validated once
 * everything has been read.
 */
#pragma once
// The stored records of the core values particle modules hold: a keyframe curve
// ("AnimationCurve": "m_Curve" keys, "m_PreInfinity", "m_PostInfinity"), a gradient
// ("GradientNEW": eight "keyN" colours, eight "ctimeN" and eight "atimeN" times, the two key
// counts, aligned) and a 32-bit colour ("ColorRGBA": one "rgba" word, r in the low byte). Each
// wraps a reference to the value it stores.

#include <cstdint>
#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Gradient.h"

// Holds plain values rather than a reference, unlike the other wrappers, so that a vector of keys
// can be built and resized while reading.
struct StoredKeyframe
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;

    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

struct StoredCurve
{
    AnimationCurve& curve;

    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::vector<StoredKeyframe> keys;
        // A reading pass starts with an empty vector and lets the transfer fill it.
        if constexpr (!TransferFunction::IsReading())
            for (const Keyframe& key : curve.GetKeys())
                keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
        transfer.Transfer(keys, "m_Curve");
        // The locals start with the curve's present values, so a pass that leaves them untouched
        // changes nothing.
        int32_t pre = curve.GetStoredPreInfinity();
        int32_t post = curve.GetStoredPostInfinity();
        transfer.Transfer(pre, "m_PreInfinity");
        transfer.Transfer(post, "m_PostInfinity");
        if constexpr (TransferFunction::IsReading())
        {
            auto& stored = curve.GetStoredKeys();
            // The old keys are cleared first, otherwise the read ones would be added behind them.
            stored.clear();
            for (const StoredKeyframe& key : keys)
                stored.push_back(Keyframe(key.time, key.value, key.inSlope, key.outSlope));
            curve.SetStoredPreInfinity(pre);
            curve.SetStoredPostInfinity(post);
            // Comes last, since it needs both the keys and the infinity modes in place.
            curve.ValidateAfterRead();
        }
    }
};

struct StoredColor32
{
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Red 0x11, green 0x22, blue 0x33 and alpha 0x44 give 0x44332211. The casts come before
        // the shifts, so a high alpha does not overflow a signed int.
        uint32_t rgba = uint32_t(color.r) | (uint32_t(color.g) << 8) | (uint32_t(color.b) << 16) | (uint32_t(color.a) << 24);
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::IsReading())
            color = ColorRGBA32(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24);
    }
};

// The eight slots of keys and times are stored whatever the key counts say, which keeps the
// record's size fixed.
struct StoredGradient
{
    Gradient& gradient;

    static const char* GetTypeString() { return "GradientNEW"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < 8; ++i)
        {
            // The wrapper refers to this local copy, not to the gradient, so a read colour has to
            // be put back with SetKey.
            ColorRGBA32 key = gradient.GetKey(i);
            StoredColor32 stored {key};
            transfer.Transfer(stored, kKeys[i]);
            if constexpr (TransferFunction::IsReading())
                gradient.SetKey(i, key);
        }
        for (int i = 0; i < 8; ++i)
        {
            uint16_t time = gradient.GetColorTime(i);
            transfer.Transfer(time, kColorTimes[i]);
            if constexpr (TransferFunction::IsReading())
                gradient.SetColorTime(i, time);
        }
        for (int i = 0; i < 8; ++i)
        {
            uint16_t time = gradient.GetAlphaTime(i);
            transfer.Transfer(time, kAlphaTimes[i]);
            if constexpr (TransferFunction::IsReading())
                gradient.SetAlphaTime(i, time);
        }
        uint8_t colorCount = gradient.GetNumColorKeys();
        uint8_t alphaCount = gradient.GetNumAlphaKeys();
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        // The two counts take one byte each, so padding is needed before whatever follows.
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            gradient.SetNumColorKeys(colorCount);
            gradient.SetNumAlphaKeys(alphaCount);
            // Runs after the keys, times and counts have been set, so it sees the complete
            // gradient.
            gradient.ValidateAfterRead();
        }
    }
};
