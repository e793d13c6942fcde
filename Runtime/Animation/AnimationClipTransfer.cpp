// The clip's stored form: its four passes and the curve records'.
#include <algorithm>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr uint32_t kClipCurveListFlags = 1u;
constexpr uint32_t kClipBoolFlags = 0x10u;

// One key as stored: time, then value, in-slope and out-slope, each a float or a run of floats.
template <class T>
struct StoredClipKey
{
    // The defaults give a list sized before a read zero-filled keys. Members stay in stored order,
    // because the writing code below fills a key by position.
    float time = 0.0f;
    T value = CurveZero<T>();
    T inSlope = CurveZero<T>();
    T outSlope = CurveZero<T>();

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};
} // namespace

template <class T>
struct SerializeTraits<StoredClipKey<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    // Using sizeof as the stream size holds only while the struct has no padding, which the
    // assertion below checks: a quaternion key is 1 + 3 * 4 = 13 floats, or 52 bytes.
    static constexpr size_t kMinimalByteSize = sizeof(StoredClipKey<T>);

    template <class TransferFunction>
    static void Transfer(StoredClipKey<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
static_assert(sizeof(StoredClipKey<Quaternionf>) == 52 && sizeof(StoredClipKey<Vector3f>) == 40 && sizeof(StoredClipKey<float>) == 16,
              "a stored key is 13, 10 or 4 floats");

namespace
{
// A keyframe curve as the field "curve" of type "AnimationCurve" (version 2): m_Curve, the keys;
// m_PreInfinity; m_PostInfinity. A read brings the keys back to what evaluation relies on and
// invalidates the caches.
template <class T>
struct StoredClipCurve
{
    // A reference to the caller's curve, so this wrapper must not outlive the transfer call it is
    // made for.
    AnimationCurveTpl<T>& curve;

    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Keys pass through this temporary list in both directions, which keeps the stored key
        // layout independent of the in-memory key type. On a read it starts empty and is filled by
        // the transfer below.
        std::vector<StoredClipKey<T>> keys;
        if constexpr (!TransferFunction::IsReading())
        {
            keys.reserve(curve.GetKeys().size());
            for (const auto& key : curve.GetKeys())
                keys.push_back({key.time, key.value, key.inSlope, key.outSlope});
        }
        transfer.Transfer(keys, "m_Curve");
        int32_t pre = curve.GetStoredPreInfinity();
        int32_t post = curve.GetStoredPostInfinity();
        transfer.Transfer(pre, "m_PreInfinity");
        transfer.Transfer(post, "m_PostInfinity");
        if constexpr (TransferFunction::IsReading())
        {
            auto& stored = curve.GetStoredKeys();
            // Clearing first makes a read replace the keys of a curve that already had some,
            // rather than append to them.
            stored.clear();
            stored.reserve(keys.size());
            for (const StoredClipKey<T>& key : keys)
                stored.push_back(KeyframeTpl<T>(key.time, key.value, key.inSlope, key.outSlope));
            curve.SetStoredPreInfinity(pre);
            curve.SetStoredPostInfinity(post);
            // Must come last, when the keys and both infinity modes are in place.
            curve.ValidateAfterRead();
        }
    }
};

template <class T, class TransferFunction>
void TransferClipCurve(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
{
    // The remap pass is after object references, and a keyframe curve holds none, so its keys are
    // not copied for nothing.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    StoredClipCurve<T> stored{curve};
    transfer.Transfer(stored, "curve");
}

template <class TransferFunction>
void TransferClipString(std::string& text, const char* name, TransferFunction& transfer)
{
    transfer.Transfer(text, name, kClipCurveListFlags);
    // A string can end at any byte, so the stream is aligned again before the next field. Reading
    // and writing both go through here and so stay in step.
    transfer.Align();
}
} // namespace

template <class TransferFunction>
void AnimationClip::QuaternionCurve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(curve, transfer);
    TransferClipString(path, "path", transfer);
}

template <class TransferFunction>
void AnimationClip::Vector3Curve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(curve, transfer);
    TransferClipString(path, "path", transfer);
}

template <class TransferFunction>
void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    TransferClipCurve(curve, transfer);
    TransferClipString(attribute, "attribute", transfer);
    TransferClipString(path, "path", transfer);
    transfer.Transfer(classID, "classID");
    // The one object reference of this record, and the reason the remap pass must visit float
    // curves although it skips their keys.
    transfer.Transfer(script, "script");
}

template <class TransferFunction>
void AnimationClip::PPtrCurve::Transfer(TransferFunction& transfer)
{
    // Unlike the keyframe curves, this is a plain key list without infinity modes, and it is
    // visited by the remap pass too because each key holds an object reference.
    transfer.Transfer(curve, "curve");
    TransferClipString(attribute, "attribute", transfer);
    TransferClipString(path, "path", transfer);
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

// Both lists are transferred in every pass and in the same order, so the field layout does not
// depend on m_Compressed; the flag only decides which list carries the data. On a read it must
// already hold the stored value, which is why Transfer handles it first.
template <class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsWriting() && !TransferFunction::IsRemapPPtrTransfer() &&
                  !TransferFunction::IsBuildingTypeTree())
    {
        if (m_Compressed)
        {
            // The empty list keeps the field in the stream. The compressed records are made just
            // for this write, and m_RotationCurves remains the form used in memory.
            QuaternionCurves none;
            transfer.Transfer(none, "m_RotationCurves", kClipCurveListFlags);
            std::vector<CompressedAnimationCurve> compressed;
            CompressRotationCurves(compressed);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipCurveListFlags);
        }
        else
        {
            std::vector<CompressedAnimationCurve> none;
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipCurveListFlags);
            transfer.Transfer(none, "m_CompressedRotationCurves", kClipCurveListFlags);
        }
    }
    else if constexpr (TransferFunction::IsReading())
    {
        if (m_Compressed)
        {
            // The unused list still has to be read, or the stream would stand at the wrong place
            // for the next field. Its contents are then discarded.
            QuaternionCurves dropped;
            transfer.Transfer(dropped, "m_RotationCurves", kClipCurveListFlags);
            std::vector<CompressedAnimationCurve> compressed;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipCurveListFlags);
            DecompressRotationCurves(compressed);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipCurveListFlags);
            std::vector<CompressedAnimationCurve> dropped;
            transfer.Transfer(dropped, "m_CompressedRotationCurves", kClipCurveListFlags);
        }
    }
    else
    {
        // Remapping and type tree building need the fields, not compressed data, so nothing is
        // compressed here whatever the flag says.
        std::vector<CompressedAnimationCurve> none;
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipCurveListFlags);
        transfer.Transfer(none, "m_CompressedRotationCurves", kClipCurveListFlags);
    }
}

template <class TransferFunction>
void AnimationClip::TransferClipData(TransferFunction& transfer)
{
    using tarvok::animation::ClipMuscleConstant;
    if constexpr (TransferFunction::IsReading())
    {
        // A clip read anew drops what it held; m_MuscleClipSize is the one just read.
        m_MuscleClip = nullptr;
        // The pointer is cleared before this because the constant lives in the allocator's memory.
        m_ClipAllocator.Reset();
    }
    if constexpr (TransferFunction::IsReading() || (TransferFunction::IsWriting() && !TransferFunction::IsRemapPPtrTransfer() &&
                                                    !TransferFunction::IsBuildingTypeTree()))
    {
        // Always true on a read, which has just cleared the pointer. On a write it is true only
        // for a clip without animator data, whose size is 0.
        if (m_MuscleClip == nullptr)
        {
            // The first block takes the whole constant. The stored size is not trusted beyond
            // what the bytes left could describe, so a damaged size cannot reserve gigabytes.
            size_t reserve = m_MuscleClipSize;
            // With 1000 bytes left the cap is 8 * 1000 + 4096 = 12096: a stored size of 5000
            // reserves 5000, one of 1000000 reserves 12096.
            if constexpr (TransferFunction::IsReading())
                reserve = std::min<size_t>(reserve, 8 * transfer.GetCachedReader().GetBytesLeftInRange() + 4096);
            m_ClipAllocator.Reserve(reserve);
        }
        // Must stay alive through the transfer of the constant, so that the transfer works with
        // the clip's own allocator.
        tarvok::TransferAllocatorScope scope(transfer, m_ClipAllocator);
        if (m_MuscleClip == nullptr)
            m_MuscleClip = tarvok::animation::CreateClipMuscleConstant(nullptr, m_ClipAllocator);
        // A clip without animator data writes a newly made constant, so the field is present in
        // every file. Its size was written as 0, and that is how GetMuscleClip recognises it after
        // a read.
        transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    }
    else
    {
        // These passes get a temporary constant and so allocate nothing in the clip, but they do
        // visit the clip's real binding constant.
        ClipMuscleConstant stand;
        transfer.Transfer(stand, "m_MuscleClip");
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    }
}

// The order of the calls is the stored order, so moving one changes the format. Two fields steer
// later steps of a read: m_Compressed selects the rotation list, and m_MuscleClipSize sets the
// memory reserved for the clip data. The body is in this source, so a further transfer type needs
// its own instantiation below.
template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AnimationType, "m_AnimationType");
    transfer.Transfer(m_Compressed, "m_Compressed", kClipBoolFlags);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipBoolFlags);
    // The two flags before this are single bytes, so the stream is aligned before the lists.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipCurveListFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipCurveListFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipCurveListFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipCurveListFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    TransferClipData(transfer);
    transfer.Transfer(m_Events, "m_Events", kClipCurveListFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

template void AnimationClip::Transfer(BinaryWriteTransfer&);
template void AnimationClip::Transfer(BinaryReadTransfer&);
template void AnimationClip::Transfer(PPtrRemapTransfer&);
template void AnimationClip::Transfer(TypeTreeBuildTransfer&);

// Leaves the curves, the events and m_AnimationType alone and notifies nobody; ClipWasModified
// does the notifying. The pointer and size go first, so that nothing refers to the allocator's
// memory once it is reset.
void AnimationClip::DropAnimatorData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.pptrCurveMapping.clear();
}

const tarvok::animation::ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    // The pointer alone is not enough: after a read or a write it is set even for a clip without
    // animator data, and then only the size of 0 tells.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::SetMuscleClip(tarvok::animation::ClipMuscleConstant* constant, uint32_t size)
{
    m_MuscleClip = constant;
    // A null constant forces the size to 0, so (null, 128) stores 0 and the pair stays consistent.
    m_MuscleClipSize = constant != nullptr ? size : 0;
}

float AnimationClip::MuscleClipLength() const
{
    // Needs a non-null m_MuscleClip, so callers check GetMuscleClip first. A start of 0.5 and a
    // stop of 2 give 1.5.
    return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
}
