// The muscle-clip constant and the clip binding constant: defaults, stored form (round trips,
// offsets of the fixed counts, type tree), reading into a constant that already exists, and what
// damaged stored constants (a fixed count raised, counts beyond the data, frames out of order,
// keys of unknown curves) leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animator/Foundation/TestSupport/BlobTransferTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"

using namespace tarvok::animation;
using tarvok::memory::ChainedAllocator;

namespace
{
// Stored offsets of a constant whose Clip is empty: pose 816, five xforms 240, the speed 16, the
// empty Clip 36 (stream count and curve count, dense 20, constant count, binding count).
constexpr size_t kClipAt = 1072;
constexpr size_t kStopTimeAt = kClipAt + 36 + 4;
constexpr size_t kIndexCountAt = kClipAt + 36 + 24;
constexpr size_t kDeltaCountAt = kIndexCountAt + 4 + 134 * 4;
constexpr size_t kFlagsAt = kDeltaCountAt + 4;
constexpr size_t kEmptyConstantSize = kFlagsAt + 12; // ten flags, aligned to 4

// A small clip: two streamed curves over two frames plus the end frame, two dense curves of three
// frames, three constant values, two value constants and one value delta per curve.
struct FilledConstant
{
    ChainedAllocator allocator{4096};
    ClipMuscleConstant* constant = nullptr;

    FilledConstant()
    {
        const float t0 = 0.0f, t1 = 0.5f, tEnd = 1e30f;
        uint32_t words[2 + 10 + 2 + 5 + 2 + 5];
        uint32_t* w = words;
        auto frame = [&](float time, uint32_t keys) {
            std::memcpy(w++, &time, 4);
            *w++ = keys;
        };
        auto key = [&](uint32_t curve, float c0, float c1, float c2, float c3) {
            *w++ = curve;
            for (float c : {c0, c1, c2, c3})
                std::memcpy(w++, &c, 4);
        };
        frame(t0, 2);
        key(0, 1, 2, 3, 4);
        key(1, 0, 0, 1, -1);
        frame(t1, 1);
        key(1, 0, 0, 2, 5);
        frame(tEnd, 1);
        key(0, 0, 0, 0, 9);
        const float dense[6] = {1, 10, 2, 20, 3, 30};
        const float constants[3] = {7, 8, 9};
        ClipParts parts;
        parts.streamWords = words;
        parts.streamWordCount = static_cast<uint32_t>(w - words);
        parts.streamedCurveCount = 2;
        parts.denseFrameCount = 3;
        parts.denseCurveCount = 2;
        parts.denseSampleRate = 30.0f;
        parts.denseBeginTime = 0.25f;
        parts.denseSamples = dense;
        parts.constantValues = constants;
        parts.constantCount = 3;
        Clip* clip = CreateClip(parts, allocator);
        const uint32_t types[2] = {1, 1};
        tarvok::DestroyValueArrayConstant(clip->m_Binding.Get(), allocator);
        clip->m_Binding.Set(tarvok::CreateValueArrayConstant(types, 2, allocator));
        clip->m_Binding->m_ValueArray[1].m_ID = 0xBEEF;
        constant = CreateClipMuscleConstant(clip, allocator);
        constant->m_StartTime = 0.1f;
        constant->m_StopTime = 2.5f;
        constant->m_IndexArray[42] = 4;
        constant->m_IndexArray[133] = 6;
        constant->m_DeltaPose.m_DoFArray[3] = 0.75f;
        constant->m_MotionStopX.t = tarvok::math::float4(1, 2, 3, 0);
        constant->m_LoopTime = true;
        constant->m_HeightFromFeet = true;
        AllocateValueArrayDelta(*constant, 7, allocator);
        for (uint32_t i = 0; i < 7; ++i)
            constant->m_ValueArrayDelta[i] = {float(i), float(i) + 0.5f};
    }
};
} // namespace

TEST(ClipMuscleConstant, DefaultConstantHasTheDocumentedDefaults)
{
    ClipMuscleConstant constant;
    EXPECT_EQ(constant.m_StartTime, 0.0f);
    EXPECT_EQ(constant.m_StopTime, 1.0f);
    for (int32_t index : constant.m_IndexArray)
        EXPECT_EQ(index, -1);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_Mirror || constant.m_LoopTime || constant.m_LoopBlend || constant.m_LoopBlendOrientation ||
                 constant.m_LoopBlendPositionY || constant.m_LoopBlendPositionXZ || constant.m_KeepOriginalOrientation ||
                 constant.m_KeepOriginalPositionXZ || constant.m_HeightFromFeet);
    EXPECT_EQ(constant.m_MotionStartX.q, tarvok::math::float4(0, 0, 0, 1));
    EXPECT_EQ(constant.m_DeltaPose.m_GoalArray[3].m_X.s, tarvok::math::float4(1, 1, 1, 1));
    EXPECT_TRUE(constant.m_Clip.IsNull());
    EXPECT_EQ(constant.m_ValueArrayDeltaCount, 0u);
}

// The default constant writes its stop time, its flags, 134 × −1 and the fixed counts; read back
// it is equal field by field and writes the very same bytes again. Its null Clip is first given
// an empty one (with an empty binding) in the pass's allocator.
TEST(ClipMuscleConstant, DefaultConstantRoundTripsByteIdentically)
{
    ChainedAllocator allocator(4096);
    ClipMuscleConstant written;
    const auto bytes = blobtest::WriteRecord(written, &allocator, "m_MuscleClip");
    ASSERT_EQ(bytes.size(), kEmptyConstantSize);
    ASSERT_FALSE(written.m_Clip.IsNull());
    EXPECT_FALSE(written.m_Clip->m_Binding.IsNull());
    EXPECT_EQ(blobtest::FloatAt(bytes, kStopTimeAt), 1.0f);
    EXPECT_EQ(blobtest::Int32At(bytes, 80), 4);                 // goals
    EXPECT_EQ(blobtest::Int32At(bytes, 80 + 228 + 48), 20);     // left hand
    EXPECT_EQ(blobtest::Int32At(bytes, 80 + 228 + 196), 20);    // right hand
    EXPECT_EQ(blobtest::Int32At(bytes, 80 + 228 + 296), 52);    // muscles
    EXPECT_EQ(blobtest::Int32At(bytes, kIndexCountAt), 134);
    for (size_t i = 0; i < 134; ++i)
        ASSERT_EQ(blobtest::Int32At(bytes, kIndexCountAt + 4 + 4 * i), -1);
    EXPECT_EQ(bytes[kFlagsAt + 7], 1); // m_KeepOriginalPositionY
    EXPECT_EQ(bytes[kFlagsAt + 0], 0);

    ChainedAllocator readAllocator(4096);
    ClipMuscleConstant read;
    read.m_StopTime = 5.0f;
    read.m_KeepOriginalPositionY = false;
    read.m_IndexArray[7] = 3;
    EXPECT_EQ(blobtest::ReadRecord(bytes, read, &readAllocator), bytes.size());
    EXPECT_EQ(read.m_StopTime, 1.0f);
    EXPECT_TRUE(read.m_KeepOriginalPositionY);
    EXPECT_EQ(read.m_IndexArray[7], -1);
    EXPECT_EQ(std::memcmp(&read.m_DeltaPose.m_DoFArray, &written.m_DeltaPose.m_DoFArray, sizeof(read.m_DeltaPose.m_DoFArray)), 0);
    // An empty clip: counts 0, null arrays, a binding that points to an empty constant.
    ASSERT_FALSE(read.m_Clip.IsNull());
    const Clip& clip = *read.m_Clip;
    EXPECT_EQ(clip.m_StreamedClip.dataSize, 0u);
    EXPECT_TRUE(clip.m_StreamedClip.data.IsNull());
    EXPECT_EQ(clip.m_DenseClip.m_SampleArraySize, 0u);
    EXPECT_TRUE(clip.m_DenseClip.m_SampleArray.IsNull());
    EXPECT_TRUE(clip.m_ConstantClip.data.IsNull());
    ASSERT_FALSE(clip.m_Binding.IsNull());
    EXPECT_EQ(clip.m_Binding->m_Count, 0u);
    EXPECT_TRUE(read.m_ValueArrayDelta.IsNull());

    EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(read, &readAllocator), bytes));
}

// Every array and record of a filled constant survives the round trip; reading into a constant
// that already holds a clip keeps the same Clip record and allocates its arrays anew.
TEST(ClipMuscleConstant, FilledConstantRoundTripsAndReadingReusesTheClipRecord)
{
    FilledConstant source;
    const auto bytes = blobtest::WriteRecord(*source.constant, &source.allocator);

    ChainedAllocator allocator(4096);
    ClipMuscleConstant* read = CreateClipMuscleConstant(nullptr, allocator);
    EXPECT_EQ(blobtest::ReadRecord(bytes, *read, &allocator), bytes.size());
    const Clip* firstClip = read->m_Clip.Get();
    ASSERT_NE(firstClip, nullptr);
    const float* firstSamples = firstClip->m_DenseClip.m_SampleArray.Get();
    EXPECT_EQ(read->m_StopTime, 2.5f);
    EXPECT_EQ(read->m_IndexArray[133], 6);
    EXPECT_TRUE(read->m_LoopTime && read->m_HeightFromFeet);
    EXPECT_EQ(read->m_MotionStopX.t, tarvok::math::float4(1, 2, 3, 0));
    ASSERT_EQ(read->m_ValueArrayDeltaCount, 7u);
    EXPECT_EQ(read->m_ValueArrayDelta[6].m_Stop, 6.5f);
    EXPECT_EQ(firstClip->m_StreamedClip.curveCount, 2u);
    EXPECT_EQ(firstClip->m_StreamedClip.dataSize, source.constant->m_Clip->m_StreamedClip.dataSize);
    EXPECT_EQ(firstClip->m_DenseClip.m_FrameCount, 3);
    EXPECT_EQ(firstClip->m_DenseClip.m_BeginTime, 0.25f);
    EXPECT_EQ(firstClip->m_DenseClip.m_SampleArray[5], 30.0f);
    EXPECT_EQ(firstClip->m_ConstantClip.data[2], 9.0f);
    ASSERT_EQ(firstClip->m_Binding->m_Count, 2u);
    EXPECT_EQ(firstClip->m_Binding->m_ValueArray[1].m_ID, 0xBEEFu);
    EXPECT_EQ(firstClip->m_Binding->m_ValueArray[1].m_Index, 1u);
    EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(*read, &allocator), bytes));

    EXPECT_EQ(blobtest::ReadRecord(bytes, *read, &allocator), bytes.size());
    EXPECT_EQ(read->m_Clip.Get(), firstClip);
    EXPECT_NE(read->m_Clip->m_DenseClip.m_SampleArray.Get(), firstSamples);
    EXPECT_EQ(firstSamples[5], 30.0f); // the earlier array stays allocated
    DestroyClipMuscleConstant(read, allocator);
    DestroyClipMuscleConstant(nullptr, allocator);
}

// A written default constant whose m_IndexArray claims 136 entries, two extra ints in the stream:
// the 134 that fit are read, the surplus is dropped, and the deltas and flags after it keep their place.
TEST(ClipMuscleConstant, IndexCountAboveCapacityKeepsTheLaterFieldsInPlace)
{
    ChainedAllocator allocator(4096);
    ClipMuscleConstant written;
    written.m_IndexArray[133] = 17;
    written.m_LoopBlend = true;
    auto bytes = blobtest::WriteRecord(written, &allocator);
    blobtest::SetInt32At(bytes, kIndexCountAt, 136);
    const int32_t extra[2] = {55, 66};
    const auto damaged = blobtest::InsertBytes(bytes, kDeltaCountAt, extra, sizeof(extra));

    CapturedReports reports;
    ClipMuscleConstant read;
    bool outOfBounds = true;
    EXPECT_EQ(blobtest::ReadRecord(damaged, read, &allocator, &outOfBounds), damaged.size());
    EXPECT_FALSE(outOfBounds);
    EXPECT_NE(reports.Text().find("m_IndexArray"), std::string::npos);
    EXPECT_EQ(read.m_IndexArray[133], 17);
    EXPECT_TRUE(read.m_LoopBlend);
    EXPECT_TRUE(read.m_KeepOriginalPositionY);
    EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(read, &allocator), blobtest::WriteRecord(written, &allocator)));
}

// Counts raised beyond what the stream holds are refused before anything is allocated: the read
// ends out of bounds with the arrays empty and the allocator no larger than its first block.
TEST(ClipMuscleConstant, CountsBeyondTheDataAllocateNothing)
{
    FilledConstant source;
    const auto bytes = blobtest::WriteRecord(*source.constant, &source.allocator);
    struct Case
    {
        const char* what;
        size_t offset;
    };
    const size_t denseArrayCountAt = kClipAt + 4 + 4 * source.constant->m_Clip->m_StreamedClip.dataSize + 4 + 16;
    const Case cases[] = {{"stream words", kClipAt}, {"dense samples", denseArrayCountAt}};
    for (const Case& c : cases)
    {
        for (int32_t count : {0x7FFFFFFF, -5})
        {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            auto damaged = bytes;
            blobtest::SetInt32At(damaged, c.offset, count);
            CapturedReports reports;
            ChainedAllocator allocator(4096);
            ClipMuscleConstant read;
            bool outOfBounds = false;
            blobtest::ReadRecord(damaged, read, &allocator, &outOfBounds);
            EXPECT_TRUE(outOfBounds);
            ASSERT_NE(allocator.HeadBlock(), nullptr);
            EXPECT_EQ(allocator.HeadBlock()->next, nullptr);
            ASSERT_FALSE(read.m_Clip.IsNull());
            EXPECT_LE(read.m_Clip->m_DenseClip.m_SampleArraySize, 6u);
        }
    }
}

// Damaged clips that read whole: frames out of order, a key of a curve the clip does not have, a
// frame of no keys, or a curve count the stream cannot back drop the stream (its curves keep their
// numbers where the stream could back them); a dense table shorter than its frames is not read,
// and a dense curve count beyond its samples drops. Each gives an error, and every count left is
// one the stored bytes back, so the buffers sized by them stay small.
TEST(ClipMuscleConstant, DamagedStreamOrDenseTableIsDroppedOnRead)
{
    FilledConstant source;
    Clip& clip = *source.constant->m_Clip;
    const size_t streamAt = kClipAt + 4;
    const size_t secondFrameAt = streamAt + 4 * 12;
    const size_t streamedCurvesAt = streamAt + 4 * clip.m_StreamedClip.dataSize;
    const size_t denseAt = streamedCurvesAt + 4;
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        uint32_t streamedCurves;
        bool streamDropped;
        int32_t denseFrames;
        uint32_t denseCurves;
    };
    const float early = -1.0f;
    uint32_t earlyBits;
    std::memcpy(&earlyBits, &early, 4);
    const Case cases[] = {
        {"second frame before the first", secondFrameAt, earlyBits, 2, true, 3, 2},
        {"key of curve 2 of 2", secondFrameAt + 8, 2u, 2, true, 3, 2},
        {"frame of no keys", secondFrameAt + 4, 0u, 2, true, 3, 2},
        {"3 streamed curves, 2 keyed", streamedCurvesAt, 3u, 3, true, 3, 2},
        {"streamed curves beyond the stream", streamedCurvesAt, 0x7FFFFFFFu, 0, true, 3, 2},
        {"dense frame count 4 for 3 rows", denseAt, 4u, 2, false, 0, 2},
        {"dense curves beyond the samples", denseAt + 4, 0x40000000u, 2, false, 0, 0},
        {"dense curves and no frame", denseAt, 0u, 2, false, 0, 2},
    };
    const auto bytes = blobtest::WriteRecord(*source.constant, &source.allocator);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto damaged = bytes;
        blobtest::SetInt32At(damaged, c.offset, static_cast<int32_t>(c.value));
        CapturedReports reports;
        ChainedAllocator allocator(4096);
        ClipMuscleConstant read;
        bool outOfBounds = true;
        EXPECT_EQ(blobtest::ReadRecord(damaged, read, &allocator, &outOfBounds), damaged.size());
        EXPECT_FALSE(outOfBounds);
        const Clip& r = *read.m_Clip;
        const bool reported = reports.Text().find("clip's") != std::string::npos;
        EXPECT_EQ(reported, c.streamDropped || (c.denseFrames == 0 && c.value != 0u)) << reports.Text();
        EXPECT_EQ(r.m_StreamedClip.curveCount, c.streamedCurves);
        // A dropped stream is one frame keying every curve with 0.
        if (c.streamDropped)
            EXPECT_EQ(r.m_StreamedClip.dataSize, c.streamedCurves == 0 ? 0u : 2 + 5 * c.streamedCurves);
        else
            EXPECT_EQ(r.m_StreamedClip.dataSize, clip.m_StreamedClip.dataSize);
        EXPECT_EQ(r.m_DenseClip.m_FrameCount, c.denseFrames);
        EXPECT_EQ(r.m_DenseClip.m_CurveCount, c.denseCurves);
        EXPECT_EQ(r.m_ConstantClip.data[0], 7.0f);
        EXPECT_TRUE(ValidateStreamedClip(r.m_StreamedClip));
        EXPECT_TRUE(ValidateDenseClip(r.m_DenseClip));
        // What is left writes and reads back the same.
        const auto written = blobtest::WriteRecord(read, &allocator);
        ClipMuscleConstant again;
        blobtest::ReadRecord(written, again, &allocator);
        EXPECT_TRUE(blobtest::SameBytes(blobtest::WriteRecord(again, &allocator), written));
    }
    const char* why = nullptr;
    EXPECT_TRUE(ValidateStreamedClip(clip.m_StreamedClip, &why));
}

TEST(ClipMuscleConstant, TypeTreeDescribesTheStoredLayout)
{
    ClipMuscleConstant constant;
    TypeTree tree;
    blobtest::BuildTree(constant, tree, "m_MuscleClip");
    EXPECT_EQ(tree.m_TypeName, "ClipMuscleConstant");
    EXPECT_EQ(tree.m_Version, 2);
    ASSERT_EQ(tree.m_Children.size(), 26u);
    EXPECT_EQ(tree.m_Children.front().m_FieldName, "m_DeltaPose");
    EXPECT_EQ(tree.m_Children.back().m_FieldName, "m_HeightFromFeet");
    EXPECT_NE(tree.m_Children.back().m_MetaFlags & kMetaAlignAfter, 0u);
    struct Node
    {
        const char* path;
        const char* type;
    };
    const Node nodes[] = {
        {"m_Clip", "OffsetPtr"},
        {"m_Clip.data", "Clip"},
        {"m_Clip.data.m_StreamedClip.data", "vector"},
        {"m_Clip.data.m_StreamedClip.data.Array.data", "unsigned int"},
        {"m_Clip.data.m_DenseClip.m_FrameCount", "int"},
        {"m_Clip.data.m_DenseClip.m_SampleArray.Array.data", "float"},
        {"m_Clip.data.m_ConstantClip.data", "vector"},
        {"m_Clip.data.m_Binding.data", "ValueArrayConstant"},
        {"m_Clip.data.m_Binding.data.m_ValueArray.Array.data.m_Type", "unsigned int"},
        {"m_IndexArray", "staticvector"},
        {"m_IndexArray.Array.data", "int"},
        {"m_ValueArrayDelta.Array.data", "ValueDelta"},
        {"m_ValueArrayDelta.Array.data.m_Stop", "float"},
        {"m_StartX.t.w", "float"},
        {"m_AverageSpeed", "float4"},
        {"m_KeepOriginalPositionY", "bool"},
    };
    for (const Node& n : nodes)
    {
        const TypeTree* node = FindTypeTreeByPath(tree, n.path);
        ASSERT_NE(node, nullptr) << n.path;
        EXPECT_EQ(node->m_TypeName, n.type) << n.path;
    }
}

TEST(AnimationClipBindingConstant, RoundTripsAtTwentyBytesABinding)
{
    AnimationClipBindingConstant written;
    GenericBinding binding;
    binding.path = 0x11223344;
    binding.attribute = 7;
    binding.script = PPtr<Object>(-42);
    binding.classID = 114;
    binding.customType = 21;
    binding.isPPtrCurve = 1;
    written.genericBindings.push_back(binding);
    binding.isPPtrCurve = 0;
    binding.classID = 4;
    written.genericBindings.push_back(binding);
    written.pptrCurveMapping.push_back(PPtr<Object>(-8));
    const auto bytes = blobtest::WriteRecord(written, nullptr);
    EXPECT_EQ(bytes.size(), 4 + 2 * 20 + 4 + 8u);

    AnimationClipBindingConstant read;
    EXPECT_EQ(blobtest::ReadRecord(bytes, read, nullptr), bytes.size());
    ASSERT_EQ(read.genericBindings.size(), 2u);
    EXPECT_TRUE(read.genericBindings[0] == written.genericBindings[0]);
    EXPECT_TRUE(read.genericBindings[1] == written.genericBindings[1]);
    ASSERT_EQ(read.pptrCurveMapping.size(), 1u);
    EXPECT_EQ(read.pptrCurveMapping[0].GetInstanceID(), -8);

    // A binding count that the bytes left cannot hold at 20 bytes each is refused.
    auto damaged = bytes;
    blobtest::SetInt32At(damaged, 0, 3);
    CapturedReports reports;
    AnimationClipBindingConstant refused;
    bool outOfBounds = false;
    blobtest::ReadRecord(damaged, refused, nullptr, &outOfBounds);
    EXPECT_TRUE(outOfBounds);
    EXPECT_EQ(refused.genericBindings.size(), 0u);

    // The remap pass visits every script and every mapped object; the muscle-clip constant holds none.
    struct Shift : GenerateIDFunctor
    {
        int visited = 0;
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            ++visited;
            return instanceID - 100;
        }
    } shift;
    PPtrRemapTransfer remap(0, &shift, true);
    remap.Transfer(read, "m_ClipBindingConstant");
    EXPECT_EQ(shift.visited, 3);
    EXPECT_EQ(read.genericBindings[1].script.GetInstanceID(), -142);
    EXPECT_EQ(read.pptrCurveMapping[0].GetInstanceID(), -108);
    ClipMuscleConstant constant;
    remap.Transfer(constant, "m_MuscleClip");
    EXPECT_EQ(shift.visited, 3);

    TypeTree tree;
    blobtest::BuildTree(written, tree, "m_ClipBindingConstant");
    const TypeTree* classID = FindTypeTreeByPath(tree, "genericBindings.Array.data.classID");
    ASSERT_NE(classID, nullptr);
    EXPECT_EQ(classID->m_TypeName, "UInt16");
    const TypeTree* script = FindTypeTreeByPath(tree, "genericBindings.Array.data.script");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_TypeName, "PPtr<Object>");
}

// A pass without an allocator cannot keep the blob's parts: it consumes them (reporting once) and
// still reads every later field from its place.
TEST(ClipMuscleConstant, ReadWithoutAnAllocatorSkipsTheBlobPartsAndKeepsTheFields)
{
    FilledConstant source;
    const auto bytes = blobtest::WriteRecord(*source.constant, &source.allocator);
    CapturedReports reports;
    ClipMuscleConstant read;
    bool outOfBounds = true;
    EXPECT_EQ(blobtest::ReadRecord(bytes, read, nullptr, &outOfBounds), bytes.size());
    EXPECT_FALSE(outOfBounds);
    EXPECT_TRUE(read.m_Clip.IsNull());
    EXPECT_TRUE(read.m_ValueArrayDelta.IsNull());
    EXPECT_EQ(read.m_StopTime, 2.5f);
    EXPECT_EQ(read.m_IndexArray[133], 6);
    EXPECT_TRUE(read.m_HeightFromFeet);
}
