#pragma once
// The animator manager: evaluates every listed Animator once per frame, or once per fixed step for
// the animators that animate physics, in two passes, each entered from the player loop through
// the module step table (ModuleCallbackTable: 0 fixed pose pass, 1 pose pass, 2 controller pass,
// 3 fixed controller pass).
//
// - The controller pass binds what needs binding, hands each animator's input its delta time,
//   then runs one ControllerPassJob per animator on the job scheduler (state machines, layers,
//   blend trees, clip sampling, target matching, root-motion integration) and waits; on the main
//   thread it then fires the clips' animation events and applies root motion (the scripts'
//   "OnAnimatorMove", else "OnAnimatorMoveBuiltin" to a physics body, else the transform).
// - The pose pass runs only for visible animators: human pose, IK and final pose as job batches
//   (the scripts' "OnAnimatorIK" between them, once per IK layer), then the write into the scene
//   on the main thread.
//
// The per-frame passes run when the frame's delta time is above 0, or, with a time scale of 0,
// when real time passed (so a paused game still drives animators; those with the unscaled update
// mode advance by the real time). Animators that cannot be bound are passed over; those without
// avatar or controller memory stay listed but get no jobs.
//
// Main thread only, but for the jobs (AnimatorJobs.h): each job touches only what its record
// names, the local position, rotation and scale of that animator's bound transforms and the
// shared constants it reads. The main thread waits for every batch before it touches the
// animators again. After the first frames have grown the lists and the scheduler's job arrays, a
// frame allocates nothing.

#include <cstddef>

#include "Runtime/Animator/AnimatorJobs.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/dynamic_array.h"

class Animator;

// The scratch lists of one pass driver, kept from frame to frame so that a pass allocates only
// when the lists grow.
struct AnimatorPassLists
{
    dynamic_array<Animator*> m_Kept;
    dynamic_array<int> m_KeptIDs; // instance ids, to pass over animators that scripts destroyed
    dynamic_array<Animator*> m_Posed;
    dynamic_array<int> m_PosedIDs;
    dynamic_array<Animator*> m_Human;
    dynamic_array<int> m_HumanIDs;
    dynamic_array<Animator*> m_Batch;
    // The records of the batch that runs (AnimatorJobs.h).
    dynamic_array<AnimatorJobRecord> m_Records;
};

class AnimatorManager
{
public:
    AnimatorManager();
    virtual ~AnimatorManager() = default;
    AnimatorManager(const AnimatorManager&) = delete;
    AnimatorManager& operator=(const AnimatorManager&) = delete;

    // Lists the animator when it is enabled, active in the hierarchy and has a controller: the
    // physics list for update mode 1, the normal list for any other mode.
    void AddAnimator(Animator& animator);
    // Takes the animator off every list it is on (the last entry moves into its place).
    void RemoveAnimator(Animator& animator);

    // The physics list, in fixed steps (with the fixed step as delta, no unscaled delta).
    virtual void FixedControllerPass();
    virtual void FixedPosePass();
    // The normal list, once per frame when the frame gate opens.
    virtual void ControllerPass();
    virtual void PosePass();

    // The pass driver over a list of animators: the controller pass, then the pose pass, as asked.
    void UpdateAnimators(Animator* const* animators, size_t count, float deltaTime, bool runControllerPass,
                         bool runPosePass, double unscaledDeltaTime);

    const dynamic_array<Animator*>& GetAnimators() const { return m_Animators; }
    const dynamic_array<Animator*>& GetFixedAnimators() const { return m_FixedAnimators; }

    // The scheduler the jobs go to; null (the default) is the engine's global one.
    void SetJobScheduler(JobScheduler* scheduler) { m_Scheduler = scheduler; }
    JobScheduler& GetScheduler() const;

    // Whether the per-frame passes run: delta above 0, or a zero time scale (below 0.000001 in
    // absolute value) with real time passing.
    static bool FrameGateOpens(float deltaTime, float timeScale, double unscaledDeltaTime);

private:
    dynamic_array<Animator*> m_Animators;      // normal list: update modes other than 1
    dynamic_array<Animator*> m_FixedAnimators; // physics list: update mode 1
    JobScheduler* m_Scheduler = nullptr;
    AnimatorPassLists m_Lists;
    AnimatorPassLists m_NestedLists; // a driver entered again from a script callback of a pass
    int m_Depth = 0;
};

// The one manager (null outside the animator class's set-up and clean-up).
AnimatorManager* GetAnimatorManagerPtr();
