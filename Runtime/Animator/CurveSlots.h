#pragma once
// The 134 built-in curves an animator clip may carry, in slot order: the body's motion (0-6), the
// human root (7-13), the four IK goals (14-41, seven slots each), the 52 body muscles (42-93) and
// the finger values of the left (94-113) and right hand (114-133). A clip reaches them through its
// m_IndexArray, one curve number per slot.
//
// BuildCurveSlotNames fills the slot names and the hash index (the slots sorted by the CRC-32 of
// their names) once at start-up on the main thread; before it the names are empty and no hash is
// found. Everything else only reads them.

#include <cstdint>

namespace tarvok::animation
{
constexpr int kCurveSlotCount = 134;
constexpr int kMotionSlotBegin = 0;
constexpr int kRootSlotBegin = 7;
constexpr int kGoalSlotBegin = 14;
constexpr int kMuscleSlotBegin = 42;
constexpr int kLeftHandSlotBegin = 94;
constexpr int kRightHandSlotBegin = 114;
constexpr int kSlotNameCapacity = 128;

void BuildCurveSlotNames();

// The slot's name, "" before BuildCurveSlotNames or for a slot outside 0 to 133.
const char* GetCurveSlotName(int slot);

// The slot whose name has this CRC-32, or -1.
int FindCurveSlotByHash(uint32_t hash);

// The hash index: kCurveSlotCount pairs sorted by hash ascending (unsigned).
struct CurveSlotHash
{
    int slot;
    uint32_t hash;
};
const CurveSlotHash* GetCurveSlotHashIndex();
} // namespace tarvok::animation
