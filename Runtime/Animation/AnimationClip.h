#pragma once
// AnimationClip (class 74, base Motion): keyframe curves for the legacy animation component
// (rotation, position and scale curves of transforms, float curves of component and script
// properties, object-reference curves), the clip data the animator samples, animation events, a
// sample rate, a default wrap mode and local bounds. Loaded from data files, made by scripts and
// edited by them (SetCurve, ClearCurves, EnsureQuaternionContinuity, AddEvent).
//
// A change tells the clip's users in two ways: "OnDidModifyMotion" to the objects linked as its
// users (Motion), and the process-wide clip-changed hook to the legacy states that play it.
//
// Stored form (layout version 4): m_Name, m_AnimationType, m_Compressed, m_UseHighQualityCurve
// (aligned), m_RotationCurves, m_CompressedRotationCurves, m_PositionCurves, m_ScaleCurves,
// m_FloatCurves, m_PPtrCurves, m_SampleRate, m_WrapMode, m_Bounds, m_MuscleClipSize,
// m_MuscleClip, m_ClipBindingConstant, m_Events. A clip with m_Compressed set stores its rotation
// curves only in the compressed list (CompressedAnimationCurve.h); in memory it always holds them
// uncompressed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

struct CompressedAnimationCurve;
class Component;
namespace tarvok::animation
{
struct ClipMuscleConstant;
}
class AnimationClip;

// A legacy state's node in the list of states that play a clip; the nodes belong to the states.
struct AnimationClipStateNode
{
    AnimationClipStateNode* m_Prev = this;
    AnimationClipStateNode* m_Next = this;

    bool IsInList() const { return m_Next != this; }
    void RemoveFromList()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = this;
    }
    void InsertAfter(AnimationClipStateNode& head)
    {
        RemoveFromList();
        m_Prev = &head;
        m_Next = head.m_Next;
        head.m_Next->m_Prev = this;
        head.m_Next = this;
    }
};

// The one process-wide hook the clip calls when it changes (with a null clip while it goes away).
using DidModifyClipCallback = void (*)(AnimationClip* clip, AnimationClipStateNode& states);

class AnimationClip : public Motion
{
public:
    DECLARE_OBJECT_CLASS(AnimationClip, Motion)

    // m_AnimationType values.
    enum AnimationType : int32_t
    {
        kLegacy = 1,
        kGeneric = 2,
        kHumanoid = 3,
    };

    // The curve records. The binding key is the legacy binding cache's, 0 until it computes it;
    // it is copied with the record and never stored.
    struct QuaternionCurve
    {
        QuaternionCurve() = default;
        std::string path;
        QuaternionKeyframeCurve curve;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "QuaternionCurve"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct Vector3Curve
    {
        Vector3Curve() = default;
        std::string path;
        Vector3KeyframeCurve curve;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "Vector3Curve"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct FloatCurve
    {
        FloatCurve() = default;
        AnimationCurve curve;
        std::string attribute;
        std::string path;
        int32_t classID = 0;
        PPtr<MonoScript> script;
        uint32_t hash = 0;
        static const char* GetTypeString() { return "FloatCurve"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct PPtrKeyframe
    {
        float time = 0.0f;
        PPtr<Object> value;
        static const char* GetTypeString() { return "PPtrKeyframe"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(value, "value");
        }
    };
    struct PPtrCurve
    {
        std::vector<PPtrKeyframe> curve;
        std::string attribute;
        std::string path;
        int32_t classID = 0;
        PPtr<MonoScript> script;
        static const char* GetTypeString() { return "PPtrCurve"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    using QuaternionCurves = std::vector<QuaternionCurve>;
    using Vector3Curves = std::vector<Vector3Curve>;
    using FloatCurves = std::vector<FloatCurve>;
    using PPtrCurves = std::vector<PPtrCurve>;
    using Events = std::vector<AnimationEvent>;

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Tells the users, resets the cached range and calls the hook (the mode is not used).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // An m_AnimationType other than 1, 2 or 3 drops the animator data and becomes 1.
    void CheckConsistency() override;

    DECLARE_OBJECT_SERIALIZE()

    // True for the animator's clips (type 2 or 3).
    virtual bool IsAnimatorClip() const;

    // Sets (curve given) or removes (null) the curve of one property; see the source for the
    // transform properties, which go into the rotation, position and scale records by component.
    // Errors are reported and change nothing, except an unknown component letter, which leaves
    // the record it appended.
    void SetCurve(const std::string& path, int classID, int scriptInstanceID, const std::string& property,
                  const AnimationCurve* curve);
    // Empties every curve list (the events stay) and drops the animator data.
    void ClearCurves();
    // Makes every rotation curve continuous; calls the hook only.
    void EnsureQuaternionContinuity();
    // Inserts a copy before the first event whose time is not less than the event's.
    void AddEvent(const AnimationEvent& event);
    bool HasEvents() const { return !m_Events.empty(); }
    // Fires the events passed between from and to (see the source) on the component's scripts.
    void FireAnimationEvents(float from, float to, Component& component);

    // (start, stop) of every curve and event, cached until the next change; (0, 1) for a clip
    // without any.
    std::pair<float, float> GetRange();
    // The animator data's length for an animator clip with data, else the stop of the range.
    float GetLength();

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int GetAnimationType() const { return m_AnimationType; }
    void SetAnimationType(int type) { m_AnimationType = type; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }

    // The clip data when it has any (m_MuscleClip set and m_MuscleClipSize not 0), else null.
    const tarvok::animation::ClipMuscleConstant* GetMuscleClip() const;
    const AnimationClipBindingConstant& GetClipBindingConstant() const { return m_ClipBindingConstant; }
    AnimationClipBindingConstant& GetClipBindingConstant() { return m_ClipBindingConstant; }
    // Takes a constant made in the clip's allocator (GetClipAllocator) with its byte size.
    void SetMuscleClip(tarvok::animation::ClipMuscleConstant* constant, uint32_t size);
    tarvok::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    // Drops the animator data when cleanup is set; then tells the users, resets the range and
    // calls the hook.
    void ClipWasModified(bool cleanup);
    static void SetDidModifyClipCallback(DidModifyClipCallback callback);
    static DidModifyClipCallback GetDidModifyClipCallback();

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    const QuaternionCurves& GetRotationCurves() const { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    const Vector3Curves& GetPositionCurves() const { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    const Vector3Curves& GetScaleCurves() const { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    const FloatCurves& GetFloatCurves() const { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    const PPtrCurves& GetPPtrCurves() const { return m_PPtrCurves; }
    const Events& GetEvents() const { return m_Events; }
    AnimationClipStateNode& GetAnimationStateList() { return m_AnimationStates; }

    // One compressed record per rotation curve, in order; logs the negative-time message at most
    // once per call.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed);
    // Replaces the rotation curves by the decompressed records.
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);

    // Registers the two field-name changes of older files.
    static void InitializeClass();
    static void CleanupClass() {}

private:
    void DropAnimatorData();
    // m_StopTime - m_StartTime of the clip data.
    float MuscleClipLength() const;
    void ResetRange();
    void CallDidModifyClip(AnimationClip* clip);
    template <class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferClipData(TransferFunction& transfer);

    tarvok::memory::ChainedAllocator m_ClipAllocator;
    AnimationClipStateNode m_AnimationStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    int32_t m_AnimationType = kLegacy;
    tarvok::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    AABB m_Bounds;
};

// The fewest stream bytes of one record, against which a read count is checked before the list is
// sized by it.
template <class T, size_t kMinimal>
struct ClipRecordSerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraitsDetail::RecordMightContainPPtr<T>();
    static constexpr size_t kMinimalByteSize = kMinimal;

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
// An empty curve (key count, two wrap modes) and an empty path.
template <>
struct SerializeTraits<AnimationClip::QuaternionCurve> : ClipRecordSerializeTraits<AnimationClip::QuaternionCurve, 16>
{
};
template <>
struct SerializeTraits<AnimationClip::Vector3Curve> : ClipRecordSerializeTraits<AnimationClip::Vector3Curve, 16>
{
};
// An empty curve, two empty strings, the class id and the script reference.
template <>
struct SerializeTraits<AnimationClip::FloatCurve> : ClipRecordSerializeTraits<AnimationClip::FloatCurve, 32>
{
};
// An empty key list, two empty strings, the class id and the script reference.
template <>
struct SerializeTraits<AnimationClip::PPtrCurve> : ClipRecordSerializeTraits<AnimationClip::PPtrCurve, 24>
{
};
template <>
struct SerializeTraits<AnimationClip::PPtrKeyframe> : ClipRecordSerializeTraits<AnimationClip::PPtrKeyframe, 12>
{
};
