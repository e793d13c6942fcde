/*
 * Poses a game object's hierarchy from one clip at one time. SampleAnimation offers the clip to
 * the Animator and, if that does not take it, evaluates the legacy curves one by one: rotations,
 * positions, scales, then floats. Each curve is bound below the root and its value written at
 * once, with no pose gathered in between. Scripts enter through the call table at the end, whose
 * function first turns the managed wrappers into native objects.
 */
#include "Runtime/Animator/SampleAnimation.h"

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr int kSampleTransformClassID = 4;

// Binds key below root; null when the path or the attribute does not bind.
bool BindSampledCurve(const CurveBindingKey& key, Transform& root, BoundCurve& bound)
{
    return BindCurveToObject(GetAnimationTypeTreeCache(), key, root, bound);
}

void SampleLegacyCurves(AnimationClip& clip, Transform& root, float t)
{
    BoundCurve bound;
    for (AnimationClip::QuaternionCurve& record : clip.GetRotationCurves())
    {
        if (record.curve.GetKeyCount() < 2 ||
            !BindSampledCurve(GetTransformCurveBindingKey(record, "m_LocalRotation"), root, bound))
            continue;
        // Interpolating the four components separately does not keep unit length, so the result is
        // normalised before it is written as a rotation.
        const Quaternionf value = NormalizeSafe(record.curve.EvaluateClamp(t));
        ApplyBoundTransformValue(bound, &value.x);
        // Called after the write, so the object already holds the new value when it runs.
        bound.object->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    // Positions and scales are both three-float curves and differ only in the attribute name they
    // bind to, so one loop serves both.
    const std::pair<AnimationClip::Vector3Curves*, const char*> vectors[] = {
        {&clip.GetPositionCurves(), "m_LocalPosition"},
        {&clip.GetScaleCurves(), "m_LocalScale"},
    };
    for (const auto& [records, attribute] : vectors)
        for (AnimationClip::Vector3Curve& record : *records)
        {
            if (record.curve.GetKeyCount() < 2 || !BindSampledCurve(GetTransformCurveBindingKey(record, attribute), root, bound))
                continue;
            const Vector3f value = record.curve.EvaluateClamp(t);
            const float xyz[3] = {value.x, value.y, value.z};
            ApplyBoundTransformValue(bound, xyz);
            bound.object->AwakeAfterLoad(kAwakeMadeFromCode);
        }
    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        if (record.curve.GetKeyCount() < 2)
            continue;
        // The script is looked up first because the binding key is built from it.
        Object* script = Object::IDToPointer(record.script.GetInstanceID());
        if (!BindSampledCurve(GetCurveBindingKey(record, script), root, bound))
            continue;
        ApplyBoundFloat(bound, record.curve.EvaluateClamp(t));
        NotifyBoundObjectWritten(bound);
    }
}

void GameObject_SampleAnimation(MonoObject* self, MonoObject* clip, float time, int wrapMode)
{
    GameObject& gameObject = WrapperToObjectOrRaise<GameObject>(self);
    SampleAnimation(gameObject, WrapperToObjectOrRaise<AnimationClip>(clip), time, wrapMode);
}

const ScriptingInternalCall kSampleAnimationInternalCalls[] = {
    {"OrvelEngine.GameObject::SampleAnimation", reinterpret_cast<const void*>(&GameObject_SampleAnimation)},
};
} // namespace

int SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    const std::pair<float, float> range = clip.GetRange();
    // Used for the legacy curves only. With a range of 0 to 2 and a looping mode, a time of 2.5 is
    // sampled at 0.5.
    const float t = WrapTime(time, range.first, range.second, wrapMode);
    auto* root = static_cast<Transform*>(gameObject.GetComponentExactClassID(kSampleTransformClassID));
    // The Animator gets the time as given; it wraps by the clip's own settings.
    if (auto* animator = static_cast<Animator*>(gameObject.GetComponentDerivedFrom(Animator::kClassID)))
        if (animator->SampleClip(clip, time))
            return 1;
    // Without a Transform nothing is written and the result is still 0, so 0 does not tell the
    // caller that a pose was applied.
    if (root != nullptr)
        SampleLegacyCurves(clip, *root, t);
    return 0;
}

ScriptingInternalCallTable GetSampleAnimationInternalCalls()
{
    return {kSampleAnimationInternalCalls,
            static_cast<int>(sizeof(kSampleAnimationInternalCalls) / sizeof(kSampleAnimationInternalCalls[0]))};
}
