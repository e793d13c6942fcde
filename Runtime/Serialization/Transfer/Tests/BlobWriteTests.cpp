/*
 * Checks blobs from both sides: what the writer lays down, and what validation accepts or refuses.
 * The record types describe their fields through a templated Transfer, so one description drives
 * both the writing and the validation. The round-trip tests build a tree in ordinary memory, write
 * it to a buffer, copy that to other aligned storage and compare the validated tree there with the
 * source. Lower-level tests drive the writer by hand with Push, scalars, pointer slots and Pop,
 * while the corrupt cases set raw words without a writer.
 */
#include "Runtime/Serialization/Transfer/BlobWrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/Transfer/BlobRead.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
struct Key
{
    float time;
    float value;
    uint16_t flags;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(flags, "flags");
    }
};

// Aligned more strictly than the records that point at it, so the writer has to leave a gap where
// the buffer end is not a multiple of 16.
struct alignas(16) Pose
{
    float v[4];

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

// keyCount lies at 0, keys at 4, tag at 12, pose at 16 and weight at 24, so three bytes after the
// tag are padding. An array and its count go together: null keys need keyCount 0, or the writer
// stops with an error.
struct Node
{
    uint32_t keyCount = 0;
    OffsetPtr<Key> keys;
    uint8_t tag = 0;
    OffsetPtr<Pose> pose;
    double weight = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keyCount, "keyCount");
        transfer.TransferBlobArray(keys, keyCount, "keys");
        transfer.Transfer(tag, "tag");
        transfer.TransferBlobPointer(pose, "pose");
        transfer.Transfer(weight, "weight");
    }
};

// Holds nodes both behind a pointer and in place. With an 8-byte aligned double in Node,
// inlineNode starts at 16, not at 12 where the slot ends, and its fields belong to the root's own
// block.
struct Root
{
    uint32_t nodeCount = 0;
    OffsetPtr<Node> nodes;
    Node inlineNode;
    uint8_t flag = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nodeCount, "nodeCount");
        transfer.TransferBlobArray(nodes, nodeCount, "nodes");
        transfer.Transfer(inlineNode, "inlineNode");
        transfer.Transfer(flag, "flag");
    }
};

// Two arrays of plain values, for the merging cases.
struct TwoArrays
{
    uint32_t firstCount = 0;
    OffsetPtr<uint32_t> first;
    uint32_t secondCount = 0;
    OffsetPtr<uint32_t> second;
    uint32_t after = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstCount, "firstCount");
        transfer.TransferBlobArray(first, firstCount, "first");
        transfer.Transfer(secondCount, "secondCount");
        transfer.TransferBlobArray(second, secondCount, "second");
        transfer.Transfer(after, "after");
    }
};

// The holder's block comes after the top's own array, so a merged pointer in it aims backwards.
struct Holder
{
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(values, count, "values");
    }
};
struct Top
{
    uint32_t count = 0;
    OffsetPtr<uint32_t> values;
    OffsetPtr<Holder> holder;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(values, count, "values");
        transfer.TransferBlobPointer(holder, "holder");
    }
};

// A source tree in ordinary memory: nodes, keys and poses each in their own heap storage.
struct SourceTree
{
    std::vector<Key> keys0 {{0.0f, 1.0f, 3}, {0.5f, 2.0f, 0}, {1.0f, -1.0f, 0xffff}};
    std::vector<Key> keys1 {{2.0f, 4.0f, 7}};
    std::unique_ptr<Pose> pose = std::make_unique<Pose>(Pose {{1, 2, 3, 4}});
    // Not resized once the constructor has run: root.nodes stores the distance to this storage,
    // and a reallocation would leave it aimed at freed memory.
    std::vector<Node> nodes = std::vector<Node>(2);
    Root root;

    SourceTree()
    {
        nodes[0].keyCount = 3;
        nodes[0].keys.Set(keys0.data());
        nodes[0].tag = 9;
        nodes[0].pose.Set(pose.get());
        nodes[0].weight = 0.25;
        nodes[1].keyCount = 1;
        nodes[1].keys.Set(keys1.data());
        nodes[1].weight = -8.0;
        root.nodeCount = 2;
        root.nodes.Set(nodes.data());
        root.inlineNode.keyCount = 1;
        // The same key storage as the second node's. Without merging it is written once for each,
        // which is why the size bound in the round-trip test counts five keys: 3 + 1 + 1.
        root.inlineNode.keys.Set(keys1.data());
        root.inlineNode.tag = 4;
        root.flag = 1;
    }
};

// A failed ASSERT returns from this helper alone. That keeps the loop from indexing keys that are
// not there, while the calling test carries on.
void ExpectSameNode(const Node& expected, const Node& actual)
{
    ASSERT_EQ(actual.keyCount, expected.keyCount);
    for (uint32_t i = 0; i < expected.keyCount; ++i)
    {
        // Compared field by field, since the two padding bytes at the end of a key need not match
        // between heap and blob.
        EXPECT_EQ(actual.keys[i].time, expected.keys[i].time);
        EXPECT_EQ(actual.keys[i].value, expected.keys[i].value);
        EXPECT_EQ(actual.keys[i].flags, expected.keys[i].flags);
    }
    EXPECT_EQ(actual.tag, expected.tag);
    ASSERT_EQ(actual.pose.IsNull(), expected.pose.IsNull());
    if (!expected.pose.IsNull())
    {
        EXPECT_EQ(std::memcmp(actual.pose->v, expected.pose->v, sizeof(Pose)), 0);
    }
    EXPECT_EQ(actual.weight, expected.weight);
}

void ExpectSameTree(const Root& expected, const Root& actual)
{
    ASSERT_EQ(actual.nodeCount, expected.nodeCount);
    for (uint32_t i = 0; i < expected.nodeCount; ++i)
        ExpectSameNode(expected.nodes[i], actual.nodes[i]);
    ExpectSameNode(expected.inlineNode, actual.inlineNode);
    EXPECT_EQ(actual.flag, expected.flag);
}

// 16-byte aligned storage holding a copy of the bytes, somewhere else in memory.
struct AlignedCopy
{
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes with shift 16 round
    // up to 64, plus 16 gives 80. The extra 16 keep the request above zero for an empty buffer.
    // data stays 16-byte aligned as long as shift is a multiple of 16.
    explicit AlignedCopy(const dynamic_array<uint8_t>& bytes, size_t shift = 0)
        : storage(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + shift + 15) / 16 * 16 + 16))), size(bytes.size())
    {
        data = storage + shift;
        if (size != 0)
            std::memcpy(data, bytes.data(), size);
    }
    ~AlignedCopy() { std::free(storage); }
    uint8_t* storage;
    uint8_t* data;
    size_t size;
};

// Copies the bytes out, since a position in the buffer need not be aligned for T. The caller keeps
// position + sizeof(T) within the buffer.
template <class T>
T ReadAt(const dynamic_array<uint8_t>& buffer, size_t position)
{
    T value;
    std::memcpy(&value, buffer.data() + position, sizeof(T));
    return value;
}
} // namespace

TEST(BlobWriter, PointerTargetsStartAtTheBufferEndRoundedToTheirAlignment)
{
    struct Case
    {
        uint32_t alignment;
        uint32_t expectedTarget;
    };
    for (const Case& test : {Case {4, 12}, Case {16, 16}})
    {
        SCOPED_TRACE(test.alignment);
        dynamic_array<uint8_t> buffer;
        BlobWriter writer(buffer);
        // A new writer already counts as having a pointer pending: the root block is pushed in the
        // same way as a pointer's target, and the push clears the state.
        EXPECT_TRUE(writer.IsPointerPending());
        const uint32_t first = 0x11111111;
        // Room for one 4-byte scalar and one 8-byte slot, so the buffer ends at 12 when the
        // pointer is opened. Alignment 4 puts the target right there, alignment 16 moves it to 16.
        writer.Push(12, nullptr, 16);
        EXPECT_FALSE(writer.IsPointerPending());
        writer.WriteScalar(&first, 4);
        BlobWriter::ReduceCopyInfo reduce;
        writer.TransferOffsetPtr(true, &reduce, test.alignment);
        EXPECT_TRUE(writer.IsPointerPending());
        EXPECT_EQ(reduce.slotPosition, 4u);
        EXPECT_EQ(reduce.targetPosition, test.expectedTarget);
        // Taken before the alignment gap, so it is 12 for both alignments.
        EXPECT_EQ(reduce.sizeBeforeTarget, 12u);
        writer.Push(8, nullptr, test.alignment);
        const uint32_t second = 0x22222222;
        writer.WriteScalar(&second, 4);
        writer.Pop();
        writer.Pop();
        EXPECT_EQ(writer.GetBlockDepth(), 0u);
        EXPECT_FALSE(writer.HasError());

        ASSERT_EQ(buffer.size(), test.expectedTarget + 8);
        // Distances count from the slot at 4, not from the start of the buffer: 12 - 4 = 8, or 16
        // - 4 = 12.
        EXPECT_EQ(ReadAt<int32_t>(buffer, 4), static_cast<int32_t>(test.expectedTarget - 4));
        EXPECT_EQ(ReadAt<int32_t>(buffer, 8), 0); // the slot's sign word
        EXPECT_EQ(ReadAt<uint32_t>(buffer, test.expectedTarget), second);
        // Alignment gap zero-filled.
        for (uint32_t i = 12; i < test.expectedTarget; ++i)
            EXPECT_EQ(buffer[i], 0);
    }
}

TEST(BlobWriter, NullPointerStoresZeroAndTheNextFieldFollowsTheSlot)
{
    Node node;
    node.keyCount = 0;
    node.tag = 0xab;
    node.weight = 3.5;
    dynamic_array<uint8_t> buffer;
    BlobWriter writer(buffer);
    writer.Transfer(node, "Base");
    ASSERT_FALSE(writer.HasError());
    ASSERT_EQ(buffer.size(), sizeof(Node));
    EXPECT_EQ(ReadAt<uint64_t>(buffer, offsetof(Node, keys)), 0u);
    EXPECT_EQ(buffer[offsetof(Node, tag)], 0xab);
    EXPECT_EQ(ReadAt<uint64_t>(buffer, offsetof(Node, pose)), 0u);
    EXPECT_EQ(ReadAt<double>(buffer, offsetof(Node, weight)), 3.5);
}

TEST(BlobWriter, ScalarsAndOffsetsFollowTheTargetPlatformAndByteOrder)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        int targetPlatform;
        uint32_t slotSize;
    };
    const Case cases[] = {
        {"running platform", 0, BlobWriter::kNoTargetPlatform, 8},
        {"running platform, swapped", kTransferSwapEndian, BlobWriter::kNoTargetPlatform, 8},
        {"narrow target", 0, 9, 4},
        {"wide target", 0, 19, 8},
        {"wide target, swapped", kTransferSwapEndian, 25, 8},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const bool swap = (test.flags & kTransferSwapEndian) != 0;
        dynamic_array<uint8_t> buffer;
        BlobWriter writer(buffer, test.flags, test.targetPlatform);
        const uint32_t word = 0x01020304;
        const uint16_t half = 0x0a0b;
        const uint64_t wide = 0x1112131415161718ull;
        // The whole record of 40 bytes is reserved at once, so the target lands at 40 whether the
        // slot at 24 takes 4 or 8 bytes.
        writer.Push(40, nullptr, 8);
        writer.WriteScalar(&word, 4);
        writer.WriteScalar(&word, 4);
        writer.WriteScalar(&half, 2);
        writer.WriteScalar(&wide, 8); // aligned to 8: at 16
        writer.AlignCursor(3);
        writer.TransferOffsetPtr(true, nullptr, 4); // at 24
        writer.Push(4, nullptr, 4);                 // at 40
        writer.Pop();
        writer.Pop();
        ASSERT_FALSE(writer.HasError());

        const uint8_t wordBytes[] = {0x04, 0x03, 0x02, 0x01};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(buffer[i], swap ? wordBytes[3 - i] : wordBytes[i]);
            EXPECT_EQ(buffer[4 + i], buffer[i]);
        }
        EXPECT_EQ(buffer[8], swap ? 0x0a : 0x0b);
        EXPECT_EQ(buffer[16], swap ? 0x11 : 0x18);
        EXPECT_EQ(buffer[23], swap ? 0x18 : 0x11);
        // The offset 40 - 24 = 16, in the slot's width and byte order.
        const size_t offsetWidth = test.targetPlatform == 19 || test.targetPlatform == 25 ? 8 : 4;
        // Without a target platform the slot takes 8 bytes, but just its 4-byte low word is
        // compared here, since the other word only repeats the sign.
        std::vector<uint8_t> slot(buffer.begin() + 24, buffer.begin() + 24 + offsetWidth);
        std::vector<uint8_t> expected(offsetWidth, 0);
        // 16 fits in one byte, so the rest of the slot is zero. That byte comes first normally and
        // last when swapped.
        expected[swap ? offsetWidth - 1 : 0] = 16;
        EXPECT_EQ(slot, expected);
        EXPECT_EQ(test.slotSize, writer.HasNoTargetPlatform() ? 8u : static_cast<uint32_t>(offsetWidth));
    }
}

TEST(BlobWriter, TreeFromOrdinaryMemoryReadsBackInPlaceWhereverTheBlockIsCopied)
{
    SourceTree source;
    dynamic_array<uint8_t> buffer;
    BlobWriter writer(buffer);
    writer.Transfer(source.root, "Base");
    ASSERT_FALSE(writer.HasError());
    EXPECT_EQ(writer.GetBlockDepth(), 0u);
    // Root, then its nodes, then what each node points at, depth first.
    EXPECT_GE(buffer.size(), sizeof(Root) + 2 * sizeof(Node) + 5 * sizeof(Key) + sizeof(Pose));

    for (size_t shift : {size_t(0), size_t(16), size_t(48)})
    {
        SCOPED_TRACE(shift);
        AlignedCopy copy(buffer, shift);
        std::string error;
        const Root* root = ValidateBlob<Root>(copy.data, copy.size, &error);
        ASSERT_NE(root, nullptr) << error;
        EXPECT_EQ(static_cast<const void*>(root), copy.data);
        ExpectSameTree(source.root, *root);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(root->nodes[0].pose.Get()) % 16, 0u);
    }

    // Writing the blob's own tree again gives the same bytes.
    AlignedCopy copy(buffer);
    dynamic_array<uint8_t> again;
    BlobWriter rewriter(again);
    // The source pointers are now offsets inside the copied block instead of distances across the
    // heap, yet the writer has to arrive at the same layout, padding included.
    rewriter.Transfer(*reinterpret_cast<Root*>(copy.data), "Base");
    ASSERT_EQ(again.size(), buffer.size());
    EXPECT_EQ(std::memcmp(again.data(), buffer.data(), buffer.size()), 0);
}

TEST(BlobWriter, ReduceCopiesMergesOnlyCompletedEqualStretches)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> first;
        std::vector<uint32_t> second;
        bool merged;
    };
    const Case cases[] = {
        {"identical arrays", {5, 6, 7}, {5, 6, 7}, true},
        {"a prefix of the first", {5, 6, 7}, {5, 6}, true},
        {"different arrays", {5, 6, 7}, {5, 6, 8}, false},
        // Equal to the first array together with the new copy's own start: an overlapping match
        // would leave the pointer running past the end of the block.
        {"overlapping only", {7, 7, 7}, {7, 7, 7, 7}, false},
        // Equal to the zero bytes of the root's later fields, which are not written yet.
        {"equal to unwritten fields", {}, {0}, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint32_t> first = test.first, second = test.second;
        TwoArrays source;
        source.firstCount = static_cast<uint32_t>(first.size());
        source.first.Set(first.empty() ? nullptr : first.data());
        source.secondCount = static_cast<uint32_t>(second.size());
        source.second.Set(second.data());
        // Not zero, so that a second array wrongly merged into this field's still unwritten bytes
        // would read back as 99 instead of 0.
        source.after = 99;

        dynamic_array<uint8_t> plain;
        // Writes the same source without merging, as the size to compare with: {5, 6, 7} and {5,
        // 6} take 28 + 12 + 8 = 48 bytes plain and 40 reduced.
        BlobWriter plainWriter(plain);
        plainWriter.Transfer(source, "Base");
        dynamic_array<uint8_t> reduced;
        BlobWriter reducingWriter(reduced);
        reducingWriter.SetReduceCopies(true);
        reducingWriter.Transfer(source, "Base");
        ASSERT_FALSE(reducingWriter.HasError());

        EXPECT_EQ(reduced.size() < plain.size(), test.merged) << reduced.size() << " vs " << plain.size();
        if (test.merged)
        {
            EXPECT_EQ(reduced.size(), sizeof(TwoArrays) + first.size() * 4);
        }

        AlignedCopy copy(reduced);
        std::string error;
        const TwoArrays* blob = ValidateBlob<TwoArrays>(copy.data, copy.size, &error);
        ASSERT_NE(blob, nullptr) << error;
        ASSERT_EQ(blob->secondCount, second.size());
        for (size_t i = 0; i < second.size(); ++i)
            EXPECT_EQ(blob->second[i], second[i]);
        EXPECT_EQ(blob->after, 99u);
        if (test.merged)
        {
            EXPECT_EQ(blob->second.Get(), blob->first.Get()); // aimed at the first copy
        }
    }
}

TEST(BlobWriter, PointerMergedBackwardsReadsInPlace)
{
    // The slot's second word carries the sign, so the slot reads as a negative offset in place.
    uint32_t values[] = {0x12345678, 0x9abcdef0};
    // Equal values at another address, so the merge has to come from comparing bytes and not from
    // two equal pointers.
    uint32_t sameValues[] = {0x12345678, 0x9abcdef0};
    Holder holder;
    holder.count = 2;
    holder.values.Set(sameValues);
    Top top;
    top.count = 2;
    top.values.Set(values);
    top.holder.Set(&holder);

    dynamic_array<uint8_t> buffer;
    BlobWriter writer(buffer);
    writer.SetReduceCopies(true);
    writer.Transfer(top, "Base");
    ASSERT_FALSE(writer.HasError());
    EXPECT_EQ(buffer.size(), sizeof(Top) + sizeof(values) + sizeof(Holder));

    AlignedCopy copy(buffer);
    std::string error;
    const Top* blob = ValidateBlob<Top>(copy.data, copy.size, &error);
    ASSERT_NE(blob, nullptr) << error;
    // The top takes 20 bytes, its values 20 to 27 and the holder 28 to 39. The holder's slot lies
    // at 32, so its offset is 20 - 32 = -12 and the high word is -1.
    EXPECT_LT(blob->holder->values.GetOffset(), 0);
    EXPECT_EQ(blob->holder->values.Get(), blob->values.Get());
    EXPECT_EQ(blob->holder->values[1], 0x9abcdef0u);
}

TEST(BlobWriter, LayoutMistakesAreRefusedAndStopTheWriter)
{
    CapturedReports reports;
    dynamic_array<uint8_t> buffer;
    BlobWriter writer(buffer);
    writer.Push(4, nullptr, 4);
    const uint64_t tooWide = 1;
    writer.WriteScalar(&tooWide, 8);
    EXPECT_TRUE(writer.HasError());
    EXPECT_TRUE(reports.Contains("overruns its record"));
    writer.Push(4, nullptr, 4); // nothing more happens
    EXPECT_EQ(buffer.size(), 4u);

    // An array count without data would make every reader index a null pointer.
    Node node;
    node.keyCount = 2;
    dynamic_array<uint8_t> nodeBuffer;
    BlobWriter nodeWriter(nodeBuffer);
    nodeWriter.Transfer(node, "Base");
    EXPECT_TRUE(nodeWriter.HasError());
    EXPECT_TRUE(reports.Contains("array keys has 2 records but no data"));

    dynamic_array<uint8_t> other;
    BlobWriter badAlignment(other);
    // 3 is not a power of two. The push is refused before the buffer grows, so no bytes are left
    // behind.
    badAlignment.Push(4, nullptr, 3);
    EXPECT_TRUE(badAlignment.HasError());
    EXPECT_TRUE(other.empty());
}

// --- Reading ---

namespace
{
// Takes 12 bytes with the slot at 4, and points at an array of its own type, so a few records can
// form chains and loops.
struct Chain
{
    uint32_t count;
    OffsetPtr<Chain> next;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferBlobArray(next, count, "next");
    }
};

// A block of Chain records built by hand: record i at 12 * i.
struct HandBlock
{
    // Room for five records of 12 bytes with 4 bytes to spare. Bytes that are not set stay zero
    // and read as a record with count 0 and a null pointer.
    alignas(16) uint8_t bytes[64] = {};
    // Takes the two words of the slot separately, so a test can store a high word that does not
    // repeat the low word's sign. The offset counts from 12 * record + 4, and record must be 4 or
    // less to stay in the block.
    void Set(size_t record, uint32_t count, int32_t offset, int32_t high)
    {
        std::memcpy(bytes + 12 * record, &count, 4);
        std::memcpy(bytes + 12 * record + 4, &offset, 4);
        std::memcpy(bytes + 12 * record + 8, &high, 4);
    }
};
} // namespace

TEST(BlobRead, CorruptPointersAreRefusedBeforeAnythingIsFollowed)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int32_t>> records; // count, offset, high word
        size_t size;
        const char* fault;
    };
    // Targets are counted from the slot. In record 0 it lies at 4: offset 60 gives 64, the very
    // end, and offset 8 gives 12, where five records need 60 bytes of the remaining 52. -8 lands
    // at -4 and 2 at the unaligned 6. In the loops, 4 - 4 is record 0 itself, while 4 + 8 = 12 is
    // record 1, whose slot at 16 goes back by 16 to 0. The fan-out array fits the block with its
    // 60 bytes but starts with the root again, so each level adds five more records.
    const Case cases[] = {
        {"past the end", {{1, 60, 0}}, 64, "outside the block"},
        {"array past the end", {{5, 8, 0}}, 64, "outside the block"},
        {"before the start", {{1, -8, -1}}, 64, "outside the block"},
        {"wide offset", {{1, 8, 1}}, 64, "wider than 4 bytes"},
        {"high word without the sign", {{1, -4, 0}}, 64, "wider than 4 bytes"},
        {"misaligned", {{1, 2, 0}}, 64, "not aligned"},
        {"null with a count", {{3, 0, 0}}, 64, "is null but has a count"},
        {"loop onto itself", {{1, 0 - 4, -1}}, 64, "deeper than"},
        {"loop through two records", {{1, 8, 0}, {1, -16, -1}}, 64, "deeper than"},
        {"fan-out", {{5, -4, -1}}, 64, "loop or fan out"},
        {"root larger than the block", {}, 8, "smaller than its root"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        HandBlock block;
        for (size_t i = 0; i < test.records.size(); ++i)
            block.Set(i, static_cast<uint32_t>(test.records[i][0]), test.records[i][1], test.records[i][2]);
        std::string error;
        EXPECT_EQ(ValidateBlob<Chain>(block.bytes, test.size, &error), nullptr);
        EXPECT_NE(error.find(test.fault), std::string::npos) << error;
    }

    // Without an error string the fault is reported.
    CapturedReports reports;
    EXPECT_EQ(ValidateBlob<Chain>(nullptr, 0), nullptr);
    EXPECT_TRUE(reports.Contains("Blob is empty"));

    // The same records with sound offsets are accepted: 0 -> 1 -> 2, the last with no next.
    HandBlock good;
    // The slot at 4 plus 8 gives 12, which is record 1, and its slot at 16 plus 8 gives 24, record
    // 2. The 28 bytes behind record 2 belong to no record and do not matter.
    good.Set(0, 1, 8, 0);
    good.Set(1, 1, 8, 0);
    good.Set(2, 0, 0, 0);
    std::string error;
    const Chain* chain = ValidateBlob<Chain>(good.bytes, sizeof(good.bytes), &error);
    ASSERT_NE(chain, nullptr) << error;
    EXPECT_EQ(chain->next->next->count, 0u);
    EXPECT_TRUE(error.empty());
}
