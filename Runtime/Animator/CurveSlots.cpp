/*
 * Builds a fixed table of curve names, one per slot, and an index from name hash to slot.
 * BuildCurveSlotNames has to run before the lookups give useful answers. It fills the names first,
 * then hashes and sorts them, and the hash search relies on that order. The tables are shared by
 * the whole program and live as long as it does.
 */
#include "Runtime/Animator/CurveSlots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"

namespace tarvok::animation
{
namespace
{
// Position decides the slot number: these names take slots 0 to 13, so a reordering renumbers
// curves.
const char* const kSlotMotionRootNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                            "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                            "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
const char* const kSlotGoalNames[] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kSlotMuscleNames[] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};
const char* const kSlotFingerNames[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kSlotFingerValueNames[] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// A muscle name added or dropped by mistake would shift the finger slots; this stops the build
// instead.
static_assert(sizeof(kSlotMuscleNames) / sizeof(kSlotMuscleNames[0]) == 52);

// Static storage starts as zeros, so every name reads as an empty string until the table is built.
char gSlotNames[kCurveSlotCount][kSlotNameCapacity];
CurveSlotHash gSlotHashes[kCurveSlotCount];
bool gSlotNamesBuilt = false;

void SetSlotName(int slot, const char* name)
{
    std::strncpy(gSlotNames[slot], name, kSlotNameCapacity);
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by hand
    // and a long name is cut short.
    gSlotNames[slot][kSlotNameCapacity - 1] = '\0';
}
} // namespace

// Slots are handed out by one running counter: 14 root names, 28 goal names, 52 muscles and 40
// finger values, 134 in all. kCurveSlotCount has to agree with that sum.
void BuildCurveSlotNames()
{
    int slot = 0;
    for (const char* name : kSlotMotionRootNames)
        SetSlotName(slot++, name);
    char composed[kSlotNameCapacity];
    for (const char* goal : kSlotGoalNames)
    {
        for (const char* component : {".x", ".y", ".z"})
        {
            std::snprintf(composed, sizeof(composed), "%sT%s", goal, component);
            SetSlotName(slot++, composed);
        }
        // Each goal takes seven slots, translation before rotation: LeftFootT.x is 14, LeftFootQ.x
        // is 17 and RightFootT.x is 21.
        for (const char* component : {".x", ".y", ".z", ".w"})
        {
            std::snprintf(composed, sizeof(composed), "%sQ%s", goal, component);
            SetSlotName(slot++, composed);
        }
    }
    for (const char* muscle : kSlotMuscleNames)
        SetSlotName(slot++, muscle);
    // The left hand begins at slot 94 with "LeftHand.Thumb.1 Stretched", the right hand at 114.
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : kSlotFingerNames)
            for (const char* value : kSlotFingerValueNames)
            {
                std::snprintf(composed, sizeof(composed), "%s%s.%s", hand, finger, value);
                SetSlotName(slot++, composed);
            }

    for (int s = 0; s < kCurveSlotCount; ++s)
        gSlotHashes[s] = {s, CRC32(gSlotNames[s], std::strlen(gSlotNames[s]))};
    // Sorting breaks the slot order, which is why each entry carries its slot beside the hash.
    std::sort(gSlotHashes, gSlotHashes + kCurveSlotCount,
              [](const CurveSlotHash& a, const CurveSlotHash& b) { return a.hash < b.hash; });
    gSlotNamesBuilt = true;
}

const char* GetCurveSlotName(int slot)
{
    if (slot < 0 || slot >= kCurveSlotCount)
        return "";
    return gSlotNames[slot];
}

int FindCurveSlotByHash(uint32_t hash)
{
    // Before the build the index is all zeros, and a search for hash 0 would wrongly find slot 0.
    if (!gSlotNamesBuilt)
        return -1;
    const CurveSlotHash* end = gSlotHashes + kCurveSlotCount;
    const CurveSlotHash* found =
        std::lower_bound(static_cast<const CurveSlotHash*>(gSlotHashes), end, hash, [](const CurveSlotHash& entry, uint32_t h) { return entry.hash < h; });
    // lower_bound gives the first entry not below the hash, which may be a different one or the
    // end, so both are checked.
    return found != end && found->hash == hash ? found->slot : -1;
}

const CurveSlotHash* GetCurveSlotHashIndex()
{
    // The entries are ordered by hash, not by slot, and there are kCurveSlotCount of them.
    return gSlotHashes;
}
} // namespace tarvok::animation
