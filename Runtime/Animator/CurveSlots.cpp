#include "Runtime/Animator/CurveSlots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/HandPose.h"
#include "Runtime/Animator/Human.h"

namespace tarvok::animation
{
namespace
{
const char* const kSlotMotionRootNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                            "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                            "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
// The goals' bones: left foot, right foot, left hand, right hand.
constexpr int kSlotGoalBones[] = {5, 6, 17, 18};

char gSlotNames[kCurveSlotCount][kSlotNameCapacity];
CurveSlotHash gSlotHashes[kCurveSlotCount];
bool gSlotNamesBuilt = false;

void SetSlotName(int slot, const char* name)
{
    std::strncpy(gSlotNames[slot], name, kSlotNameCapacity);
    gSlotNames[slot][kSlotNameCapacity - 1] = '\0';
}
} // namespace

void BuildCurveSlotNames()
{
    int slot = 0;
    for (const char* name : kSlotMotionRootNames)
        SetSlotName(slot++, name);
    char composed[kSlotNameCapacity];
    for (int goalBone : kSlotGoalBones)
    {
        const char* goal = human::kBodyBoneNames[goalBone];
        for (const char* component : {".x", ".y", ".z"})
        {
            std::snprintf(composed, sizeof(composed), "%sT%s", goal, component);
            SetSlotName(slot++, composed);
        }
        for (const char* component : {".x", ".y", ".z", ".w"})
        {
            std::snprintf(composed, sizeof(composed), "%sQ%s", goal, component);
            SetSlotName(slot++, composed);
        }
    }
    for (const char* muscle : human::kBodyMuscleNames)
        SetSlotName(slot++, muscle);
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (int finger = 0; finger < hand::kFingerCount; ++finger)
            for (int motion = 0; motion < hand::kMotionCount; ++motion)
            {
                std::snprintf(composed, sizeof(composed), "%s%s.%s", hand, hand::GetFingerName(finger),
                              hand::GetFingerMotionName(motion));
                SetSlotName(slot++, composed);
            }

    for (int s = 0; s < kCurveSlotCount; ++s)
        gSlotHashes[s] = {s, CRC32(gSlotNames[s], std::strlen(gSlotNames[s]))};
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
    if (!gSlotNamesBuilt)
        return -1;
    const CurveSlotHash* end = gSlotHashes + kCurveSlotCount;
    const CurveSlotHash* found =
        std::lower_bound(static_cast<const CurveSlotHash*>(gSlotHashes), end, hash, [](const CurveSlotHash& entry, uint32_t h) { return entry.hash < h; });
    return found != end && found->hash == hash ? found->slot : -1;
}

const CurveSlotHash* GetCurveSlotHashIndex()
{
    return gSlotHashes;
}
} // namespace tarvok::animation
