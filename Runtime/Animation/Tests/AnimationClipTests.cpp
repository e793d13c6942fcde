// The clip asset: its time range and length, SetCurve with its messages, the change hook, and its
// stored form: plain and compressed rotation curves, the default clip data, damaged streams and
// damaged compressed records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// SetUp puts this back to 0, so a test counts its own calls. s_HookClip is not reset there and
// keeps the last value passed, even from an earlier test, so read it only after a call has been
// counted.
int s_HookCalls = 0;
AnimationClip* s_HookClip = nullptr;
// The clip pointer can be null: destroying a clip calls the hook that way, so it is stored here
// and not dereferenced.
void CountClipChanges(AnimationClip* clip, AnimationClipStateNode&)
{
    ++s_HookCalls;
    s_HookClip = clip;
}

// The users told "OnDidModifyMotion", in the order they were told.
std::vector<std::string> s_ToldUsers;
// The name is copied at the time of the call, so the list stays readable after the receiver has
// been destroyed.
void RecordModifiedMotion(Object* receiver, int, MessageData&)
{
    s_ToldUsers.push_back(receiver->GetName());
}

class AnimationClipTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // gtest runs this function again for each repeat of the suite in one process. The flag
        // keeps the class and the message handler from being registered a second time.
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        AnimationClip::RegisterClassID();
        Object::InitializeAllClasses();
        Object::CallClassCleanupFunctions();
        // Clips stand in for the users (controllers, animators) that hear of a changed motion.
        CreateMessageHandlerRegistry();
        // The handler is registered after the registry exists and before InitializeMessageHandlers
        // runs; keep that order when adding another message.
        RegisterMessageHandler(AnimationClip::kClassID, kDidModifyMotion, &RecordModifiedMotion, 0);
        InitializeMessageHandlers();
    }
    void SetUp() override
    {
        s_ToldUsers.clear();
        s_HookCalls = 0;
        AnimationClip::SetDidModifyClipCallback(&CountClipChanges);
    }
    // Destroys whatever m_Clips still holds. A test that destroys a clip itself must also take it
    // out of m_Clips, or it would be destroyed twice.
    void TearDown() override
    {
        // Destroying a clip calls the hook, so the hook is removed before the loop starts.
        AnimationClip::SetDidModifyClipCallback(nullptr);
        for (AnimationClip* clip : m_Clips)
            Object::DestroySingleObject(clip);
    }
    // The fixture owns the clip and the caller gets a reference. The vector holds pointers, so
    // references given out earlier stay valid when it grows.
    AnimationClip& NewClip(const char* name = "Clip")
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(name);
        m_Clips.push_back(clip);
        return *clip;
    }
    std::vector<AnimationClip*> m_Clips;
};

AnimationCurve LineCurve(float t0, float v0, float t1, float v1)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(t0, v0));
    curve.AddKey(Keyframe(t1, v1));
    return curve;
}

// Cuts each captured line at " (Filename:", so tests compare the message text without the source
// position. When the marker is absent, find returns npos and substr keeps the whole line.
std::vector<std::string> Messages(const CapturedReports& reports)
{
    std::vector<std::string> lines;
    for (const auto& line : reports.Console())
        lines.push_back(line.text.substr(0, line.text.find(" (Filename:")));
    return lines;
}

// Stored size of a string: a four-byte length, then the characters padded to a multiple of four.
// Length 5 gives 4 + 8 = 12, length 4 gives 4 + 4 = 8, and length 0 gives 4.
size_t AlignedString(size_t length)
{
    return 4 + (length + 3) / 4 * 4;
}

// Four rotation curves keyed at the given times, each about another axis.
void AddRotationCurves(AnimationClip& clip, const std::vector<float>& times)
{
    for (int c = 0; c < 4; ++c)
    {
        AnimationClip::QuaternionCurve record;
        record.path = "Hips/Bone" + std::to_string(c);
        for (size_t i = 0; i < times.size(); ++i)
        {
            // Keys get the angles 0.3, 0.6, 0.9 and so on. One sine and one cosine of the same
            // angle make each value a unit quaternion. With c % 3, curves 0 and 3 both use x.
            const float angle = 0.3f * float(i + 1);
            const int axis = c % 3;
            Quaternionf q(axis == 0 ? std::sin(angle) : 0.0f, axis == 1 ? std::sin(angle) : 0.0f,
                          axis == 2 ? std::sin(angle) : 0.0f, std::cos(angle));
            // The in-slope 0.1 and the out-slope 0.2 differ on purpose of the checks: a reader
            // that mixed them up or copied one to the other would show it.
            record.curve.AddKey({times[i], q, Quaternionf(0.1f, 0, 0, 0), Quaternionf(0.2f, 0, 0, 0)});
        }
        record.curve.SetPostInfinity(kScriptWrapPingPong);
        clip.GetRotationCurves().push_back(record);
    }
}
} // namespace

TEST_F(AnimationClipTest, RangeAndLengthCoverCurvesObjectCurvesAndEvents)
{
    AnimationClip& empty = NewClip();
    // With neither curves nor events the range falls back to 0..1, so the length is 1 and not 0.
    empty.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(empty.GetRange(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(empty.GetLength(), 1.0f);

    AnimationClip& floats = NewClip();
    const AnimationCurve curve = LineCurve(0.5f, 0, 2, 1);
    // SetCurve refreshes the range by itself; no AwakeAfterLoad is needed before GetRange.
    floats.SetCurve("", 23, 0, "m_Enabled", &curve);
    EXPECT_EQ(floats.GetRange(), std::make_pair(0.5f, 2.0f));
    // Length is the end of the range: 2.0 here, not 2.0 - 0.5 = 1.5.
    EXPECT_EQ(floats.GetLength(), 2.0f) << "the start is not subtracted";

    AnimationClip& objects = NewClip();
    objects.SetSampleRate(30.0f);
    AnimationClip::PPtrCurve pptr;
    pptr.curve = {{0.0f, PPtr<Object>()}, {1.0f, PPtr<Object>()}};
    // This goes straight into the list without SetCurve, so AwakeAfterLoad is called afterwards to
    // bring the range up to date.
    objects.GetPPtrCurves().push_back(pptr);
    objects.AwakeAfterLoad(kAwakeMadeFromCode);
    // The last object key lasts one more sample: at 30 samples a second, a key at 1.0 ends at 1 +
    // 1/30, about 1.033.
    EXPECT_FLOAT_EQ(objects.GetRange().second, 1.0f + 1.0f / 30.0f);
    objects.SetSampleRate(10.0f);
    EXPECT_FLOAT_EQ(objects.GetRange().second, 1.0f + 1.0f / 30.0f) << "the range stays cached";
    // ClipWasModified makes the range follow the new rate: 1 + 1/10 = 1.1. A new sample rate alone
    // does not do this.
    objects.ClipWasModified(false);
    EXPECT_FLOAT_EQ(objects.GetRange().second, 1.1f);

    AnimationClip& events = NewClip();
    AnimationEvent event;
    event.time = 3.0f;
    events.AddEvent(event);
    event.time = -1.0f;
    events.AddEvent(event);
    EXPECT_EQ(events.GetRange(), std::make_pair(-1.0f, 3.0f));
}

TEST_F(AnimationClipTest, SetCurveMergesTransformComponentsAndReportsBadProperties)
{
    AnimationClip& clip = NewClip();
    const AnimationCurve curve = LineCurve(0, 1, 1, 2);
    clip.SetCurve("", 4, 0, "m_LocalPosition.x", &curve);
    // Both spellings, with and without "m_", reach the same vector curve, and the path "" is
    // shared, so one record results.
    clip.SetCurve("", 4, 0, "localPosition.y", &curve);
    ASSERT_EQ(clip.GetPositionCurves().size(), 1u);
    // Key 1 holds 2 in x and in y: the second call filled in its component and left the first
    // one's value alone.
    EXPECT_EQ(clip.GetPositionCurves()[0].curve.GetKey(1).value.x, 2.0f);
    EXPECT_EQ(clip.GetPositionCurves()[0].curve.GetKey(1).value.y, 2.0f);
    EXPECT_EQ(s_HookCalls, 2);

    struct Case
    {
        const char* path;
        int classID;
        const char* property;
        bool remove;
        const char* message;
    };
    // Removing one component of rotation or scale is refused even though this clip has no such
    // curve. The message repeats the caller's spelling, localScale.z, but names the stored
    // property, m_LocalScale, in its advice.
    const Case cases[] = {
        {"Arm", 4, "m_LocalPosition.w", false, "Can't assign curve because m_LocalPosition.w is not a valid Transform property."},
        {"", 4, "m_LocalRotation.x", true,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve "
         "with m_LocalRotation."},
        {"", 4, "localScale.z", true,
         "Can't remove individual scale animation curve localScale.z you must remove the entire animation curve with "
         "m_LocalScale."},
        {"", -1, "m_Value", false, "Can't assign curve because the type does not inherit from Component."},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so the count of one covers this call alone.
        CapturedReports reports;
        clip.SetCurve(c.path, c.classID, 0, c.property, c.remove ? nullptr : &curve);
        ASSERT_EQ(Messages(reports).size(), 1u) << c.property;
        EXPECT_EQ(Messages(reports)[0], c.message);
    }
    // The invalid letter left an empty record for its path; the position curve of "" is kept.
    ASSERT_EQ(clip.GetPositionCurves().size(), 2u);
    EXPECT_EQ(clip.GetPositionCurves()[1].path, "Arm");
    EXPECT_EQ(clip.GetPositionCurves()[1].curve.GetKeyCount(), 0);

    // Removing what does not exist notifies nobody; removing the whole property erases it.
    s_HookCalls = 0;
    clip.SetCurve("Leg", 4, 0, "m_LocalPosition", nullptr);
    clip.SetCurve("", 12, 0, "m_Missing", nullptr);
    EXPECT_EQ(s_HookCalls, 0);
    // Without a component letter the whole record for the path "" goes. The empty "Arm" record
    // stays, which leaves one.
    clip.SetCurve("", 4, 0, "m_LocalPosition", nullptr);
    EXPECT_EQ(clip.GetPositionCurves().size(), 1u);
    EXPECT_EQ(s_HookCalls, 1);

    // A transform property outside the six prefixes is a float curve of the transform.
    clip.SetCurve("", 4, 0, "m_Custom", &curve);
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].classID, 4);

    AnimationClip& animator = NewClip();
    // New clips accept SetCurve as legacy clips. Once the type is generic, the call reports an
    // error and leaves the curve lists untouched.
    animator.SetAnimationType(AnimationClip::kGeneric);
    CapturedReports reports;
    animator.SetCurve("", 4, 0, "m_LocalPosition.x", &curve);
    EXPECT_EQ(Messages(reports), std::vector<std::string>{"Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"});
    EXPECT_TRUE(animator.GetPositionCurves().empty());
}

TEST_F(AnimationClipTest, WhoIsToldOfAChange)
{
    AnimationClip& clip = NewClip();
    // The hook is called even though the clip has no rotation curves to adjust.
    clip.EnsureQuaternionContinuity();
    EXPECT_EQ(s_HookCalls, 1);
    EXPECT_EQ(s_HookClip, &clip);
    clip.SetSampleRate(12.0f);
    clip.SetWrapMode(2);
    EXPECT_EQ(s_HookCalls, 1);
    AnimationEvent at1;
    at1.time = 1.0f;
    at1.functionName = "new";
    // The hook count goes from 1 to 4 in this loop, to 5 with at1 and to 6 with ClearCurves.
    for (float time : {0.0f, 1.0f, 2.0f})
    {
        AnimationEvent event;
        event.time = time;
        clip.AddEvent(event);
    }
    clip.AddEvent(at1);
    // The order is now 0, "new" at 1, the older event at 1, then 2, so the new one sits at index
    // 1.
    EXPECT_EQ(clip.GetEvents()[1].functionName, "new") << "before the event of equal time";
    clip.ClearCurves();
    EXPECT_EQ(clip.GetEvents().size(), 4u);
    EXPECT_EQ(s_HookCalls, 6);

    AnimationClip& doomed = NewClip();
    s_HookCalls = 0;
    // Destruction is announced with a null clip, so a listener learns that some clip went but not
    // which one.
    Object::DestroySingleObject(&doomed);
    // The doomed clip was the last one made, so pop_back removes exactly its pointer and TearDown
    // does not destroy it again.
    m_Clips.pop_back();
    EXPECT_EQ(s_HookCalls, 1);
    EXPECT_EQ(s_HookClip, nullptr);
}

TEST_F(AnimationClipTest, APlainClipWritesReadsAndWritesTheSameBytes)
{
    AnimationClip& clip = NewClip("Sway");
    AddRotationCurves(clip, {0, 0.5f, 1});
    const AnimationCurve curve = LineCurve(0, 1, 1, 2);
    clip.SetCurve("Hips", 4, 0, "m_LocalPosition.y", &curve);
    clip.SetCurve("Hips", 4, 0, "m_LocalScale.x", &curve);
    clip.SetCurve("Hips", 137, 0, "blendShape.smile", &curve);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    event.stringParameter = "left";
    event.intParameter = 3;
    clip.AddEvent(event);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));

    const dynamic_array<uint8_t> bytes = WriteObjectBytes(clip);
    AnimationClip& copy = NewClip();
    // The return value is compared with the full size: a reader that stopped early or skipped a
    // field at the end would fail here.
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    EXPECT_EQ(copy.GetName(), std::string("Sway"));
    ASSERT_EQ(copy.GetRotationCurves().size(), 4u);
    // Curve 2 turns about z, so its z holds a real value, sin(0.6) or about 0.565, where the x of
    // this curve would be 0.
    EXPECT_EQ(copy.GetRotationCurves()[2].curve.GetKey(1).value.z, clip.GetRotationCurves()[2].curve.GetKey(1).value.z);
    ASSERT_EQ(copy.GetEvents().size(), 1u);
    EXPECT_EQ(copy.GetEvents()[0].stringParameter, "left");
    EXPECT_EQ(copy.GetBounds().m_Extent.z, 6.0f);
    // Writing the copy again compares every stored field at once, including those with no
    // expectation of their own above.
    const dynamic_array<uint8_t> again = WriteObjectBytes(copy);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // Saved without clip data: a default constant with size 0, which a loaded clip does not offer.
    EXPECT_EQ(copy.GetMuscleClipSize(), 0u);
    EXPECT_EQ(copy.GetMuscleClip(), nullptr);
}

TEST_F(AnimationClipTest, TheTwoBoolsAreFollowedByAlignment)
{
    // Lengths 1 to 4 need 3, 2, 1 and 0 bytes of padding but fill the same 8 bytes, so the count
    // is expected at one offset for all four names.
    for (const char* name : {"A", "AB", "ABC", "ABCD"})
    {
        AnimationClip& clip = NewClip(name);
        AddRotationCurves(clip, {0, 1});
        dynamic_array<uint8_t> bytes = WriteObjectBytes(clip);
        // 8 for the name, 4 for one word and 4 for the two bools with their padding: 16. The patch
        // below expects 4 and writes 4, so it leaves the bytes as they are and serves as the check
        // of the offset.
        const size_t at = AlignedString(std::strlen(name)) + 4 + 4;
        // The rotation curves' count is the word right after the aligned bools.
        PatchStoredWord(bytes, at, 4, 4);
    }
}

TEST_F(AnimationClipTest, CompressedKeyTimesComeBackInHundredthsFromZero)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<float> expected;
    };
    // A negative start shifts all times so that the first becomes 0: -0.5, 0, 0.5 turn into 0,
    // 0.5, 1. A positive start is not shifted. Hundredths are cut, not rounded: 0.6667 gives 0.66.
    // A curve without keys must survive too.
    const Case cases[] = {
        {{-0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 1.0f}},
        {{0.0f, 0.25f, 1.0f}, {0.0f, 0.25f, 1.0f}},
        {{0.5f, 2.0f}, {0.5f, 2.0f}},
        {{0.0f, 0.333f, 0.6667f}, {0.0f, 0.33f, 0.66f}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        AnimationClip& clip = NewClip("Spin");
        clip.SetCompressed(true);
        AddRotationCurves(clip, c.times);
        CapturedReports reports;
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(clip);
        // Looking at the first time is enough, since the times in each case ascend.
        const bool negative = !c.times.empty() && c.times[0] < 0.0f;
        // One message however many curves start below 0.
        EXPECT_EQ(Messages(reports).size(), negative ? 1u : 0u);
        if (negative)
            EXPECT_NE(Messages(reports)[0].find("Animation Clip Spin contains negative time keys."), std::string::npos);
        // The plain list is stored empty.
        const size_t at = AlignedString(4) + 4 + 4;
        // Starts at -1, so a 0 can come only from the stored bytes.
        int32_t plainCount = -1;
        std::memcpy(&plainCount, bytes.data() + at, 4);
        EXPECT_EQ(plainCount, 0);

        AnimationClip& copy = NewClip();
        ReadObjectBytes(copy, bytes);
        ASSERT_EQ(copy.GetRotationCurves().size(), 4u);
        for (size_t r = 0; r < 4; ++r)
        {
            const auto& record = copy.GetRotationCurves()[r];
            EXPECT_EQ(record.path, clip.GetRotationCurves()[r].path);
            EXPECT_EQ(record.curve.GetPostInfinity(), kScriptWrapPingPong);
            ASSERT_EQ(record.curve.GetKeyCount(), int(c.expected.size()));
            for (size_t k = 0; k < c.expected.size(); ++k)
            {
                EXPECT_NEAR(record.curve.GetKey(int(k)).time, c.expected[k], 1e-6f) << k;
                // Keys are matched by index, since a shifted clip has other times than its source.
                // The tolerance allows for the loss in the packed values.
                EXPECT_NEAR(record.curve.GetKey(int(k)).value.w, clip.GetRotationCurves()[r].curve.GetKey(int(k)).value.w, 0.01f);
                EXPECT_NEAR(record.curve.GetKey(int(k)).outSlope.x, 0.2f, 0.01f);
            }
        }
    }
}

TEST_F(AnimationClipTest, ADamagedCompressedRecordNeverGivesMoreKeysThanItsArraysHold)
{
    AnimationClip& clip = NewClip();
    AddRotationCurves(clip, {0, 0.5f, 1});
    std::vector<CompressedAnimationCurve> records;
    clip.CompressRotationCurves(records);
    ASSERT_EQ(records.size(), 4u);
    // 3 keys times 4 components is 12 in-slopes, and 12 out-slopes follow. Slopes are counted by
    // component, while m_Values is counted by key.
    ASSERT_EQ(records[0].m_Slopes.m_NumItems, 24u) << "in- and out-slopes";

    // Fewer values than times: the keys go down to the values.
    records[0].m_Values.m_NumItems = 2;
    // More times than anything holds: the value bytes bound the keys.
    records[1].m_Times.m_NumItems = 0x7FFFFFFF;
    records[1].m_Values.m_NumItems = 0x7FFFFFFF;
    // Slopes of another count: zero slopes.
    records[2].m_Slopes.m_NumItems = 13;
    // In-slopes only: out-slopes equal them.
    records[3].m_Slopes.m_NumItems = 12;

    AnimationClip& copy = NewClip();
    copy.DecompressRotationCurves(records);
    const auto& curves = copy.GetRotationCurves();
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(curves[0].curve.GetKeyCount(), 2);
    // Both stored counts claim 0x7FFFFFFF, yet the value bytes still cover three keys, and those
    // decide.
    EXPECT_EQ(curves[1].curve.GetKeyCount(), 3);
    ASSERT_EQ(curves[2].curve.GetKeyCount(), 3);
    // 13 is neither 12 nor 24, so the slopes are dropped as a whole and not read in part.
    EXPECT_EQ(curves[2].curve.GetKey(1).inSlope.x, 0.0f);
    EXPECT_EQ(curves[2].curve.GetKey(1).outSlope.x, 0.0f);
    ASSERT_EQ(curves[3].curve.GetKeyCount(), 3);
    // The out-slope was 0.2 in the source. With just 12 slopes stored it takes the in-slope's
    // value, about 0.1.
    EXPECT_EQ(curves[3].curve.GetKey(2).outSlope.x, curves[3].curve.GetKey(2).inSlope.x);
    EXPECT_NEAR(curves[3].curve.GetKey(2).inSlope.x, 0.1f, 0.01f);
}

TEST_F(AnimationClipTest, DamagedStreamsLoadWhatIsLeftAndKeepWorking)
{
    AnimationClip& clip = NewClip("Bounce");
    AddRotationCurves(clip, {0, 1});
    const AnimationCurve curve = LineCurve(0, 1, 1, 2);
    clip.SetCurve("Hips", 4, 0, "m_LocalPosition.y", &curve);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(clip);
    // AlignedString(6) is 12, so the count lies at byte 20, and the word after it is the first
    // curve's key count.
    const size_t rotationCount = AlignedString(6) + 4 + 4;

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t expected;
        int32_t value;
    };
    const Case cases[] = {
        {"rotation count", rotationCount, 4, 0x10000000},
        {"negative rotation count", rotationCount, 4, -5},
        {"first curve's key count", rotationCount + 4, 2, 0x01000000},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> damaged = bytes;
        // Naming the expected old value ties the patch to the layout: if a field moves, the offset
        // no longer points at this word.
        PatchStoredWord(damaged, c.offset, c.expected, c.value);
        AnimationClip& copy = NewClip();
        CapturedReports reports;
        ReadObjectBytes(copy, damaged);
        EXPECT_FALSE(reports.Console().empty()) << c.what;
        // The damaged count must not create records beyond the four that were saved; fewer are
        // accepted.
        EXPECT_LE(copy.GetRotationCurves().size(), 4u) << c.what;
        // The range is worked out from whatever was loaded, and a broken load must still give a
        // finite length.
        copy.AwakeAfterLoad(kAwakeMadeFromCode);
        EXPECT_TRUE(std::isfinite(copy.GetLength())) << c.what;
    }

    // A huge clip-data size or an unknown animation type: the clip loads as a legacy clip.
    AnimationClip& typed = NewClip("Typed");
    typed.SetAnimationType(7);
    dynamic_array<uint8_t> typedBytes = WriteObjectBytes(typed);
    // 12 + 4 + 4 + 24 + 4 + 4 + 24 = 76. This holds only while the clip has no curves, as stored
    // records would push the size word further back.
    const size_t sizeOffset = AlignedString(5) + 4 + 4 + 6 * 4 + 4 + 4 + 24;
    PatchStoredWord(typedBytes, sizeOffset, 0, 0x7FFFFFF0);
    AnimationClip& loaded = NewClip();
    ReadObjectBytes(loaded, typedBytes);
    // The size comes back as stored although GetMuscleClip gives null, so callers must test the
    // pointer and not the size.
    EXPECT_EQ(loaded.GetMuscleClipSize(), 0x7FFFFFF0u);
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.GetAnimationType(), AnimationClip::kLegacy);
    EXPECT_EQ(loaded.GetMuscleClip(), nullptr);
}

TEST_F(AnimationClipTest, UsersAreToldOfChangesLastLinkedFirst)
{
    AnimationClip& clip = NewClip("Dance");
    AnimationClip& first = NewClip("first user");
    AnimationClip& second = NewClip("second user");
    // Other clips act as users through their user lists. The link made last is told first, hence
    // "second user" before "first user".
    clip.AddObjectUser(first.GetObjectUsers());
    clip.AddObjectUser(second.GetObjectUsers());
    const AnimationCurve curve = LineCurve(0, 1, 1, 2);
    clip.SetCurve("", 4, 0, "m_LocalScale.x", &curve);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(s_ToldUsers, (std::vector<std::string>{"second user", "first user"}));
    // A continuity pass and the sample rate tell nobody; a new event does.
    s_ToldUsers.clear();
    // This call does reach the change hook, as WhoIsToldOfAChange shows, but not the users: the
    // two are told separately.
    clip.EnsureQuaternionContinuity();
    clip.SetSampleRate(24.0f);
    EXPECT_TRUE(s_ToldUsers.empty());
    clip.AddEvent(AnimationEvent());
    EXPECT_EQ(s_ToldUsers.size(), 2u);
    // A user that goes is unlinked: the next change reaches the other alone.
    Object::DestroySingleObject(&second);
    // Taken out of m_Clips by address, so TearDown does not destroy it a second time.
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), &second));
    s_ToldUsers.clear();
    clip.ClearCurves();
    EXPECT_EQ(s_ToldUsers, std::vector<std::string>{"first user"});
}
