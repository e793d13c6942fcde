#pragma once
// Compressed rotation curves: an animation clip may keep a rotation curve (a path and a
// quaternion curve: keys of time, value, in- and out-slope, and the two wrap modes) packed in a
// CompressedAnimationCurve record, built on the packed bit vectors (PackedBitVector.h):
//   key times    in hundredths of a second, each as the difference from the previous key's
//                (times are shifted so the earliest is 0 when any is negative; the shift is lost)
//   values       32 bits a quaternion: a 3-bit header (the index of the largest-magnitude
//                component in its low 2 bits, 1 in its third bit when that component is
//                negative), then the three other components by increasing index, the one after
//                the largest (cyclically) in 9 bits, the other two in 10 bits, each stored as
//                trunc(clamp((c + 1) / 2, 0, 1) x (2^bits - 1)); the largest is rebuilt from the
//                unit length
//   slopes       6 bits each over the range of all slopes: the in-slopes of all keys, then their
//                out-slopes unless every key's out-slope equals its in-slope
// The clip decides when to compress and warns about negative key times itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Meshes/PackedBitVector.h"

// The quaternion form of the packed bit vector: no bit size field, 32 bits an item.
struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    std::string m_Path;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};

void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count);
// Writes m_NumItems quaternions.
void UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* destination);

void PackKeyTimes(PackedIntVector& vector, const QuaternionCurve::KeyArray& keys);
// Resizes keys to m_NumItems and sets their times (their other fields are left as they were).
void UnpackKeyTimes(const PackedIntVector& vector, QuaternionCurve::KeyArray& keys);

void CompressRotationCurve(CompressedAnimationCurve& compressed, const std::string& path, const QuaternionCurve& curve);
// Rebuilds the keys, the wrap modes and the path. A record read from outside whose vectors do not
// agree (values or slopes for another key count, byte arrays shorter than their items) is
// reported and gives a curve without keys; false then.
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, std::string& path, QuaternionCurve& curve);
