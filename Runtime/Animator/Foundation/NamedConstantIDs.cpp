#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

#include <array>
#include <cstring>

namespace tarvok
{
namespace
{
constexpr std::array<uint32_t, 256> MakeCRCTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
// Filled at compile time, so it is ready before any code of the run asks for an id.
constexpr std::array<uint32_t, 256> kCRCTable = MakeCRCTable();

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

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
    for (size_t i = 0; i < length; ++i)
        c = kCRCTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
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
