#pragma once
// The script classes of the game's script module (Managed/Game, "OrvelGame.dll"), by name. The data
// builder makes one script asset per entry (ScriptAssetsBuild.h); a test of the script runtime
// checks that every entry exists in the built module, so this list and Managed/Game cannot drift
// apart unnoticed. Header only, beside the script runtime's tests: they read it without reaching
// into the data builder, which sits above every library.

struct GameScriptClass
{
    const char* nameSpace;
    const char* className;
};

inline constexpr const char* kGameScriptAssemblyName = "OrvelGame.dll";
// The module every game module shares (Managed/Game/Base), listed before the game's own.
inline constexpr const char* kGameBaseScriptAssemblyName = "OrvelGameBase.dll";

inline constexpr GameScriptClass kGameScriptClasses[] = {
    {"DanceFloor", "InsetCircler"},
    {"DanceFloor", "DancerController"},
    {"DanceFloor", "StageLights"},
    {"DanceFloor", "MessageLogger"},
    {"DanceFloor", "DanceSettings"},
    {"DanceFloor", "StageDirector"},
    {"DanceFloor", "StageEntrance"},
    {"DanceFloor", "PhotoBooth"},
    {"DanceFloor", "FloorPattern"},
    {"DanceFloor", "StageDressing"},
    {"DanceFloor", "BeatClicker"},
    {"DanceFloor", "DancerBundleLoader"},
    {"DanceFloor", "StageMishap"},
    {"DanceFloor", "ShowNotes"},
    {"DanceFloor", "GameServiceReporter"},
    {"DanceFloor", "MainScreenListener"},
    {"DanceFloor", "TouchLamp"},
    {"DanceFloor", "StageCaption"},
    {"DanceFloor", "StageNotes"},
    {"DanceFloor", "StageControls"},
    {"DanceFloor", "MediaPicker"},
    {"DanceFloor", "LoadAssetFromAssetBundle"},
    {"DanceFloor", "DanceManager"},
    {"DanceFloor", "SlotTriggeredAnimator"},
    {"DanceFloor", "DropInProp"},
    {"DanceFloor", "DancerReady"},
    {"DanceFloor", "VisibilityTimeline"},
    {"DanceFloor", "RandomActivation"},
    {"DanceFloor", "SkyWanderer"},
    {"DanceFloor", "FadeOutOverlay"},
    {"DanceFloor", "ViewportMarker"},
    {"DanceFloor", "ColliderSizeProbe"},
    {"DanceFloor", "StageMarker"},
    {"DanceFloor", "IdleMarker"},
    {"DanceFloor", "StagePoint"},
    {"DanceFloor", "ClickShaper"},
    {"DanceFloor", "CameraScreen"},
    {"DanceFloor", "LogoClicks"},
    {"DanceFloor", "StageVisuals"},
    {"DanceFloor", "StageCrate"},
    // The dancers' scripts.
    {"DanceFloor", "DancerEventHub"},
    {"DanceFloor", "ClipSwap"},
    {"DanceFloor", "NamedPartnerRule"},
    {"DanceFloor", "DancerState"},
    {"DanceFloor", "DanceOverride"},
    {"DanceFloor", "AccessoryPlacement"},
    {"DanceFloor", "DancerCompanion"},
    {"DanceFloor", "SoundEffectPlayer"},
    {"DanceFloor", "SoundRequester"},
    {"DanceFloor", "MessageRouter"},
    {"DanceFloor", "PairFormation"},
    {"DanceFloor", "AnimationPoseBlend"},
    {"DanceFloor", "RagdollPoseBlend"},
    {"DanceFloor", "AnimatorMusicFollower"},
    {"DanceFloor", "FlagMusicFollower"},
    {"DanceFloor", "DanceSyncEffect"},
    {"DanceFloor", "DanceVariationEffect"},
    {"DanceFloor", "BounceAppearance"},
    {"DanceFloor", "EdgeDropAppearance"},
    {"DanceFloor", "LineFormationVariant"},
    {"DanceFloor", "SlotPyramidFormation"},
    {"DanceFloor", "PyramidFormation"},
    {"DanceFloor", "CircleFormation"},
    {"DanceFloor", "DoubleCircleFormation"},
    {"DanceFloor", "FacingPairsFormation"},
    {"DanceFloor", "WedgeFormation"},
    {"DanceFloor", "RandomScaleVariant"},
    {"DanceFloor", "SlotLayoutFormation"},
    {"DanceFloor", "AlternatingScaleVariant"},
    {"DanceFloor", "ChangePelloriDecal"},
    {"DanceFloor", "FootprintSpawner"},
    {"DanceFloor", "TransformMirror"},
    {"DanceFloor", "FrameSpinner"},
    {"DanceFloor", "EmptyMarker"},
    {"DanceFloor", "TouchLookController"},
    // Camera and scene control.
    {"DanceFloor", "BezierPath"},
    {"DanceFloor", "CirclePath"},
    {"DanceFloor", "HoldPath"},
    {"DanceFloor", "FramingPath"},
    {"DanceFloor", "LinePath"},
    {"DanceFloor", "CameraRail"},
    {"DanceFloor", "RailNameSync"},
    {"DanceFloor", "CameraRig"},
};

// The script classes of the shared module ("OrvelGameBase.dll").
inline constexpr GameScriptClass kGameBaseScriptClasses[] = {
    {"DanceFloor", "AnalyserPanel"},
    {"DanceFloor", "SpectrumAnalyser"},
    {"DanceFloor", "ChannelPanel"},
    {"DanceFloor", "AnalyserChannel"},
    {"DanceFloor", "BandChannel"},
    {"DanceFloor", "BandSetChannel"},
    {"DanceFloor", "AnalyserLevelChannel"},
    {"DanceFloor", "InputChannel"},
    {"DanceFloor", "EffectTargetMarker"},
};
