// The chained allocator's blocks (first block, oversized requests, exact fits, Reserve, Reset) and
// offset-pointer blobs that survive a byte copy to another 16-aligned address.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animator/Foundation/TarvokMemory.h"

using tarvok::memory::ChainedAllocator;
using tarvok::memory::TarvokAllocator;

namespace
{
size_t BlockCount(const ChainedAllocator& chain)
{
    size_t n = 0;
    for (const ChainedAllocator::Block* b = chain.HeadBlock(); b != nullptr; b = b->next)
        ++n;
    return n;
}
bool InBlock(const ChainedAllocator::Block* block, const void* p, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(p);
    return bytes >= block->dataStart && bytes + size <= block->dataStart + block->capacity;
}
} // namespace

TEST(ChainedAllocator, RequestLargerThanTheBlockLeavesAnEmptyFirstBlockAndGetsOneOfExactlyItsSize)
{
    ChainedAllocator chain(256);
    void* p = chain.Allocate(1000, 16);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(BlockCount(chain), 2u);
    const ChainedAllocator::Block* first = chain.HeadBlock();
    const ChainedAllocator::Block* second = first->next;
    EXPECT_EQ(first->capacity, 256u);
    EXPECT_EQ(second->capacity, 1000u);
    EXPECT_EQ(p, second->dataStart);
    EXPECT_EQ(chain.CurrentBlock(), second);
    EXPECT_EQ(chain.Position(), second->dataStart + 1000);
    std::memset(p, 0xAB, 1000); // the whole request is ours (the sanitizers check the bounds)
    for (const ChainedAllocator::Block* b : {first, second})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->dataStart) % 16, 0u);
    // The next small request does not fit the full oversized block: a new ordinary block.
    void* q = chain.Allocate(8, 4);
    EXPECT_EQ(BlockCount(chain), 3u);
    EXPECT_TRUE(InBlock(chain.CurrentBlock(), q, 8));
    EXPECT_EQ(chain.CurrentBlock()->capacity, 256u);

    // A request no block can hold (its size plus the header would wrap) gets null and leaves the
    // chain as it was.
    const uint8_t* position = chain.Position();
    EXPECT_EQ(chain.Allocate(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(chain.Allocate(SIZE_MAX - 8, 64), nullptr);
    EXPECT_EQ(BlockCount(chain), 3u);
    EXPECT_EQ(chain.Position(), position);
}

TEST(ChainedAllocator, BumpsAlignedPositionsAndServesAnExactFitFromTheCurrentBlock)
{
    ChainedAllocator chain(64);
    auto* a = static_cast<uint8_t*>(chain.Allocate(3, 1));
    auto* b = static_cast<uint8_t*>(chain.Allocate(4, 4));
    auto* c = static_cast<uint8_t*>(chain.Allocate(16, 16));
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(c, a + 16);
    // 32 bytes left, position on 16: 17 bytes at alignment 16 need 17 + 15 = 32, an exact fit.
    auto* d = static_cast<uint8_t*>(chain.Allocate(17, 16));
    EXPECT_EQ(d, a + 32);
    EXPECT_EQ(BlockCount(chain), 1u);
    // 15 bytes left: 16 do not fit, and the check counts the alignment's worst case (8 + 7 > 15).
    EXPECT_EQ(chain.Allocate(15, 1), a + 49);
    EXPECT_EQ(BlockCount(chain), 1u);
    void* e = chain.Allocate(1, 1);
    EXPECT_EQ(BlockCount(chain), 2u);
    EXPECT_TRUE(InBlock(chain.CurrentBlock(), e, 1));
}

TEST(ChainedAllocator, AlignmentAboveSixteenStaysInsideAnOversizedBlock)
{
    ChainedAllocator chain(64);
    void* p = chain.Allocate(200, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(InBlock(chain.CurrentBlock(), p, 200));
}

TEST(ChainedAllocator, ReserveStartsABlockOfTheSizeAndResetEmptiesTheChain)
{
    ChainedAllocator chain(128);
    chain.Reserve(0);
    EXPECT_EQ(chain.HeadBlock(), nullptr);
    chain.Reserve(40); // on an empty chain it is the first block
    ASSERT_EQ(BlockCount(chain), 1u);
    EXPECT_EQ(chain.HeadBlock()->capacity, 40u);
    EXPECT_EQ(chain.Allocate(40, 1), chain.HeadBlock()->dataStart);

    void* small = chain.Allocate(4, 4); // into an ordinary block with room to spare
    ASSERT_EQ(BlockCount(chain), 2u);
    chain.Reserve(300); // a new block even though the current one has room
    ASSERT_EQ(BlockCount(chain), 3u);
    const ChainedAllocator::Block* reserved = chain.CurrentBlock();
    EXPECT_EQ(reserved->capacity, 300u);
    EXPECT_EQ(chain.Allocate(100, 16), reserved->dataStart);
    EXPECT_EQ(chain.Allocate(197, 4), reserved->dataStart + 100); // 197 + 3 = the 200 left
    EXPECT_EQ(BlockCount(chain), 3u);
    EXPECT_NE(small, nullptr);

    chain.Reset();
    EXPECT_EQ(chain.HeadBlock(), nullptr);
    EXPECT_EQ(chain.CurrentBlock(), nullptr);
    EXPECT_EQ(chain.Position(), nullptr);
    chain.Reset(); // harmless on an empty chain
    EXPECT_NE(chain.Allocate(8, 4), nullptr);
    ASSERT_EQ(BlockCount(chain), 1u);
    EXPECT_EQ(chain.HeadBlock()->capacity, 128u);
}

TEST(TarvokAllocator, ForwardsAlignedRequestsToTheLabelledHeap)
{
    TarvokAllocator allocator(kMemAnimation);
    void* p = allocator.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, 1, 100);
    allocator.Deallocate(p);
    allocator.Deallocate(nullptr);
}

namespace
{
struct alignas(16) Leaf
{
    float values[4];
};
struct Node
{
    uint32_t leafCount;
    OffsetPtr<Leaf> leaves;
    OffsetPtr<Node> child;
    OffsetPtr<Leaf> none;
};
} // namespace

TEST(OffsetPtr, NullIsOffsetZeroAndABlobCopiedToAnother16AlignedAddressResolvesTheSame)
{
    OffsetPtr<Leaf> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_TRUE(empty.IsNull());

    ChainedAllocator chain(4096);
    auto* root = chain.Construct<Node>(16);
    auto* child = chain.Construct<Node>(16);
    Leaf* leaves = chain.ConstructArray<Leaf>(3, 16);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            leaves[i].values[k] = float(i * 10 + k);
    root->leafCount = 3;
    root->leaves = leaves;
    root->child = child;
    child->leafCount = 1;
    child->leaves = leaves + 2;
    root->none = nullptr;
    const auto* begin = reinterpret_cast<const uint8_t*>(root);
    const size_t size = static_cast<size_t>(chain.Position() - begin);

    // Another 16-aligned address, far from the chain's block, then the original wiped.
    TarvokAllocator heap(kMemAnimation);
    void* copy = heap.Allocate(size + 64, 16);
    auto* moved = reinterpret_cast<Node*>(static_cast<uint8_t*>(copy) + 32);
    std::memcpy(static_cast<void*>(moved), root, size); // a blob moves as bytes
    std::memset(static_cast<void*>(root), 0, size);

    EXPECT_EQ(moved->leafCount, 3u);
    EXPECT_EQ(moved->none.Get(), nullptr);
    ASSERT_NE(moved->leaves.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved->leaves.Get()) % 16, 0u);
    EXPECT_EQ(moved->leaves[1].values[3], 13.0f);
    EXPECT_EQ(moved->child->leafCount, 1u);
    EXPECT_EQ(moved->child->leaves->values[2], 22.0f);
    EXPECT_EQ(moved->child->leaves.Get(), moved->leaves.Get() + 2);

    // Assigning one field from another re-aims the copy at the same target.
    OffsetPtr<Leaf> elsewhere;
    elsewhere = moved->leaves;
    EXPECT_EQ(elsewhere.Get(), moved->leaves.Get());
    heap.Deallocate(copy);
}
