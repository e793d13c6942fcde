/*
 * Checks that curve slot numbers, slot names and name hashes agree with each other. Both tests
 * build the name table first, then look names up by slot, and the second also goes back from a
 * name's hash to its slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Tests/ZlibCrc.h"

using namespace tarvok::animation;

TEST(CurveSlots, NamesFollowTheSlotOrder)
{
    BuildCurveSlotNames();
    const struct
    {
        int slot;
        const char* name;
    } cases[] = {{0, "MotionT.x"},
                 {6, "MotionQ.w"},
                 {7, "RootT.x"},
                 {13, "RootQ.w"},
                 {14, "LeftFootT.x"},
                 {17, "LeftFootQ.x"},
                 {21, "RightFootT.x"},
                 {41, "RightHandQ.w"},
                 {42, "Spine Front-Back"},
                 {93, "Right Hand In-Out"},
                 {94, "LeftHand.Thumb.1 Stretched"},
                 {95, "LeftHand.Thumb.Spread"},
                 {98, "LeftHand.Index.1 Stretched"},
                 {114, "RightHand.Thumb.1 Stretched"},
                 {133, "RightHand.Little.3 Stretched"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetCurveSlotName(c.slot), c.name) << "slot " << c.slot;
    // The valid slots are 0 to 133, so these two lie one step outside each end. They must give an
    // empty string, which EXPECT_STREQ tells apart from null.
    EXPECT_STREQ(GetCurveSlotName(-1), "");
    EXPECT_STREQ(GetCurveSlotName(134), "");
}

TEST(CurveSlots, HashIndexIsSortedAndFindsEverySlot)
{
    BuildCurveSlotNames();
    const CurveSlotHash* index = GetCurveSlotHashIndex();
    // Strictly rising hashes also prove that no two names share one, so a hash leads to a single
    // slot.
    for (int i = 1; i < kCurveSlotCount; ++i)
        EXPECT_LT(index[i - 1].hash, index[i].hash);
    for (int slot = 0; slot < kCurveSlotCount; ++slot)
    {
        const uint32_t hash = ZlibCrc32(GetCurveSlotName(slot));
        EXPECT_EQ(FindCurveSlotByHash(hash), slot) << GetCurveSlotName(slot);
    }
    EXPECT_EQ(FindCurveSlotByHash(ZlibCrc32("Hips")), -1);
}
