/*
 * Hashes names into CRC-32 ids and keeps one table pairing fixed names with their ids. The first
 * request for the table hashes the name list in order, so a name's position is its index for
 * callers. All hashing here goes through one function that wraps the engine's global CRC routines.
 */
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

#include <cstring>

#include "Runtime/Serialization/WebFile.h"

namespace tarvok
{
namespace
{
// Order matters: a name inserted before "GravityWeight" would move it off index 43, which
// kGravityWeightNamedConstant holds. A surplus name does not compile, but a shortfall leaves null
// pointers for strlen to read.
constexpr const char* kNames[kNamedConstantCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax",
    "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC",
    "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI",
    "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT",
    "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ",
    "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet",
    "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
    "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};

struct NamedConstantTable
{
    NamedConstantID records[kNamedConstantCount];
    NamedConstantTable()
    {
        std::memset(records, 0, sizeof(records));
        for (int i = 0; i < kNamedConstantCount; ++i)
            records[i] = {CRC32(kNames[i], std::strlen(kNames[i])), kNames[i]};
    }
};
} // namespace

// Complementing crc undoes the final complement of an earlier result, so that result can be passed
// straight back in; 0 becomes the starting register 0xFFFFFFFF. The leading :: is essential, as
// the unqualified name would call this function again.
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    // The engine's one CRC-32 (the web files' register form): continue the register of crc.
    return ::CRC32End(::CRC32Update(~crc, data, length));
}

uint32_t CRC32(const void* data, size_t length) { return CRC32Update(0, data, length); }

const NamedConstantID* GetNamedConstantTable()
{
    // A function-local static: its initialisation is the one-time guard.
    static const NamedConstantTable table;
    return table.records;
}

uint32_t GetNamedConstantID(int index) { return GetNamedConstantTable()[index].id; }
} // namespace tarvok
