/*
 * Finds the animators and legacy animations of the scene and prints their bindings, states,
 * parameters, poses and animated values to the console. ReportDemoAnimations is meant for one call
 * a frame: it adds each animator's movement to s_DemoRootMotion, and when game time enters a new
 * whole second it prints the lines of the animators and legacy animations. ReportDemoAnimator
 * turns the summed movement into a rate and starts the sum afresh. ReportDemoAnimatorBindings
 * stands alone and keeps no state, while ResetDemoAnimationReport clears what the frame calls
 * built up.
 */
#include "Classes/DemoAnimatorReport.h"

#include <map>
#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The last whole second of game time the lines were printed for.
long s_DemoAnimationReportSecond = 0;

// The root motion an animator applied since its last line, and the game time it took.
struct DemoRootMotionSum
{
    Vector3f delta = Vector3f(0.0f, 0.0f, 0.0f);
    float seconds = 0.0f;
};
// Keyed by instance ID, not by pointer, so the map holds no reference to an animator that may be
// destroyed; its entry stays until ResetDemoAnimationReport.
std::map<int, DemoRootMotionSum> s_DemoRootMotion;

template <class T>
void CollectDemoComponents(int classID, dynamic_array<T*>& out)
{
    dynamic_array<Object*> objects;
    Object::FindAllDerivedObjectPtrs(classID, &objects, true);
    // Components without a game object are left out, which lets the report functions use
    // GetGameObjectPtr() without a test. The cast drops objects that aren't a T.
    for (Object* object : objects)
        if (auto* component = dynamic_cast<T*>(object); component != nullptr && component->GetGameObjectPtr() != nullptr)
            out.push_back(component);
}

const char* DemoOwnerName(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr ? component.GetGameObjectPtr()->GetName() : "?";
}

// The text the controller's table of strings holds for the hash, or the hash in hexadecimal.
std::string DemoControllerName(const Animator& animator, uint32_t hash)
{
    // Falls through to the hexadecimal form both without a controller and when its table gives an
    // empty text; a hash of 0x1A prints as 0x0000001A.
    if (const RuntimeAnimatorController* controller = animator.GetRuntimeAnimatorController())
        if (std::string name = controller->StringFromID(hash); !name.empty())
            return name;
    return FormatString("0x%08X", hash);
}

int CountBoundValues(const BoundValue* values, uint32_t count)
{
    int bound = 0;
    // Kind 0 counts as unbound: kinds 3, 0 and 7 give 2.
    for (uint32_t i = 0; i < count; ++i)
        bound += values[i].kind != 0 ? 1 : 0;
    return bound;
}

// The float parameters of the animator's controller with their current values: "Speed" 0.93.
std::string DemoFloatParameters(const Animator& animator)
{
    const AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    if (set.m_ControllerConstant == nullptr || set.m_ControllerMemory == nullptr)
        return "no parameters";
    const tarvok::ValueArrayConstant* constant = set.m_ControllerConstant->m_Values.Get();
    const tarvok::ValueArray* values = set.m_ControllerMemory->m_Values.Get();
    if (constant == nullptr || values == nullptr)
        return "no parameters";
    std::string text;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        const tarvok::ValueConstant& parameter = constant->m_ValueArray[i];
        // m_Index points into m_FloatValues and is separate from the position i: in a list of
        // float, bool, float, the last has i = 2 but may hold index 1. An index past the float
        // values is passed over instead of read.
        if (parameter.m_Type != tarvok::kFloatType || parameter.m_Index >= values->m_FloatCount)
            continue;
        text += FormatString("%s\"%s\" %.2f", text.empty() ? "" : ", ", DemoControllerName(animator, parameter.m_ID).c_str(),
                             values->m_FloatValues[parameter.m_Index]);
    }
    return text.empty() ? "no float parameter" : text;
}

void ReportDemoAnimator(Animator& animator, int frame)
{
    const char* name = DemoOwnerName(animator);
    DemoRootMotionSum& sum = s_DemoRootMotion[animator.GetInstanceID()];
    // Movement divided by the time it took: (0, 0, 3) over 1.5 s gives (0, 0, 2). With no time
    // gathered the rate is zero, which avoids the division.
    const Vector3f perSecond = sum.seconds > 0.0f ? sum.delta / sum.seconds : Vector3f(0.0f, 0.0f, 0.0f);
    // sum is a reference into the map, so this empties the stored entry; it has to follow the
    // division above, and the animator's next line covers just the frames after this one.
    sum = DemoRootMotionSum();
    std::string state = "no state";
    AnimatorStateInfo info;
    // Without controller memory the query is not made and "no state" stands.
    if (animator.GetRuntimeSet().m_ControllerMemory != nullptr && animator.GetAnimatorStateInfo(0, true, info))
        state = FormatString("state \"%s\"", DemoControllerName(animator, info.m_NameHash).c_str());
    const Vector3f root = animator.GetGameObjectPtr()->GetTransformPtr()->GetPosition();
    // The transition the first layer runs, named from the table of strings, with its progress.
    std::string transition = "no transition";
    AnimatorTransitionInfo transitionInfo;
    if (animator.GetRuntimeSet().m_ControllerMemory != nullptr && animator.GetAnimatorTransitionInfo(0, transitionInfo))
        transition = FormatString("transition \"%s\" at %.2f", DemoControllerName(animator, transitionInfo.m_Name).c_str(),
                                  transitionInfo.m_NormalizedTime);
    // A humanoid's head, hands and feet (its ankles) in the world: where its pose has put them.
    std::string pose;
    // The head decides for the whole pose: without it the hands and feet are left out too, and the
    // line ends after the transition.
    if (Transform* head = animator.GetBoneTransform(tarvok::human::kHead))
    {
        const Vector3f at = head->GetPosition();
        // The head bone's z axis in the world: the way a head bound without a rest turn looks.
        const Vector3f facing = RotateVectorByQuat(head->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
        pose = FormatString(", head at (%.2f, %.2f, %.2f) facing (%.2f, %.2f, %.2f)", at.x, at.y, at.z, facing.x, facing.y, facing.z);
        const struct
        {
            int bone;
            const char* name;
        } ends[] = {{tarvok::human::kLeftHand, "left hand"},
                    {tarvok::human::kRightHand, "right hand"},
                    {tarvok::human::kLeftFoot, "left foot"},
                    {tarvok::human::kRightFoot, "right foot"}};
        for (const auto& end : ends)
            if (Transform* bone = animator.GetBoneTransform(end.bone))
            {
                const Vector3f place = bone->GetPosition();
                pose += FormatString(", %s at (%.2f, %.2f, %.2f)", end.name, place.x, place.y, place.z);
            }
    }
    PrintToConsole("Orvel player: frame %d: animator \"%s\" in %s, %s, root at (%.2f, %.2f, %.2f), root motion (%.2f, %.2f, "
                   "%.2f) per second, %s%s\n",
                   frame, name, state.c_str(), DemoFloatParameters(animator).c_str(), root.x, root.y, root.z, perSecond.x,
                   perSecond.y, perSecond.z, transition.c_str(), pose.c_str());
}

// The current scene value of one animated property of a legacy clip, as the legacy binding finds
// it below the component's game object; false when it binds to nothing readable.
bool ReadLegacyAnimatedValue(Animation& animation, const AnimationClip::FloatCurve& curve, float& out)
{
    Transform* root = animation.GetGameObjectPtr()->GetTransformPtr();
    if (root == nullptr)
        return false;
    BoundCurve bound;
    const CurveBindingKey key = MakeCurveBindingKey(curve.path, curve.classID, curve.attribute, nullptr);
    if (!BindCurveToObject(GetAnimationTypeTreeCache(), key, *root, bound))
        return false;
    // target means different things by kind: for a float it is the address of the value, for a
    // material colour the renderer's material slot. Reading it under the wrong kind would use a
    // slot number as an address.
    switch (GetBoundCurveKind(bound.kind))
    {
    case kBindFloat:
        out = *reinterpret_cast<const float*>(bound.target);
        return true;
    case kBindMaterialColor: {
        auto* renderer = dynamic_cast<Renderer*>(bound.object);
        Material* material = renderer != nullptr ? renderer->GetMaterial(static_cast<int>(bound.target)).Get() : nullptr;
        if (material == nullptr)
            return false;
        const ColorRGBAf colour = material->GetColor(GetBoundMaterialPropertyID(bound.kind));
        const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
        // The curve covers a single channel: component 0 gives r, component 3 gives a.
        out = channels[GetBoundMaterialComponent(bound.kind)];
        return true;
    }
    // Other kinds may bind but aren't converted here; the caller prints them as unbound, like a
    // curve with no target.
    default:
        return false;
    }
}

void ReportDemoLegacyAnimation(Animation& animation, int frame)
{
    bool playing = false;
    for (AnimationState* state : animation.GetStates())
    {
        if (state == nullptr || !state->GetEnabled())
            continue;
        // Set for an enabled state even when it has no clip or no float curves, so the closing
        // "plays nothing" line is kept for components with no enabled state.
        playing = true;
        std::string values;
        if (AnimationClip* clip = state->GetClip())
            for (const AnimationClip::FloatCurve& curve : clip->GetFloatCurves())
            {
                float value = 0.0f;
                values += (values.empty() ? "" : ", ") + curve.attribute +
                          (ReadLegacyAnimatedValue(animation, curve, value) ? FormatString(" %.2f", value) : std::string(" unbound"));
            }
        PrintToConsole("Orvel player: frame %d: legacy animation \"%s\" playing on \"%s\" at %.2f s of %.2f: %s\n", frame,
                       state->GetName().c_str(), DemoOwnerName(animation), state->GetWrappedTime(), state->GetLength(),
                       values.empty() ? "no float curves" : values.c_str());
    }
    if (!playing)
        PrintToConsole("Orvel player: frame %d: legacy animation on \"%s\" plays nothing\n", frame, DemoOwnerName(animation));
}
} // namespace

void ReportDemoAnimatorBindings()
{
    dynamic_array<Animator*> animators;
    CollectDemoComponents(Animator::kClassID, animators);
    if (animators.empty())
        PrintToConsole("Orvel player: no animator in the scene\n");
    for (Animator* animator : animators)
    {
        const AnimatorRuntimeSet& set = animator->GetRuntimeSet();
        const tarvok::animation::SceneBinding* binding = set.m_SceneBinding;
        if (binding == nullptr || set.m_AnimationSetBindings == nullptr)
        {
            PrintToConsole("Orvel player: animator \"%s\" is not bound%s\n", DemoOwnerName(*animator),
                           animator->HasController() ? "" : " (no controller)");
            continue;
        }
        const int bound = CountBoundValues(binding->m_TransformValues, binding->m_TransformValueCount) +
                          CountBoundValues(binding->m_FloatValues, binding->m_FloatValueCount) +
                          CountBoundValues(binding->m_ObjectReferenceValues, binding->m_ObjectReferenceCount);
        const tarvok::animation::AnimationSetBindings& setBindings = *set.m_AnimationSetBindings;
        // Transforms that are bound but not animated: 60 bindings with 45 animated give 15.
        const uint32_t constant = setBindings.m_TransformBindingCount - setBindings.m_AnimatedTransformCount;
        PrintToConsole("Orvel player: animator \"%s\" bound %d values (%u constant)\n", DemoOwnerName(*animator), bound,
                       constant);
    }
}

void ReportDemoAnimations(int frame)
{
    dynamic_array<Animator*> animators;
    CollectDemoComponents(Animator::kClassID, animators);
    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0 and second below is 0 as well, so the function prints
    // nothing.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (Animator* animator : animators)
    {
        DemoRootMotionSum& sum = s_DemoRootMotion[animator->GetInstanceID()];
        // Summed on each call, ahead of the test for a new second, since the rate printed later
        // covers the frames between two lines. A second call in the same frame would count its
        // movement twice.
        sum.delta += animator->GetDeltaPosition();
        sum.seconds += deltaTime;
    }
    // The first frame at or past each whole second of game time, as the other reports of a second
    // (the frame rate, the particles): the lines follow the game time at any fixed step.
    const long second = time != nullptr ? static_cast<long>(time->GetDynamicTime().curFrameTime) : 0;
    // From 4.99 s to 5.01 s the second goes from 4 to 5 and the lines are printed; a jump from 5
    // to 8 gives one set of lines, not three.
    if (frame <= 0 || second <= s_DemoAnimationReportSecond)
        return;
    s_DemoAnimationReportSecond = second;
    for (Animator* animator : animators)
        ReportDemoAnimator(*animator, frame);
    dynamic_array<Animation*> animations;
    CollectDemoComponents(Animation::kClassID, animations);
    for (Animation* animation : animations)
        ReportDemoLegacyAnimation(*animation, frame);
}

void ResetDemoAnimationReport()
{
    s_DemoRootMotion.clear();
    // Has to go back to 0 along with the game time: if it stayed at 12, a run starting again from
    // 0 would print nothing until 13 s.
    s_DemoAnimationReportSecond = 0;
}
