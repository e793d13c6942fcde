/*
 * Tests string handles that either point at a fixed table entry or share a counted heap copy.
 * Ownership is checked from outside through the memory manager: a test notes the statistics of a
 * label first and compares block counts after later steps, so a leak or a second allocation shows
 * as a difference. Copying or assigning a handle raises the count, and releasing, reassigning or
 * destroying it lowers it until the last holder frees the copy. The inner scopes matter, since the
 * handles must be destroyed before the final comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/InternedString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

namespace
{
MemoryManager::LabelStats StatsOf(MemoryLabel label)
{
    return GetMemoryManager().GetLabelStats(label);
}
} // namespace

TEST(InternedString, TheTableHoldsTheEmptyTextAndTextMesh)
{
    ASSERT_EQ(GetInternedStringTableSize(), 2);
    EXPECT_STREQ(GetInternedStringTableEntry(0), "");
    EXPECT_STREQ(GetInternedStringTableEntry(1), "TextMesh");
    // Entry 2 is one past the end and gives null.
    EXPECT_EQ(GetInternedStringTableEntry(2), nullptr);
}

TEST(InternedString, TableTextsShareTheEntryWithoutAllocating)
{
    const MemoryManager::LabelStats before = StatsOf(kMemBaseObject);
    InternedString textMesh("TextMesh", kMemBaseObject);
    InternedString empty("", kMemBaseObject);
    EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks);
    EXPECT_FALSE(textMesh.IsHeapCopy());
    EXPECT_EQ(textMesh.c_str(), GetInternedStringTableEntry(1));
    EXPECT_EQ(empty.c_str(), GetInternedStringTableEntry(0));
    // Table entries are not counted, so the count reads 0 even while a handle uses one.
    EXPECT_EQ(textMesh.GetReferenceCount(), 0u);

    InternedString other;
    other.InitEmpty();
    EXPECT_EQ(other.c_str(), GetInternedStringTableEntry(0));
    EXPECT_TRUE(other.empty());
}

TEST(InternedString, OtherTextsGetOneSharedCountedCopyFreedOnce)
{
    const MemoryManager::LabelStats before = StatsOf(kMemBaseObject);
    {
        InternedString a("Main Camera", kMemBaseObject);
        EXPECT_TRUE(a.IsHeapCopy());
        EXPECT_EQ(a.GetReferenceCount(), 1u);
        EXPECT_EQ(a.GetCopyLabel(), kMemBaseObject);
        EXPECT_STREQ(a.c_str(), "Main Camera");
        EXPECT_EQ(a.length(), 11u);
        EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks + 1);

        InternedString b;
        b.Assign(a);
        EXPECT_EQ(b.GetHandle(), a.GetHandle());
        EXPECT_EQ(a.GetReferenceCount(), 2u);

        InternedString c(b); // copy construction shares too
        EXPECT_EQ(a.GetReferenceCount(), 3u);
        c = a; // self-equal handle: no change
        EXPECT_EQ(a.GetReferenceCount(), 3u);
        // Three holders before this, two after; a's own release then leaves b as the last.
        c.Release();
        EXPECT_TRUE(c.IsNull());

        a.Release();
        EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks + 1); // b still holds it
        EXPECT_EQ(b.GetReferenceCount(), 1u);
        EXPECT_STREQ(b.c_str(), "Main Camera");
    }
    EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks);
    // The bytes must balance too, not only the number of blocks.
    EXPECT_EQ(StatsOf(kMemBaseObject).bytes, before.bytes);
}

TEST(InternedString, CreateAndAssignReleaseTheOldText)
{
    const MemoryManager::LabelStats before = StatsOf(kMemString);
    InternedString a("first", kMemString);
    a.Create("second", kMemString);
    EXPECT_EQ(StatsOf(kMemString).blocks, before.blocks + 1);
    InternedString b("third", kMemString);
    // Frees "third", which only b held, and makes b the second holder of "second", so just one
    // block remains.
    b = a;
    EXPECT_EQ(StatsOf(kMemString).blocks, before.blocks + 1);
    EXPECT_EQ(b, a);
    a.Create(nullptr, kMemString);
    EXPECT_TRUE(a.IsNull());
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_EQ(a.length(), 0u);
    // b was the last holder of "second" after a became null, so moving b to the table entry frees
    // it.
    b.InitEmpty();
    EXPECT_EQ(StatsOf(kMemString).blocks, before.blocks);

    // Re-creating from the handle's own text must not read the copy it releases.
    InternedString self("own text", kMemString);
    self.Create(self.c_str(), kMemString);
    EXPECT_STREQ(self.c_str(), "own text");
    // Points into the middle of the handle's own copy: skipping "own " leaves "text".
    self.Create(self.c_str() + 4, kMemString);
    EXPECT_STREQ(self.c_str(), "text");
}

TEST(InternedString, ComparisonsAreByText)
{
    InternedString a("Cube", kMemString);
    InternedString b("Cube", kMemString); // a separate copy
    InternedString c("Sphere", kMemString);
    InternedString null;
    InternedString empty;
    empty.InitEmpty();
    EXPECT_NE(a.GetHandle(), b.GetHandle());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_TRUE(a == "Cube");
    EXPECT_TRUE(a != "cube");
    EXPECT_TRUE(null == empty);
    // A null handle, the empty text and a null pointer all compare equal.
    EXPECT_TRUE(null == static_cast<const char*>(nullptr));
}

TEST(InternedString, LabelsThatDoNotFitTheHeaderAreReported)
{
    CapturedReports reports;
    InternedString a("big label", 0x12345);
    // 0x12345 is 74565 in decimal. The text is still stored, only under the default label.
    EXPECT_TRUE(reports.Contains("memory label 74565 does not fit a string header"));
    EXPECT_EQ(a.GetCopyLabel(), InternedString::kDefaultLabel);
    EXPECT_STREQ(a.c_str(), "big label");
}

TEST(InternedString, AFullCountGivesAFreshCopyInsteadOfWrapping)
{
    const MemoryManager::LabelStats before = StatsOf(kMemBaseObject);
    {
        InternedString original("shared by many", kMemBaseObject);
        // With 65535 as the limit, these 65534 holders and the original fill the count exactly.
        std::vector<InternedString> holders(InternedString::kMaxReferenceCount - 1);
        for (InternedString& holder : holders)
            holder = original;
        ASSERT_EQ(original.GetReferenceCount(), 0xFFFFu);

        InternedString extra(original);
        EXPECT_NE(extra.GetHandle(), original.GetHandle());
        EXPECT_EQ(extra.GetReferenceCount(), 1u);
        EXPECT_EQ(extra.GetCopyLabel(), kMemBaseObject);
        EXPECT_EQ(extra, original);
        EXPECT_EQ(original.GetReferenceCount(), 0xFFFFu);
        // One block for the shared copy and one for extra's own.
        EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks + 2);

        holders.clear();
        EXPECT_EQ(original.GetReferenceCount(), 1u);
        EXPECT_STREQ(original.c_str(), "shared by many");
    }
    EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks);
}

namespace
{
struct SharedCopyWork
{
    const InternedString* source;
    int rounds;
};

void* CopyAndReleaseRepeatedly(void* userData)
{
    const SharedCopyWork* work = static_cast<const SharedCopyWork*>(userData);
    for (int i = 0; i < work->rounds; ++i)
    {
        // Each round takes two references and drops both at the end of the loop body, so four
        // threads raise the count to 9 at most, far from the limit.
        InternedString copy(*work->source);
        InternedString second;
        second = copy;
    }
    return nullptr;
}
} // namespace

TEST(InternedString, CountsStayExactUnderConcurrentSharing)
{
    const MemoryManager::LabelStats before = StatsOf(kMemBaseObject);
    {
        InternedString source("threaded", kMemBaseObject);
        SharedCopyWork work{&source, 20000};
        constexpr int kThreads = 4;
        std::unique_ptr<Thread> threads[kThreads];
        for (auto& thread : threads)
        {
            thread = std::make_unique<Thread>();
            thread->Run(CopyAndReleaseRepeatedly, &work);
        }
        // The threads read work and source from this stack frame, so all of them must end before
        // the scope does.
        for (auto& thread : threads)
            thread->WaitForExit(false);
        EXPECT_EQ(source.GetReferenceCount(), 1u);
        EXPECT_STREQ(source.c_str(), "threaded");
    }
    EXPECT_EQ(StatsOf(kMemBaseObject).blocks, before.blocks);
}
