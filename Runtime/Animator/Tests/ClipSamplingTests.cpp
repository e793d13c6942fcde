// Clip sampling: streamed curves through the cursor cache (forward, repeated, backward, before the
// first key, past the stream), the vector and one-by-one paths bit for bit, dense rows, constant
// copies, the curve numbering, the read state's constant count, and normalized to clip time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Foundation/TestSupport/BlobTransferTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"

using namespace tarvok::animation;
using tarvok::memory::ChainedAllocator;

namespace
{
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    std::vector<Keyframe> list(keys);
    curve.Assign(list.data(), list.data() + list.size());
    return curve;
}

// Five streamed curves with keys at different times (one starting late, one stepped, one flat),
// two dense curves of three frames at 30 frames per second and three constants.
struct SamplingFixture
{
    ChainedAllocator allocator{1 << 16};
    std::vector<AnimationCurve> streamed;
    std::vector<AnimationCurve> dense;
    Clip* clip = nullptr;
    static constexpr float kConstants[3] = {7.0f, 8.0f, 9.0f};

    SamplingFixture()
    {
        const float inf = INFINITY;
        streamed.push_back(MakeCurve({{0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 2.0f, -1.0f}, {1.0f, -0.5f, 0.0f, 0.0f}}));
        streamed.push_back(MakeCurve({{0.25f, 3.0f, 0.0f, 4.0f}, {0.75f, 5.0f, 1.0f, 1.0f}}));
        streamed.push_back(MakeCurve({{0.0f, 1.0f, 0.0f, inf}, {0.4f, 2.0f, inf, 0.0f}, {0.8f, 1.5f}}));
        streamed.push_back(MakeCurve({{0.0f, 2.5f}}));
        streamed.push_back(MakeCurve({{0.0f, -1.0f, 0.0f, 3.0f}, {0.1f, 0.0f}, {0.3f, 0.7f, 0.5f, 0.5f}, {0.9f, 0.2f}}));
        dense.push_back(MakeCurve({{0.0f, 0.0f, 30.0f, 30.0f}, {2.0f / 30.0f, 2.0f, 30.0f, 30.0f}}));
        dense.push_back(MakeCurve({{0.0f, 10.0f}, {1.0f / 30.0f, 20.0f}, {2.0f / 30.0f, 40.0f}}));
        std::vector<const AnimationCurve*> s, d;
        for (auto& c : streamed)
            s.push_back(&c);
        for (auto& c : dense)
            d.push_back(&c);
        ClipCurveSet set;
        set.streamed = s.data();
        set.streamedCount = 5;
        set.dense = d.data();
        set.denseCount = 2;
        set.denseSampleRate = 30.0f;
        set.denseFrameCount = 3;
        set.constants = kConstants;
        set.constantCount = 3;
        clip = BuildClip(set, allocator);
    }
    uint32_t Total() const { return GetClipCurveTotal(*clip); }
};

std::vector<float> ReadAll(const Clip& clip, ClipReadState& state, ClipValueBuffer& buffer, float time)
{
    ReadClipValues(clip, time, state, buffer);
    return std::vector<float>(buffer.values, buffer.values + buffer.count);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

// The encoded stream is valid and reproduces the keyframe curves from the start on; reading
// forward, again at the same time, and back gives the same values as a fresh state.
TEST(ClipSampling, StreamedCurvesFollowTheirKeyframeCurvesForwardRepeatedAndBackward)
{
    SamplingFixture f;
    ASSERT_TRUE(ValidateStreamedClip(f.clip->m_StreamedClip));
    ClipReadState* state = NewClipReadState(*f.clip, f.Total(), f.allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(f.Total(), f.allocator);
    for (int step = 0; step <= 72; ++step)
    {
        const float time = step / 60.0f;
        const auto values = ReadAll(*f.clip, *state, *buffer, time);
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_NEAR(values[k], f.streamed[k].Evaluate(time), 2e-5f) << "curve " << k << " at " << time;
    }
    // Same time again: the cursor and the values stay.
    const uint32_t offset = state->cache.readOffset;
    const auto atEnd = ReadAll(*f.clip, *state, *buffer, 1.2f);
    EXPECT_EQ(state->cache.readOffset, offset);
    // Back in time: restarted from frame 0, equal to a fresh state bit for bit.
    const auto back = ReadAll(*f.clip, *state, *buffer, 0.3f);
    ClipReadState* fresh = NewClipReadState(*f.clip, f.Total(), f.allocator);
    ClipValueBuffer* freshBuffer = NewClipValueBuffer(f.Total(), f.allocator);
    EXPECT_TRUE(SameBits(back, ReadAll(*f.clip, *fresh, *freshBuffer, 0.3f)));
    EXPECT_EQ(state->cache.readOffset, fresh->cache.readOffset);
    EXPECT_FALSE(SameBits(back, atEnd));
    DeleteClipReadState(state, f.allocator);
    DeleteClipReadState(fresh, f.allocator);
    DeleteClipValueBuffer(buffer, f.allocator);
    DeleteClipValueBuffer(freshBuffer, f.allocator);
    DeleteClipReadState(nullptr, f.allocator);
    DeleteClipValueBuffer(nullptr, f.allocator);
}

// A frame whose time equals the requested time is applied; one later is not.
TEST(ClipSampling, FrameAtTheRequestedTimeIsApplied)
{
    SamplingFixture f;
    ClipReadState* state = NewClipReadState(*f.clip, f.Total(), f.allocator);
    // Curve 1 starts with a constant segment of 3 at 0, then its own keys from 0.25 (slope 4).
    EXPECT_EQ(ReadClipCurve(*f.clip, 0.25f, *state, 1), 3.0f);
    EXPECT_EQ(state->cache.entries[1].time, 0.25f);
    EXPECT_EQ(state->cache.entries[1].c2, 4.0f);
    const uint32_t offset = state->cache.readOffset;
    const float time = std::nextafter(0.25f, 1.0f);
    ReadClipCurve(*f.clip, time, *state, 1);
    EXPECT_EQ(state->cache.readOffset, offset);
}

// Before any frame (a looping state read at a negative time) every curve holds its first key's
// value, in a fresh state and after the cursor went back from a later time.
TEST(ClipSampling, ReadBeforeTheFirstFrameHoldsEachCurvesFirstValue)
{
    SamplingFixture f;
    ClipReadState* state = NewClipReadState(*f.clip, f.Total(), f.allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(f.Total(), f.allocator);
    const float expected[5] = {0.0f, 3.0f, 1.0f, 2.5f, -1.0f};
    for (float time : {-0.5f, 0.9f, -0.25f})
    {
        const auto values = ReadAll(*f.clip, *state, *buffer, time);
        if (time > 0.0f)
            continue;
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(values[k], expected[k]) << "curve " << k << " at " << time;
    }
    // A clip whose curve 1 is first keyed after the first frame holds that key's value until then.
    const uint32_t words[] = {0, 1, 0, 0, 0, 0, 0x3F800000u /* 1 */,
                              0x3F000000u /* 0.5 */, 1, 1, 0, 0, 0, 0x40000000u /* 2 */};
    ClipParts parts;
    parts.streamWords = words;
    parts.streamWordCount = 14;
    parts.streamedCurveCount = 2;
    Clip* late = CreateClip(parts, f.allocator);
    ClipReadState* lateState = NewClipReadState(*late, 2, f.allocator);
    EXPECT_EQ(ReadClipCurve(*late, 0.25f, *lateState, 1), 2.0f);
    // Past the last frame (this stream has no end frame) the cursor stops at the end of the words.
    EXPECT_EQ(ReadClipCurve(*late, 100.0f, *lateState, 0), 1.0f);
    EXPECT_EQ(lateState->cache.readOffset, 14u * 4u);
}

// The vector path (four lanes, then one by one) gives the bits of the one-by-one path and of
// reading each curve alone, on a clip of five streamed curves.
TEST(ClipSampling, VectorAndScalarPathsAgreeBitForBitOnFiveCurves)
{
    SamplingFixture f;
    ClipReadState* vectorState = NewClipReadState(*f.clip, f.Total(), f.allocator);
    ClipReadState* scalarState = NewClipReadState(*f.clip, f.Total(), f.allocator);
    ClipReadState* curveState = NewClipReadState(*f.clip, f.Total(), f.allocator);
    for (float time : {-0.2f, 0.0f, 0.013f, 0.1f, 0.33f, 0.5f, 0.61f, 0.2f, 0.79f, 0.999f, 1.5f})
    {
        float vectorValues[5], scalarValues[5], curveValues[5];
        StreamedClipReadAll(f.clip->m_StreamedClip, vectorState->cache, time, vectorValues);
        StreamedClipReadAllScalar(f.clip->m_StreamedClip, scalarState->cache, time, scalarValues);
        for (uint32_t k = 0; k < 5; ++k)
            curveValues[k] = ReadClipCurve(*f.clip, time, *curveState, k);
        EXPECT_EQ(std::memcmp(vectorValues, scalarValues, sizeof(vectorValues)), 0) << time;
        EXPECT_EQ(std::memcmp(vectorValues, curveValues, sizeof(vectorValues)), 0) << time;
    }
}

// Three frames at 30 frames per second from time 0 (frames 0, 1, 2 hold 0, 1, 2 and 10, 20, 40).
TEST(ClipSampling, DenseRowsInterpolateClampAndExtrapolateBeforeTheBegin)
{
    SamplingFixture f;
    const DenseClip& dense = f.clip->m_DenseClip;
    ASSERT_EQ(dense.m_FrameCount, 3);
    struct Case
    {
        float time;
        float curve0;
        float curve1;
    };
    const Case cases[] = {
        {1.0f / 60.0f, 0.5f, 15.0f}, {10.0f, 2.0f, 40.0f}, {-1.0f, 0.0f, 10.0f}, {-1.0f / 60.0f, -0.5f, 5.0f}, {1.0f / 30.0f, 1.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        float values[2] = {};
        DenseClipReadAll(dense, c.time, values);
        EXPECT_NEAR(values[0], c.curve0, 1e-5f) << c.time;
        EXPECT_NEAR(values[1], c.curve1, 1e-4f) << c.time;
        EXPECT_EQ(DenseClipReadCurve(dense, 1, c.time), values[1]);
    }
    const DenseFrames before = DenseClipFindFrames(dense, -1.0f / 60.0f);
    EXPECT_EQ(before.row0, 0);
    EXPECT_EQ(before.row1, 1);
    EXPECT_LT(before.fraction, 0.0f);
    const DenseFrames far = DenseClipFindFrames(dense, 1e30f);
    EXPECT_EQ(far.row0, 2);
    EXPECT_EQ(far.row1, 2);

    // A table of no frames (or fewer) is not read: the values stay, a single curve reads 0.
    for (int32_t frames : {0, -3})
    {
        DenseClip empty = dense;
        empty.m_FrameCount = frames;
        float values[2] = {42.0f, 43.0f};
        DenseClipReadAll(empty, 0.5f, values);
        EXPECT_EQ(values[0], 42.0f);
        EXPECT_EQ(DenseClipReadCurve(empty, 0, 0.5f), 0.0f);
    }
}

// Curve numbers select streamed, then dense, then constant curves; beyond them 0. The state's
// constant count never wraps below zero and never passes the clip's constants; 0 leaves the
// constant part of the values untouched.
TEST(ClipSampling, CurveNumberingAndConstantCounts)
{
    SamplingFixture f;
    ClipReadState* state = NewClipReadState(*f.clip, f.Total(), f.allocator);
    const float t = 1.0f / 60.0f;
    EXPECT_NEAR(ReadClipCurve(*f.clip, t, *state, 4), f.streamed[4].Evaluate(t), 2e-5f);
    EXPECT_NEAR(ReadClipCurve(*f.clip, t, *state, 5), 0.5f, 1e-5f);
    EXPECT_NEAR(ReadClipCurve(*f.clip, t, *state, 6), 15.0f, 1e-4f);
    EXPECT_EQ(ReadClipCurve(*f.clip, t, *state, 7), 7.0f);
    EXPECT_EQ(ReadClipCurve(*f.clip, t, *state, 9), 9.0f);
    EXPECT_EQ(ReadClipCurve(*f.clip, t, *state, 10), 0.0f);
    EXPECT_EQ(ReadClipCurve(*f.clip, t, *state, 0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(state->constantCount, 3u);

    struct Case
    {
        uint32_t total;
        uint32_t constantCount;
    };
    for (const Case& c : {Case{8, 1}, Case{7, 0}, Case{3, 0}, Case{0, 0}, Case{50, 3}})
    {
        SCOPED_TRACE(c.total);
        ClipReadState* s = NewClipReadState(*f.clip, c.total, f.allocator);
        EXPECT_EQ(s->constantCount, c.constantCount);
    }
    ClipReadState* noConstants = NewClipReadState(*f.clip, 7, f.allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(10, f.allocator);
    buffer->values[7] = buffer->values[9] = -1.0f;
    ReadClipValues(*f.clip, t, *noConstants, *buffer);
    EXPECT_EQ(buffer->values[7], -1.0f);
    EXPECT_EQ(buffer->values[9], -1.0f);
    EXPECT_NEAR(buffer->values[6], 15.0f, 1e-4f);
    // A buffer too small for the state's curves is not written.
    ClipValueBuffer* small = NewClipValueBuffer(4, f.allocator);
    ReadClipValues(*f.clip, t, *state, *small);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(small->values[i], 0.0f);
}

TEST(ClipSampling, ClipTimeFromNormalizedTime)
{
    struct Case
    {
        float normalized;
        float cycleOffset;
        bool loop;
        bool reverse;
        float expectedNormalized;
        float expectedCycle;
        float expectedTime; // clip from 2 to 6 seconds
    };
    const Case cases[] = {
        {1.25f, 0.0f, true, false, 0.25f, 1.0f, 3.0f},
        {1.25f, 0.0f, false, false, 1.0f, 1.0f, 6.0f},
        {-0.5f, 0.0f, false, false, 0.0f, -0.0f, 2.0f},
        {0.25f, 0.0f, false, true, 0.75f, 0.0f, 5.0f},
        {-0.25f, 0.0f, true, false, -0.25f, -0.0f, 1.0f},
        {0.5f, 0.75f, true, false, 0.25f, 1.0f, 3.0f},
        {0.5f, 0.75f, false, false, 0.5f, 1.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        float normalized = -9.0f, cycle = -9.0f;
        const float time = ClipTimeFromNormalized(c.normalized, 2.0f, 6.0f, c.cycleOffset, c.loop, c.reverse, normalized, cycle);
        EXPECT_FLOAT_EQ(normalized, c.expectedNormalized) << c.normalized;
        EXPECT_EQ(cycle, c.expectedCycle) << c.normalized;
        EXPECT_FLOAT_EQ(time, c.expectedTime) << c.normalized;
    }
}

// A stored clip whose second frame lies before its first is read with its stream dropped (and an
// error): the streamed curves sample 0, the dense and constant curves are sampled as stored.
TEST(ClipSampling, StoredClipWithFramesOutOfOrderSamplesItsOtherCurves)
{
    SamplingFixture f;
    auto bytes = blobtest::WriteRecord(*f.clip, &f.allocator);
    // The stream words follow their count; the first frame has 5 keys (27 words).
    const float early = -1.0f;
    int32_t earlyBits;
    std::memcpy(&earlyBits, &early, 4);
    blobtest::SetInt32At(bytes, 4 + 27 * 4, earlyBits);
    CapturedReports reports;
    ChainedAllocator allocator(4096);
    Clip read;
    EXPECT_EQ(blobtest::ReadRecord(bytes, read, &allocator), bytes.size());
    EXPECT_NE(reports.Text().find("not in ascending time"), std::string::npos);
    ClipReadState* state = NewClipReadState(read, GetClipCurveTotal(read), allocator);
    ClipValueBuffer* buffer = NewClipValueBuffer(GetClipCurveTotal(read), allocator);
    const auto values = ReadAll(read, *state, *buffer, 1.0f / 60.0f);
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(values[k], 0.0f);
    EXPECT_NEAR(values[5], 0.5f, 1e-5f);
    EXPECT_EQ(values[9], 9.0f);
}
