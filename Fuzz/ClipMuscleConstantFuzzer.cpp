// Fuzzes the animator clip data's read pass and the sampler on what it accepts. Each input is read
// twice as a stored muscle-clip constant followed by a clip binding constant: as it is, and laid
// over a real written constant (the first two bytes give the offset), so that the counts, the
// stream frames and the fixed arrays of a readable record get damaged. Properties:
// - reading never leaves the record and never allocates more than the bytes can hold;
// - the clip read is one the sampler can walk: a whole-clip read and every curve read at times
//   taken from the input stay inside the data (the sanitizer watches);
// - what was read writes, reads back and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

using namespace tarvok::animation;

namespace
{
struct StoredClipData
{
    ClipMuscleConstant* constant = nullptr;
    AnimationClipBindingConstant binding;
};

void ReadClipData(const dynamic_array<uint8_t>& bytes, StoredClipData& data, tarvok::memory::ChainedAllocator& allocator)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer;
    tarvok::TransferAllocatorScope scope(transfer, allocator);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    data.constant = CreateClipMuscleConstant(nullptr, allocator);
    transfer.Transfer(*data.constant, "m_MuscleClip");
    transfer.Transfer(data.binding, "m_ClipBindingConstant");
    transfer.GetCachedReader().End();
}

dynamic_array<uint8_t> WriteClipData(StoredClipData& data, tarvok::memory::ChainedAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer;
    tarvok::TransferAllocatorScope scope(transfer, allocator);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(*data.constant, "m_MuscleClip");
    transfer.Transfer(data.binding, "m_ClipBindingConstant");
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

const dynamic_array<uint8_t>& RealClipData()
{
    static dynamic_array<uint8_t> s_Bytes(kMemDynamicArray);
    if (s_Bytes.empty())
    {
        tarvok::memory::ChainedAllocator allocator(4096);
        std::vector<AnimationCurve> curves(3);
        for (int k = 0; k < 3; ++k)
        {
            const Keyframe keys[] = {Keyframe(0.0f, float(k)), Keyframe(0.5f, 1.0f, 0.5f, -0.5f), Keyframe(1.0f, -float(k))};
            curves[k].Assign(keys, keys + 3);
        }
        const AnimationCurve* list[3] = {&curves[0], &curves[1], &curves[2]};
        const float constants[2] = {4.0f, 5.0f};
        ClipCurveSet set;
        set.streamed = list;
        set.streamedCount = 2;
        set.dense = list + 2;
        set.denseCount = 1;
        set.denseFrameCount = 4;
        set.constants = constants;
        set.constantCount = 2;
        StoredClipData data;
        data.constant = CreateClipMuscleConstant(BuildClip(set, allocator), allocator);
        data.constant->m_IndexArray[3] = 1;
        AllocateValueArrayDelta(*data.constant, 5, allocator);
        GenericBinding binding;
        binding.path = 17;
        data.binding.genericBindings.push_back(binding);
        data.binding.pptrCurveMapping.push_back(PPtr<Object>(0));
        s_Bytes = WriteClipData(data, allocator);
    }
    return s_Bytes;
}

void SampleWhatWasRead(const Clip& clip, const uint8_t* data, size_t size)
{
    tarvok::memory::ChainedAllocator allocator(4096);
    const uint64_t total64 = static_cast<uint64_t>(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount;
    // Curve counts are stored numbers: sample only what a real clip can hold.
    if (total64 > (1u << 16))
        return;
    const uint32_t total = static_cast<uint32_t>(total64);
    ClipReadState* state = NewClipReadState(clip, total, allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(total, allocator);
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4)
    {
        float time;
        std::memcpy(&time, data + i, 4);
        ReadClipValues(clip, time, *state, *buffer);
        for (uint32_t curve = 0; curve < total + 2 && curve < 64; ++curve)
            ReadClipCurve(clip, time, *state, curve);
    }
}

void CheckInput(const dynamic_array<uint8_t>& bytes, const uint8_t* data, size_t size)
{
    tarvok::memory::ChainedAllocator allocator(4096);
    StoredClipData read;
    ReadClipData(bytes, read, allocator);
    FuzzCheck(!read.constant->m_Clip.IsNull());
    FuzzCheck(ValidateStreamedClip(read.constant->m_Clip->m_StreamedClip));
    FuzzCheck(ValidateDenseClip(read.constant->m_Clip->m_DenseClip));
    SampleWhatWasRead(*read.constant->m_Clip, data, size);

    const dynamic_array<uint8_t> written = WriteClipData(read, allocator);
    StoredClipData again;
    ReadClipData(written, again, allocator);
    const dynamic_array<uint8_t> rewritten = WriteClipData(again, allocator);
    FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Started = (StartRuntimeForFuzzing(), true);
    (void)s_Started;

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    bytes.assign(data, data + size);
    CheckInput(bytes, data, size);

    if (size >= 2)
    {
        dynamic_array<uint8_t> overlaid = RealClipData();
        const size_t offset = (static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8)) % overlaid.size();
        const size_t count = std::min(size - 2, overlaid.size() - offset);
        std::memcpy(overlaid.data() + offset, data + 2, count);
        CheckInput(overlaid, data + 2, size - 2);
    }
    return 0;
}
