// Fuzzes reading blobs in place. Two halves per input:
// 1. the input itself as a block: ValidateBlob must accept or refuse it without reading outside
//    it (the sanitizer watches), and an accepted block is walked through every pointer;
// 2. the input as a recipe for a record tree in ordinary memory, laid out by BlobWriter (with and
//    without reduce copies): the writer must succeed, the validator must accept what it wrote, and
//    the blob must read back the same values as the tree it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BlobRead.h"
#include "Runtime/Serialization/Transfer/BlobWrite.h"

namespace
{
struct Leaf
{
    float value;
    uint16_t a;
    uint8_t b;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct alignas(16) Wide
{
    uint32_t v[4];

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

struct Branch
{
    uint32_t leafCount = 0;
    OffsetPtr<Leaf> leaves;
    OffsetPtr<Branch> child;
    OffsetPtr<Wide> wide;
    uint64_t id = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(leafCount, "leafCount");
        transfer.TransferBlobArray(leaves, leafCount, "leaves");
        transfer.TransferBlobPointer(child, "child");
        transfer.TransferBlobPointer(wide, "wide");
        transfer.Transfer(id, "id");
    }
};

struct Root
{
    uint32_t branchCount = 0;
    OffsetPtr<Branch> branches;
    uint8_t flag = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(branchCount, "branchCount");
        transfer.TransferBlobArray(branches, branchCount, "branches");
        transfer.Transfer(flag, "flag");
    }
};

// Everything reachable, in walk order, folded into one value.
struct Digest
{
    uint64_t value = 1469598103934665603ull;
    void Add(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void Add(const T& scalar)
    {
        Add(&scalar, sizeof(T));
    }
};

void Walk(const Branch& branch, Digest& digest)
{
    digest.Add(branch.leafCount);
    for (uint32_t i = 0; i < branch.leafCount; ++i)
    {
        digest.Add(branch.leaves[i].value);
        digest.Add(branch.leaves[i].a);
        digest.Add(branch.leaves[i].b);
    }
    digest.Add(static_cast<uint8_t>(branch.child.IsNull()));
    if (!branch.child.IsNull())
        Walk(*branch.child, digest);
    digest.Add(static_cast<uint8_t>(branch.wide.IsNull()));
    if (!branch.wide.IsNull())
        digest.Add(branch.wide->v, sizeof(branch.wide->v));
    digest.Add(branch.id);
}

uint64_t Walk(const Root& root)
{
    Digest digest;
    digest.Add(root.branchCount);
    for (uint32_t i = 0; i < root.branchCount; ++i)
        Walk(root.branches[i], digest);
    digest.Add(root.flag);
    return digest.value;
}

struct Recipe
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Next()
    {
        return at < size ? data[at++] : 0;
    }
};

// The tree's storage: every array in its own heap block, as a builder in ordinary memory has it.
struct Tree
{
    std::vector<std::unique_ptr<Leaf[]>> leaves;
    std::vector<std::unique_ptr<Branch[]>> branches;
    std::vector<std::unique_ptr<Wide>> wides;
    Root root;

    void Fill(Branch& branch, Recipe& recipe, int depth)
    {
        // Small value ranges so that equal subtrees (what reduce copies merges) are common.
        branch.leafCount = recipe.Next() % 4;
        if (branch.leafCount != 0)
        {
            leaves.push_back(std::make_unique<Leaf[]>(branch.leafCount));
            for (uint32_t i = 0; i < branch.leafCount; ++i)
                leaves.back()[i] = Leaf {static_cast<float>(recipe.Next() % 3), static_cast<uint16_t>(recipe.Next() % 2),
                                         static_cast<uint8_t>(recipe.Next() % 2)};
            branch.leaves.Set(leaves.back().get());
        }
        const uint32_t shape = recipe.Next();
        if ((shape & 1) != 0 && depth < 5)
        {
            branches.push_back(std::make_unique<Branch[]>(1));
            Fill(branches.back()[0], recipe, depth + 1);
            branch.child.Set(&branches.back()[0]);
        }
        if ((shape & 2) != 0)
        {
            wides.push_back(std::make_unique<Wide>(Wide {{recipe.Next() % 2, 0, recipe.Next() % 2, 7}}));
            branch.wide.Set(wides.back().get());
        }
        branch.id = recipe.Next() % 3;
    }

    explicit Tree(Recipe& recipe)
    {
        root.branchCount = recipe.Next() % 5;
        if (root.branchCount != 0)
        {
            branches.push_back(std::make_unique<Branch[]>(root.branchCount));
            Branch* top = branches.back().get();
            for (uint32_t i = 0; i < root.branchCount; ++i)
                Fill(top[i], recipe, 0);
            root.branches.Set(top);
        }
        root.flag = static_cast<uint8_t>(recipe.Next());
    }
};

// A 16-byte aligned copy, as the engine's allocators hand blocks out.
struct AlignedBlock
{
    AlignedBlock(const void* bytes, size_t size)
        : storage(static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16 + 16))), size(size)
    {
        if (size != 0)
            std::memcpy(storage, bytes, size);
    }
    ~AlignedBlock() { std::free(storage); }
    uint8_t* storage;
    size_t size;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        AlignedBlock block(data, size);
        std::string error;
        const Root* root = ValidateBlob<Root>(block.storage, block.size, &error);
        FuzzCheck((root == nullptr) != error.empty());
        if (root != nullptr)
            Walk(*root);
    }

    Recipe recipe {data, size};
    Tree tree(recipe);
    const uint64_t expected = Walk(tree.root);
    for (bool reduce : {false, true})
    {
        dynamic_array<uint8_t> buffer;
        BlobWriter writer(buffer);
        writer.SetReduceCopies(reduce);
        writer.Transfer(tree.root, "Base");
        FuzzCheck(!writer.HasError() && writer.GetBlockDepth() == 0);
        AlignedBlock block(buffer.data(), buffer.size());
        std::string error;
        const Root* root = ValidateBlob<Root>(block.storage, block.size, &error);
        FuzzCheck(root != nullptr);
        FuzzCheck(Walk(*root) == expected);
    }
    return 0;
}
