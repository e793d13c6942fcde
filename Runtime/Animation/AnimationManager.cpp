// The legacy animation module: the AnimationManager with its two update lists and the module step,
// the network state provider, the class callbacks of Animation that make the manager, and the
// installing of the step and the provider that the module's registration calls.
#include <algorithm>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IAnimationStateNetworkProvider.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
AnimationManager* s_LegacyAnimationManager = nullptr;

// Exchanges a component's states with a network peer. The count comes from the peer, so it is
// never trusted beyond the component's own states.
class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetNetworkAnimationStateCount(Animation& animation) override { return animation.GetStateCount(); }

    int GetNetworkAnimationState(Animation& animation, AnimationStateNetworkRecord* records, int count) override
    {
        const int n = ClampCount(animation, count, records != nullptr);
        const Animation::States& states = animation.GetStates();
        for (int i = 0; i < n; ++i)
        {
            AnimationStateNetworkRecord record;
            record.enabled = states[i]->GetEnabled() ? 1 : 0;
            record.weight = states[i]->GetWeight();
            record.time = static_cast<float>(states[i]->GetTime());
            records[i] = record;
        }
        return n;
    }

    int SetNetworkAnimationState(Animation& animation, const AnimationStateNetworkRecord* records, int count) override
    {
        const int n = ClampCount(animation, count, records != nullptr);
        const Animation::States& states = animation.GetStates();
        for (int i = 0; i < n; ++i)
        {
            AnimationState& state = *states[i];
            state.SetEnabled(records[i].enabled != 0);
            state.SetWeightImmediate(records[i].weight, false);
            state.SetTime(records[i].time);
        }
        return n;
    }

private:
    static int ClampCount(Animation& animation, int count, bool haveRecords)
    {
        if (!haveRecords || count <= 0)
            return 0;
        return std::min(count, static_cast<int>(animation.GetStates().size()));
    }
};

AnimationStateNetworkProvider* s_LegacyNetworkProvider = nullptr;
} // namespace

AnimationManager* GetAnimationManager()
{
    return s_LegacyAnimationManager;
}

void AnimationManager::Update()
{
    AnimationManager* manager = s_LegacyAnimationManager;
    if (manager == nullptr)
        return;
    TimeManager* timeManager = GetTimeManager();
    const bool fixedStep = timeManager != nullptr && timeManager->IsInFixedTimeStep();
    manager->UpdateList(fixedStep ? kPhysicsList : kNormalList, timeManager != nullptr ? timeManager->GetCurTime() : 0.0);
}

void AnimationManager::UpdateList(int index, double time)
{
    // The walk takes the list's nodes aside and puts each back before its update: a component that
    // joins a list meanwhile waits for the next walk, and one that leaves before its turn is skipped.
    AnimationList& list = m_Lists[index];
    AnimationList pending;
    list.MoveAllTo(pending);
    while (AnimationListNode* node = pending.Front())
    {
        list.PushBack(*node);
        node->owner->UpdateAnimation(time);
    }
}

void Animation::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Animation), &ProduceObjectOfClass<Animation>,
                              false);
}

void Animation::InitializeClass()
{
    AnimationClip::SetDidModifyClipCallback(&AnimationState::OnClipChanged);
    if (s_LegacyAnimationManager == nullptr)
        s_LegacyAnimationManager = new AnimationManager();
    RegisterFieldNameConversion(kClassName, "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldNameConversion(kClassName, "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetDidModifyClipCallback(nullptr);
    if (s_LegacyAnimationManager != nullptr)
    {
        s_LegacyAnimationManager->GetList(AnimationManager::kNormalList).Clear();
        s_LegacyAnimationManager->GetList(AnimationManager::kPhysicsList).Clear();
        delete s_LegacyAnimationManager;
        s_LegacyAnimationManager = nullptr;
    }
}

void InstallLegacyAnimationServices()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.legacyAnimationUnusedStep = &AnimationManager::Update;
    table.legacyAnimationStep = &AnimationManager::Update;
    if (s_LegacyNetworkProvider == nullptr)
        s_LegacyNetworkProvider = new AnimationStateNetworkProvider();
    SetAnimationStateNetworkProvider(s_LegacyNetworkProvider);
}

void RemoveLegacyAnimationServices()
{
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.legacyAnimationUnusedStep = nullptr;
    table.legacyAnimationStep = nullptr;
    if (GetAnimationStateNetworkProvider() == s_LegacyNetworkProvider)
        SetAnimationStateNetworkProvider(nullptr);
    delete s_LegacyNetworkProvider;
    s_LegacyNetworkProvider = nullptr;
}

void Animation::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Animation::RegisterClass, &Animation::InitializeClass, nullptr, &Animation::CleanupClass);
}
