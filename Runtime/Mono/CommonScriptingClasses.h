#pragma once
// The common scripting table: the managed classes and methods the engine uses often, looked up
// once after the modules are loaded (MonoManager::SetupCommonClasses) and null until then. Every
// entry is null when its look-up failed; users test for null.
//
// Unless said otherwise an entry lives in "OrvelEngine.dll", namespace "OrvelEngine"; "core"
// entries are in "mscorlib.dll", namespace "System". Required classes and methods that are
// missing are reported ("Unable to find type [%s]%s.%s", "Unable to find method %s in
// [%s]%s.%s"); optional ones are not. The entry names follow the managed names: method entries
// are named <method> or <class>_<method> where the method name alone would be ambiguous.

#include "Runtime/Services/ScriptingTypes.h"

class MonoManager;
class ScriptingMethodRegistry;
class ScriptingTypeRegistry;

struct CommonScriptingClasses
{
    ScriptingClass* monoBehaviour = nullptr;
    ScriptingClass* component = nullptr;
    ScriptingClass* scriptableObject = nullptr;
    ScriptingClass* vector2 = nullptr;
    ScriptingClass* vector3 = nullptr;
    ScriptingClass* vector4 = nullptr;
    ScriptingClass* rect = nullptr;
    ScriptingClass* rectOffset = nullptr;
    ScriptingClass* quaternion = nullptr;
    ScriptingClass* matrix4x4 = nullptr;
    ScriptingClass* bounds = nullptr;
    ScriptingClass* resolution = nullptr;
    ScriptingClass* particle = nullptr;
    ScriptingClass* color = nullptr;
    ScriptingClass* color32 = nullptr;
    ScriptingClass* raycastHit = nullptr; // optional
    ScriptingClass* raycastHit2D = nullptr; // optional
    ScriptingClass* animationState = nullptr; // optional
    ScriptingClass* collider = nullptr; // optional
    ScriptingClass* camera = nullptr;
    ScriptingClass* renderTexture = nullptr;
    ScriptingClass* layerMask = nullptr;
    ScriptingClass* serializeField = nullptr;
    // The core library's System.Enum, from the runtime.
    ScriptingClass* enumClass = nullptr;
    // core System.Collections.IEnumerator
    ScriptingClass* iEnumerator = nullptr;
    // core System.Object and the other core classes
    ScriptingClass* systemObject = nullptr;
    ScriptingClass* intPtr = nullptr;
    ScriptingClass* uInt16 = nullptr;
    ScriptingClass* uInt32 = nullptr;
    ScriptingClass* int16 = nullptr;
    ScriptingClass* multicastDelegate = nullptr;
    ScriptingClass* byteClass = nullptr;
    ScriptingClass* int32 = nullptr;
    ScriptingClass* systemString = nullptr;
    ScriptingClass* floatSingle = nullptr;
    ScriptingClass* floatDouble = nullptr;
    ScriptingClass* waitForSeconds = nullptr;
    ScriptingClass* waitForFixedUpdate = nullptr;
    ScriptingClass* waitForEndOfFrame = nullptr;
    ScriptingClass* characterInfo = nullptr;
    // Font.InvokeFontTextureRebuildCallback_Internal
    ScriptingMethod* font_InvokeFontTextureRebuildCallback_Internal = nullptr;
    ScriptingClass* assetBundleCreateRequest = nullptr;
    ScriptingClass* www = nullptr; // optional
    ScriptingClass* mesh = nullptr; // optional
    ScriptingClass* coroutine = nullptr;
    ScriptingClass* collision = nullptr; // optional
    ScriptingClass* contactPoint = nullptr; // optional
    ScriptingClass* controllerColliderHit = nullptr; // optional
    ScriptingClass* collision2D = nullptr; // optional
    ScriptingClass* contactPoint2D = nullptr; // optional
    ScriptingClass* event = nullptr;
    // OrvelEngine.Object, the base of every managed wrapper.
    ScriptingClass* engineObject = nullptr;
    // Through MonoManager::GetEngineClass (reported when missing).
    ScriptingClass* hideInInspector = nullptr;
    ScriptingClass* serializePrivateVariables = nullptr;
    ScriptingClass* iSerializationCallbackReceiver = nullptr;
    ScriptingMethod* onBeforeSerialize = nullptr;
    ScriptingMethod* onAfterDeserialize = nullptr;
    ScriptingClass* rpc = nullptr; // optional
    ScriptingClass* hostData = nullptr; // optional
    ScriptingClass* bitStream = nullptr; // optional
    ScriptingClass* networkPlayer = nullptr; // optional
    ScriptingClass* networkViewID = nullptr; // optional
    ScriptingClass* networkMessageInfo = nullptr; // optional
    ScriptingClass* guiStyle = nullptr;
    ScriptingClass* textGenerator = nullptr;
    ScriptingClass* animationCurve = nullptr;
    ScriptingClass* keyframe = nullptr;
    ScriptingClass* boneWeight = nullptr;
    // SetupCoroutine
    ScriptingMethod* invokeMember = nullptr;
    ScriptingMethod* invokeStatic = nullptr;
    // AttributeHelperEngine.CheckIsEditorScript
    ScriptingMethod* checkIsEditorScript = nullptr;
    // StackTraceUtility
    ScriptingMethod* extractStackTrace = nullptr;
    ScriptingMethod* extractStringFromExceptionInternal = nullptr;
    ScriptingMethod* postprocessStacktrace = nullptr;
    // core System.Collections.IEnumerator.MoveNext
    ScriptingMethod* iEnumerator_MoveNext = nullptr;
    // Application.CallLogCallback
    ScriptingMethod* callLogCallback = nullptr;
    // core System.Collections.IEnumerator.get_Current
    ScriptingMethod* iEnumerator_get_Current = nullptr;
    // core System.IDisposable.Dispose
    ScriptingMethod* iDisposable_Dispose = nullptr;
    // AttributeHelperEngine
    ScriptingMethod* getRequiredComponents = nullptr;
    ScriptingMethod* getParentTypeDisallowingMultipleInclusion = nullptr;
    // GUIUtility, GUI
    ScriptingMethod* beginGUI = nullptr;
    ScriptingMethod* endGUI = nullptr;
    ScriptingMethod* callWindowDelegate = nullptr;
    ScriptingClass* terrain = nullptr; // optional
    ScriptingClass* detailPrototype = nullptr; // optional
    ScriptingClass* treePrototype = nullptr; // optional
    ScriptingClass* treeInstance = nullptr; // optional
    ScriptingClass* splatPrototype = nullptr; // optional
    ScriptingClass* animationEvent = nullptr;
    ScriptingClass* assetBundleRequest = nullptr;
    ScriptingClass* resourceRequest = nullptr;
    ScriptingClass* asyncOperation = nullptr;
    ScriptingClass* cacheIndex = nullptr;
    ScriptingClass* cachedFile = nullptr; // optional
    // The same class as `event`, kept as its own entry.
    ScriptingClass* event2 = nullptr;
    ScriptingClass* imageEffectOpaque = nullptr; // optional
    ScriptingClass* imageEffectTransformsToLDR = nullptr; // optional
    // Event.Internal_MakeMasterEventCurrent
    ScriptingMethod* makeMasterEventCurrent = nullptr;
    // SendMouseEvents.DoSendMouseEvents
    ScriptingMethod* doSendMouseEvents = nullptr;
    // StackTraceUtility.SetProjectFolder
    ScriptingMethod* setProjectFolder = nullptr;
    ScriptingClass* gradient = nullptr;
    ScriptingClass* gradientColorKey = nullptr;
    ScriptingClass* gradientAlphaKey = nullptr;
    ScriptingClass* proceduralPropertyDescription = nullptr; // optional
    ScriptingClass* animatorStateInfo = nullptr;
    ScriptingClass* animatorTransitionInfo = nullptr;
    ScriptingClass* animationInfo = nullptr;
    // The one-dimensional array class of core System.Single, from the runtime.
    ScriptingClass* floatSingleArray = nullptr;
    ScriptingClass* skeletonBone = nullptr;
    ScriptingClass* humanBone = nullptr;
    ScriptingClass* uiVertex = nullptr;
    ScriptingClass* uiCharInfo = nullptr;
    ScriptingClass* uiLineInfo = nullptr;
    // OrvelEngine.SocialPlatforms.GameCenter, in any loaded module (no message when missing).
    ScriptingClass* gameCenterPlatform = nullptr;
    ScriptingClass* gcScoreData = nullptr;
    ScriptingClass* gcAchievementData = nullptr;
    ScriptingClass* gcAchievementDescriptionData = nullptr;
    ScriptingClass* gcUserProfileData = nullptr;
    ScriptingClass* webCamDevice = nullptr; // optional
    ScriptingClass* display = nullptr;
    // Display
    ScriptingMethod* recreateDisplayList = nullptr;
    ScriptingMethod* fireDisplaysUpdated = nullptr;
    ScriptingClass* adBannerView = nullptr; // optional
    ScriptingClass* adInterstitialAd = nullptr; // optional
    // Through the method registry, no message when missing.
    ScriptingMethod* fireBannerWasClicked = nullptr;
    ScriptingMethod* fireBannerWasLoaded = nullptr;
    ScriptingMethod* fireInterstitialWasLoaded = nullptr;
};

// Every entry null.
void ClearCommonScriptingClasses(CommonScriptingClasses& table);
// Looks every entry up, in the table's order, from the loaded modules of the manager (through its
// type and method registries); reports the required entries that are missing.
void FillCommonScriptingClasses(CommonScriptingClasses& table, MonoManager& manager);
// How many entries the table has, and how many of them are set (diagnostics and tests).
int GetCommonScriptingClassesEntryCount();
int CountSetCommonScriptingClasses(const CommonScriptingClasses& table);
