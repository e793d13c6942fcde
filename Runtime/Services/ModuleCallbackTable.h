#pragma once
// ModuleCallbackTable: the player loop's steps that belong to modules the core can run without
// (animator, legacy animation, 3D and 2D physics, navigation, the UI canvas). Each module stores
// its step functions here when it starts and clears them when it stops; the loop calls every
// non-null entry at its fixed place and skips the empty ones, so the loop itself never changes
// when a module arrives.
//
// Main thread only; the table is not locked.

using ModuleStepFunction = void (*)();

struct ModuleCallbackTable
{
    // Animator: second phase of the fixed-step animators, after physics in each fixed step.
    ModuleStepFunction animatorFixedWrite = nullptr;
    // Animator: second phase of the per-frame animators, last of the frame's animation block.
    ModuleStepFunction animatorFrameWrite = nullptr;
    // Animator: first phase of the per-frame animators, first of the frame's animation block.
    ModuleStepFunction animatorFrameUpdate = nullptr;
    // Animator: first phase of the fixed-step animators, first of each fixed step's animation.
    ModuleStepFunction animatorFixedUpdate = nullptr;
    // 3D physics: one fixed step.
    ModuleStepFunction physicsFixedStep = nullptr;
    // 3D physics: the per-frame step, after the fixed steps.
    ModuleStepFunction physicsFrameStep = nullptr;
    // 3D physics: the step of a frame whose time scale is 0 (at frame start).
    ModuleStepFunction physicsZeroTimeScaleStep = nullptr;
    // 3D physics: the skinned-cloth update, after the particles, only while the device is usable.
    ModuleStepFunction physicsClothStep = nullptr;
    // 3D physics: prepares the bodies before the first fixed step of a frame.
    ModuleStepFunction physicsBeforeFixedSteps = nullptr;
    // 2D physics: per-frame interpolation, after the fixed steps.
    ModuleStepFunction physics2DFrameStep = nullptr;
    // 2D physics: one fixed step, after the 3D one.
    ModuleStepFunction physics2DFixedStep = nullptr;
    // Navigation: agents, obstacles and crowd, before the script Update.
    ModuleStepFunction navigationStep = nullptr;
    // Legacy animation: the module stores its step here as well, but the loop never calls this one.
    ModuleStepFunction legacyAnimationUnusedStep = nullptr;
    // Legacy animation: the fixed-step or the per-frame list, as the time manager's in-fixed-step
    // flag says; called in each fixed step and once per frame.
    ModuleStepFunction legacyAnimationStep = nullptr;
    // UI canvas: the last step before rendering.
    ModuleStepFunction canvasBeforeRenderStep = nullptr;
    // UI canvas: inside the render step, after the cameras.
    ModuleStepFunction canvasAfterCamerasStep = nullptr;
    // UI canvas: lays out every canvas, early in the frame.
    ModuleStepFunction canvasLayoutStep = nullptr;
};

// The one table. Modules write their entries directly.
ModuleCallbackTable& GetModuleCallbackTable();
