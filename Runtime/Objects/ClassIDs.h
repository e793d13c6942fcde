#pragma once
// The engine's class ids, one constant per class, named k<ClassName>ClassID. A class id is what
// serialized files store for an object's class and what the class registry, the derived-from
// matrix and the component lists are keyed by; every class's kClassID and every place that names
// a class only by its id takes the value from here. Some of these classes are not part of this
// build: their ids are named because files, the component rules, the awake queue or the script
// helpers test for them.
//
// This header includes nothing, so any layer can name a class id without reaching the class.

inline constexpr int kObjectClassID = 0;
inline constexpr int kGameObjectClassID = 1;
inline constexpr int kComponentClassID = 2;
inline constexpr int kLevelGameManagerClassID = 3;
inline constexpr int kTransformClassID = 4;
inline constexpr int kTimeManagerClassID = 5;
inline constexpr int kGlobalGameManagerClassID = 6;
inline constexpr int kBehaviourClassID = 8;
inline constexpr int kGameManagerClassID = 9;
inline constexpr int kInputManagerClassID = 13;
inline constexpr int kEditorExtensionClassID = 18;
inline constexpr int kCameraClassID = 20;
inline constexpr int kMaterialClassID = 21;
inline constexpr int kMeshRendererClassID = 23;
inline constexpr int kRendererClassID = 25;
inline constexpr int kTextureClassID = 27;
inline constexpr int kTexture2DClassID = 28;
inline constexpr int kSceneSettingsClassID = 29;
inline constexpr int kGraphicsSettingsClassID = 30;
inline constexpr int kMeshFilterClassID = 33;
inline constexpr int kMeshClassID = 43;
inline constexpr int kSkyboxClassID = 45;
inline constexpr int kQualitySettingsClassID = 47;
inline constexpr int kShaderClassID = 48;
inline constexpr int kTextAssetClassID = 49;
inline constexpr int kRigidbody2DClassID = 50;
inline constexpr int kCollider2DClassID = 53;
inline constexpr int kRigidbodyClassID = 54;
inline constexpr int kPhysicsManagerClassID = 55;
inline constexpr int kColliderClassID = 56;
inline constexpr int kJointClassID = 57;
inline constexpr int kHingeJointClassID = 59;
inline constexpr int kPolygonCollider2DClassID = 60;
inline constexpr int kMeshColliderClassID = 64;
inline constexpr int kBoxColliderClassID = 65;
inline constexpr int kPolygonColliderBase2DClassID = 69;
inline constexpr int kAnimationClipClassID = 74;
inline constexpr int kTagManagerClassID = 78;
inline constexpr int kAudioListenerClassID = 81;
inline constexpr int kAudioSourceClassID = 82;
inline constexpr int kAudioClipClassID = 83;
inline constexpr int kRenderTextureClassID = 84;
inline constexpr int kMeshParticleEmitterClassID = 87;
inline constexpr int kParticleEmitterClassID = 88;
inline constexpr int kCubemapClassID = 89;
inline constexpr int kAvatarClassID = 90;
inline constexpr int kAnimatorControllerClassID = 91;
inline constexpr int kGUILayerClassID = 92;
inline constexpr int kRuntimeAnimatorControllerClassID = 93;
inline constexpr int kScriptMapperClassID = 94;
inline constexpr int kAnimatorClassID = 95;
inline constexpr int kTrailRendererClassID = 96;
inline constexpr int kDelayedCallManagerClassID = 98;
inline constexpr int kRenderSettingsClassID = 104;
inline constexpr int kLightClassID = 108;
inline constexpr int kAnimationClassID = 111;
inline constexpr int kProjectorClassID = 119;
inline constexpr int kFlareClassID = 121;
inline constexpr int kMonoBehaviourClassID = 114;
inline constexpr int kMonoScriptClassID = 115;
inline constexpr int kMonoManagerClassID = 116;
inline constexpr int kTexture3DClassID = 117;
inline constexpr int kLensFlareClassID = 123;
inline constexpr int kFlareLayerClassID = 124;
inline constexpr int kHaloManagerClassID = 127;
inline constexpr int kFontClassID = 128;
inline constexpr int kPlayerSettingsClassID = 129;
inline constexpr int kNamedObjectClassID = 130;
inline constexpr int kGUITextureClassID = 131;
inline constexpr int kGUIElementClassID = 133;
inline constexpr int kPhysicMaterialClassID = 134;
inline constexpr int kSphereColliderClassID = 135;
inline constexpr int kCapsuleColliderClassID = 136;
inline constexpr int kSkinnedMeshRendererClassID = 137;
inline constexpr int kBuildSettingsClassID = 141;
inline constexpr int kAssetBundleClassID = 142;
inline constexpr int kCharacterControllerClassID = 143;
inline constexpr int kResourceManagerClassID = 147;
inline constexpr int kPreloadDataClassID = 150;
inline constexpr int kTerrainDataClassID = 156;
inline constexpr int kLightmapSettingsClassID = 157;
inline constexpr int kWebCamTextureClassID = 158;
inline constexpr int kAudioLowPassFilterClassID = 169;
inline constexpr int kAudioBehaviourClassID = 180;
inline constexpr int kSubstanceArchiveClassID = 184;
inline constexpr int kProceduralMaterialClassID = 185;
inline constexpr int kProceduralTextureClassID = 186;
inline constexpr int kParticleSystemClassID = 198;
inline constexpr int kParticleSystemRendererClassID = 199;
inline constexpr int kLODGroupClassID = 205;
inline constexpr int kMotionClassID = 207;
inline constexpr int kSpriteRendererClassID = 212;
inline constexpr int kSpriteClassID = 213;
inline constexpr int kAnimatorOverrideControllerClassID = 221;
inline constexpr int kCanvasClassID = 223;
inline constexpr int kRectTransformClassID = 224;
