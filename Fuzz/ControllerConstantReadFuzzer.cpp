// Fuzzes the read pass of the controller constant (layers, state machines, states, transitions,
// conditions, blend trees with their 1D and 2D data, parameters and defaults). The first byte
// chooses between the input as the whole stream and the input laid over a real written constant
// (two layers, 1D and freeform blend trees, transitions with conditions) from an offset. Whatever
// the bytes say, the read must stay inside the stream and inside every array it made, and leave a
// constant that the evaluation can walk without checks: every check passes on what was read, and
// writing it, reading that back and writing again gives the same bytes. Run with
// ASAN_OPTIONS=detect_leaks=0 (the runtime's start-up blocks and libFuzzer's own, which the
// engine's allocator serves, are still held at exit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

using namespace tarvok;

namespace
{
// Every allocation a block of its own (so the sanitizer knows each array's bounds), all freed
// when the allocator goes: the read records are never freed one by one.
class FuzzRecordAllocator : public memory::Allocator
{
public:
    FuzzRecordAllocator() = default;
    ~FuzzRecordAllocator()
    {
        for (void* block : m_Blocks)
            std::free(block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Blocks.push_back(block);
        return block;
    }
    void Deallocate(void*) override {}

private:
    std::vector<void*> m_Blocks;
};

dynamic_array<uint8_t> WriteController(ControllerConstant& constant)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(cacher);
    constant.Transfer(transfer);
    FuzzCheck(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

void ReadController(const dynamic_array<uint8_t>& bytes, ControllerConstant& constant, memory::Allocator& allocator)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer;
    SetConstantTransferAllocator(transfer, allocator);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    constant.Transfer(transfer);
    transfer.GetCachedReader().End();
}

const dynamic_array<uint8_t>& RealController()
{
    static dynamic_array<uint8_t> s_Bytes(kMemDynamicArray);
    if (s_Bytes.empty())
    {
        memory::TarvokAllocator allocator(kMemAnimation);
        builder::ControllerDesc desc = builder::MakeLayeredControllerDesc(2, 2, 3);
        builder::StateDesc blend;
        blend.name = "Strafe";
        blend.motions.push_back(builder::MotionDesc::Blend2D(
            kBlendTreeFreeformDirectional2D, "Speed", "Mode", {{1, 0, {0, 1}}, {2, 0, {1, 0}}, {3, 0, {-1, 0}}}));
        builder::TransitionDesc exit;
        exit.conditions = {{kConditionModeExitTime, "", 0, 0.9f}, {kConditionModeEquals, "Mode", 2.0f, 0}};
        blend.transitions.push_back(exit);
        desc.stateMachines[1].states.push_back(blend);
        ControllerConstant* constant = builder::BuildController(desc, allocator);
        s_Bytes = WriteController(*constant);
        builder::DestroyBuiltController(constant, allocator);
    }
    return s_Bytes;
}

// Touches every element the constant says it has, so the sanitizer sees any count that outruns
// its array, and checks what the evaluation relies on.
void WalkController(ControllerConstant& constant)
{
    FuzzCheck(ValidateControllerConstant(constant));
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        FuzzCheck(constant.GetStateMachine(constant.GetLayer(l)->m_StateMachineIndex) != nullptr);
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        StateMachineConstant* machine = constant.m_StateMachineArray[m].Get();
        FuzzCheck(ValidateStateMachineConstant(*machine));
        for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
        {
            const StateConstant* state = machine->GetState(s);
            for (uint32_t set = 0; set < state->m_LeafInfoCount; ++set)
            {
                const LeafInfoConstant& leaves = state->m_LeafInfoArray[set];
                for (uint32_t k = 0; k < leaves.m_Count; ++k)
                    (void)leaves.m_IDArray[k];
                if (const BlendTreeConstant* tree = state->GetBlendTree(set))
                    FuzzCheck(ValidateBlendTreeConstant(const_cast<BlendTreeConstant&>(*tree)));
            }
            for (uint32_t t = 0; t < state->m_TransitionConstantCount; ++t)
            {
                const TransitionConstant* transition = state->m_TransitionConstantArray[t].Get();
                FuzzCheck(transition->m_ConditionConstantCount == 0 ||
                          transition->m_DestinationState < machine->m_StateConstantCount);
                (void)TransitionConditionsHold(*transition, constant.m_Values.Get(), constant.m_DefaultValues.Get(),
                                               0.25f, 1.5f);
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> input(kMemDynamicArray);
    if (data[0] & 1)
    {
        // Over a real constant, from an offset the second byte chooses.
        input = RealController();
        const size_t at = size > 1 ? (static_cast<size_t>(data[1]) * 4) % input.size() : 0;
        for (size_t i = 2; i < size && at + i - 2 < input.size(); ++i)
            input[at + i - 2] = data[i];
    }
    else
    {
        for (size_t i = 1; i < size; ++i)
            input.push_back(data[i]);
    }

    FuzzRecordAllocator allocator;
    ControllerConstant read;
    ReadController(input, read, allocator);
    WalkController(read);

    const dynamic_array<uint8_t> written = WriteController(read);
    ControllerConstant again;
    ReadController(written, again, allocator);
    WalkController(again);
    const dynamic_array<uint8_t> rewritten = WriteController(again);
    FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
    return 0;
}
