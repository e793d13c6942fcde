/*
 * Fills one record of managed class and method pointers from a single constant table, so that a
 * new entry is a new row and not new code. Small constexpr builders turn a row into a description
 * holding the look-up kind, the names to search for and a pointer to the field that takes the
 * result. The fill walks the rows in order, switches on the kind and writes through that field
 * pointer; the count walks the same rows to see which fields are set. The modules must already be
 * loaded when the fill runs, because it reads them through the manager's type and method
 * registries.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"

namespace
{
// How an entry is looked up, and whether a miss is reported.
enum class EntryKind
{
    RequiredClass,     // type registry; "Unable to find type [%s]%s.%s"
    OptionalClass,     // type registry; silent
    RequiredMethod,    // method registry (flags 0); "Unable to find method %s in [%s]%s.%s"
    EngineClass,       // MonoManager::GetEngineClass, not quiet
    AnyModuleClass,    // MonoManager::FindClass in the game-service namespace; silent
    OptionalMethod,    // method registry (flags 0); silent
    RuntimeEnumClass,  // the core library's System.Enum
    RuntimeFloatArray, // the one-dimensional array class of System.Single
};

constexpr const char* kEngineModule = "OrvelEngine.dll";
constexpr const char* kEngineNamespace = "OrvelEngine";
constexpr const char* kCoreModule = "mscorlib.dll";
constexpr const char* kCoreNamespace = "System";
constexpr const char* kCollectionsNamespace = "System.Collections";
constexpr const char* kGameCenterNamespace = "OrvelEngine.SocialPlatforms.GameCenter";

using ClassMember = ScriptingClass* CommonScriptingClasses::*;
using MethodMember = ScriptingMethod* CommonScriptingClasses::*;

// One row of the table. Exactly one of the two member pointers is set, and which one it is tells
// whether the result is a class or a method; the counting code relies on this.
struct Entry
{
    EntryKind kind;
    const char* assembly;
    const char* nameSpace;
    // Null for the two runtime kinds, which ask Mono directly and search by no name.
    const char* className;
    const char* methodName;
    // Pointer to the field, not to a value: applied with .* it picks the same field in whichever
    // record is passed in, so the table itself holds no look-up results.
    ClassMember classMember;
    MethodMember methodMember;
};

// Required engine class. If it is missing, an error is logged and the field stays null, but the
// fill goes on.
constexpr Entry R(ClassMember member, const char* name)
{
    return {EntryKind::RequiredClass, kEngineModule, kEngineNamespace, name, nullptr, member, nullptr};
}
// Differs from R only in the kind, so a missing class leaves null without a message. Use it for
// classes that a set of modules may lack.
constexpr Entry O(ClassMember member, const char* name)
{
    return {EntryKind::OptionalClass, kEngineModule, kEngineNamespace, name, nullptr, member, nullptr};
}
// Required core library class. The namespace defaults to System; IEnumerator passes
// System.Collections instead, since the look-up is made with the exact namespace given.
constexpr Entry Core(ClassMember member, const char* name, const char* nameSpace = kCoreNamespace)
{
    return {EntryKind::RequiredClass, kCoreModule, nameSpace, name, nullptr, member, nullptr};
}
// Required engine method. It names its class by string, so the class needs no field of its own in
// the record: SetupCoroutine, for example, appears only through its two methods.
constexpr Entry M(MethodMember member, const char* className, const char* methodName)
{
    return {EntryKind::RequiredMethod, kEngineModule, kEngineNamespace, className, methodName, nullptr, member};
}
// Required core library method. The namespace has no default here because the rows use both
// System.Collections and System.
constexpr Entry CoreM(MethodMember member, const char* nameSpace, const char* className, const char* methodName)
{
    return {EntryKind::RequiredMethod, kCoreModule, nameSpace, className, methodName, nullptr, member};
}
// Engine class resolved by the manager, which gets only the class name; the module and namespace
// stored in the row are not passed on for this kind.
constexpr Entry E(ClassMember member, const char* name)
{
    return {EntryKind::EngineClass, kEngineModule, kEngineNamespace, name, nullptr, member, nullptr};
}
// Class searched for in whichever module has it. The engine module is stored in the row but not
// used, as the fill passes null for the module.
constexpr Entry A(ClassMember member, const char* name)
{
    return {EntryKind::AnyModuleClass, kEngineModule, kGameCenterNamespace, name, nullptr, member, nullptr};
}
// Optional counterpart of M: the same method look-up, without a message on a miss.
constexpr Entry G(MethodMember member, const char* className, const char* methodName)
{
    return {EntryKind::OptionalMethod, kEngineModule, kEngineNamespace, className, methodName, nullptr, member};
}
// Class taken from the runtime itself. The kind is a parameter because it alone decides which Mono
// call is made; the names left in the row play no part.
constexpr Entry Runtime(EntryKind kind, ClassMember member)
{
    return {kind, kCoreModule, kCoreNamespace, nullptr, nullptr, member, nullptr};
}

using C = CommonScriptingClasses;

// The look-up order is the table's order.
constexpr Entry kEntries[] = {
    R(&C::monoBehaviour, "MonoBehaviour"),
    R(&C::component, "Component"),
    R(&C::scriptableObject, "ScriptableObject"),
    R(&C::vector2, "Vector2"),
    R(&C::vector3, "Vector3"),
    R(&C::vector4, "Vector4"),
    R(&C::rect, "Rect"),
    R(&C::rectOffset, "RectOffset"),
    R(&C::quaternion, "Quaternion"),
    R(&C::matrix4x4, "Matrix4x4"),
    R(&C::bounds, "Bounds"),
    R(&C::resolution, "Resolution"),
    R(&C::particle, "Particle"),
    R(&C::color, "Color"),
    R(&C::color32, "Color32"),
    O(&C::raycastHit, "RaycastHit"),
    O(&C::raycastHit2D, "RaycastHit2D"),
    O(&C::animationState, "AnimationState"),
    O(&C::collider, "Collider"),
    R(&C::camera, "Camera"),
    R(&C::renderTexture, "RenderTexture"),
    R(&C::layerMask, "LayerMask"),
    R(&C::serializeField, "SerializeField"),
    Runtime(EntryKind::RuntimeEnumClass, &C::enumClass),
    Core(&C::iEnumerator, "IEnumerator", kCollectionsNamespace),
    Core(&C::systemObject, "Object"),
    Core(&C::intPtr, "IntPtr"),
    Core(&C::uInt16, "UInt16"),
    Core(&C::uInt32, "UInt32"),
    Core(&C::int16, "Int16"),
    Core(&C::multicastDelegate, "MulticastDelegate"),
    Core(&C::byteClass, "Byte"),
    Core(&C::int32, "Int32"),
    Core(&C::systemString, "String"),
    Core(&C::floatSingle, "Single"),
    Core(&C::floatDouble, "Double"),
    R(&C::waitForSeconds, "WaitForSeconds"),
    R(&C::waitForFixedUpdate, "WaitForFixedUpdate"),
    R(&C::waitForEndOfFrame, "WaitForEndOfFrame"),
    R(&C::characterInfo, "CharacterInfo"),
    M(&C::font_InvokeFontTextureRebuildCallback_Internal, "Font", "InvokeFontTextureRebuildCallback_Internal"),
    R(&C::assetBundleCreateRequest, "AssetBundleCreateRequest"),
    O(&C::www, "WWW"),
    O(&C::mesh, "Mesh"),
    R(&C::coroutine, "Coroutine"),
    O(&C::collision, "Collision"),
    O(&C::contactPoint, "ContactPoint"),
    O(&C::controllerColliderHit, "ControllerColliderHit"),
    O(&C::collision2D, "Collision2D"),
    O(&C::contactPoint2D, "ContactPoint2D"),
    R(&C::event, "Event"),
    R(&C::engineObject, "Object"),
    E(&C::hideInInspector, "HideInInspector"),
    E(&C::serializePrivateVariables, "SerializePrivateVariables"),
    R(&C::iSerializationCallbackReceiver, "ISerializationCallbackReceiver"),
    M(&C::onBeforeSerialize, "ISerializationCallbackReceiver", "OnBeforeSerialize"),
    M(&C::onAfterDeserialize, "ISerializationCallbackReceiver", "OnAfterDeserialize"),
    O(&C::rpc, "RPC"),
    O(&C::hostData, "HostData"),
    O(&C::bitStream, "BitStream"),
    O(&C::networkPlayer, "NetworkPlayer"),
    O(&C::networkViewID, "NetworkViewID"),
    O(&C::networkMessageInfo, "NetworkMessageInfo"),
    R(&C::guiStyle, "GUIStyle"),
    R(&C::textGenerator, "TextGenerator"),
    R(&C::animationCurve, "AnimationCurve"),
    R(&C::keyframe, "Keyframe"),
    R(&C::boneWeight, "BoneWeight"),
    M(&C::invokeMember, "SetupCoroutine", "InvokeMember"),
    M(&C::invokeStatic, "SetupCoroutine", "InvokeStatic"),
    M(&C::checkIsEditorScript, "AttributeHelperEngine", "CheckIsEditorScript"),
    M(&C::extractStackTrace, "StackTraceUtility", "ExtractStackTrace"),
    M(&C::extractStringFromExceptionInternal, "StackTraceUtility", "ExtractStringFromExceptionInternal"),
    M(&C::postprocessStacktrace, "StackTraceUtility", "PostprocessStacktrace"),
    CoreM(&C::iEnumerator_MoveNext, kCollectionsNamespace, "IEnumerator", "MoveNext"),
    M(&C::callLogCallback, "Application", "CallLogCallback"),
    CoreM(&C::iEnumerator_get_Current, kCollectionsNamespace, "IEnumerator", "get_Current"),
    CoreM(&C::iDisposable_Dispose, kCoreNamespace, "IDisposable", "Dispose"),
    M(&C::getRequiredComponents, "AttributeHelperEngine", "GetRequiredComponents"),
    M(&C::getParentTypeDisallowingMultipleInclusion, "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"),
    M(&C::beginGUI, "GUIUtility", "BeginGUI"),
    M(&C::endGUI, "GUIUtility", "EndGUI"),
    M(&C::callWindowDelegate, "GUI", "CallWindowDelegate"),
    O(&C::terrain, "Terrain"),
    O(&C::detailPrototype, "DetailPrototype"),
    O(&C::treePrototype, "TreePrototype"),
    O(&C::treeInstance, "TreeInstance"),
    O(&C::splatPrototype, "SplatPrototype"),
    R(&C::animationEvent, "AnimationEvent"),
    R(&C::assetBundleRequest, "AssetBundleRequest"),
    R(&C::resourceRequest, "ResourceRequest"),
    R(&C::asyncOperation, "AsyncOperation"),
    R(&C::cacheIndex, "CacheIndex"),
    O(&C::cachedFile, "CachedFile"),
    R(&C::event2, "Event"),
    O(&C::imageEffectOpaque, "ImageEffectOpaque"),
    O(&C::imageEffectTransformsToLDR, "ImageEffectTransformsToLDR"),
    M(&C::makeMasterEventCurrent, "Event", "Internal_MakeMasterEventCurrent"),
    M(&C::doSendMouseEvents, "SendMouseEvents", "DoSendMouseEvents"),
    M(&C::setProjectFolder, "StackTraceUtility", "SetProjectFolder"),
    R(&C::gradient, "Gradient"),
    R(&C::gradientColorKey, "GradientColorKey"),
    R(&C::gradientAlphaKey, "GradientAlphaKey"),
    O(&C::proceduralPropertyDescription, "ProceduralPropertyDescription"),
    R(&C::animatorStateInfo, "AnimatorStateInfo"),
    R(&C::animatorTransitionInfo, "AnimatorTransitionInfo"),
    R(&C::animationInfo, "AnimationInfo"),
    Runtime(EntryKind::RuntimeFloatArray, &C::floatSingleArray),
    R(&C::skeletonBone, "SkeletonBone"),
    R(&C::humanBone, "HumanBone"),
    R(&C::uiVertex, "UIVertex"),
    R(&C::uiCharInfo, "UICharInfo"),
    R(&C::uiLineInfo, "UILineInfo"),
    A(&C::gameCenterPlatform, "GameCenterPlatform"),
    A(&C::gcScoreData, "GcScoreData"),
    A(&C::gcAchievementData, "GcAchievementData"),
    A(&C::gcAchievementDescriptionData, "GcAchievementDescriptionData"),
    A(&C::gcUserProfileData, "GcUserProfileData"),
    O(&C::webCamDevice, "WebCamDevice"),
    R(&C::display, "Display"),
    M(&C::recreateDisplayList, "Display", "RecreateDisplayList"),
    M(&C::fireDisplaysUpdated, "Display", "FireDisplaysUpdated"),
    O(&C::adBannerView, "ADBannerView"),
    O(&C::adInterstitialAd, "ADInterstitialAd"),
    G(&C::fireBannerWasClicked, "ADBannerView", "FireBannerWasClicked"),
    G(&C::fireBannerWasLoaded, "ADBannerView", "FireBannerWasLoaded"),
    G(&C::fireInterstitialWasLoaded, "ADInterstitialAd", "FireInterstitialWasLoaded"),
};

// Taken from the array itself, so it follows the table when rows are added; the literal in the
// assertion below must then be changed by hand.
constexpr int kEntryCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));
// Every pointer of the record is one entry of the table, in the same order.
static_assert(kEntryCount == 127, "the common scripting table has 127 entries");
// Catches a field added without a row, or a row without a field. With 8-byte pointers the record
// must be 127 * 8 = 1016 bytes; one more pointer field makes it 1024 and the build stops. Only the
// sizes are compared, so pairing a field with the right managed name is up to whoever edits the
// row.
static_assert(sizeof(CommonScriptingClasses) == kEntryCount * sizeof(void*), "one pointer per entry, no other fields");

} // namespace

// Assigning a fresh record applies the null initialisers of the fields, so new fields are cleared
// without a change here.
void ClearCommonScriptingClasses(CommonScriptingClasses& table) { table = CommonScriptingClasses(); }

// Writes straight over the given record without clearing it first. A failed registry look-up
// stores null too, so filling a second time leaves no old pointer behind in those fields. A miss
// does not stop the loop, so one run reports all missing required registry entries.
void FillCommonScriptingClasses(CommonScriptingClasses& table, MonoManager& manager)
{
    ScriptingTypeRegistry& types = manager.GetScriptingTypeRegistry();
    ScriptingMethodRegistry& methods = manager.GetScriptingMethodRegistry();
    for (const Entry& entry : kEntries)
    {
        // There is no default case. A new kind needs its own case here, or its rows would leave
        // their fields untouched.
        switch (entry.kind)
        {
        case EntryKind::RequiredClass:
        case EntryKind::OptionalClass:
        {
            // Both class kinds share the look-up and differ only in the message. A missing Camera
            // is logged as "Unable to find type [OrvelEngine.dll]OrvelEngine.Camera", a missing
            // Mesh not at all.
            ScriptingClass* klass = types.GetType(entry.assembly, entry.nameSpace, entry.className);
            if (klass == nullptr && entry.kind == EntryKind::RequiredClass)
                ORVEL_ERROR("Unable to find type [%s]%s.%s", entry.assembly, entry.nameSpace, entry.className);
            table.*entry.classMember = klass;
            break;
        }
        case EntryKind::RequiredMethod:
        case EntryKind::OptionalMethod:
        {
            // The class is found again by name rather than taken from a field filled earlier, so a
            // method row may stand before or without the row of its class. The final 0 is the
            // flags argument, the same for all method rows.
            ScriptingMethod* method =
                methods.GetMethodByClassName(entry.assembly, entry.nameSpace, entry.className, entry.methodName, 0);
            // The message puts the method first, unlike the order of the row's fields: "Unable to
            // find method MoveNext in [mscorlib.dll]System.Collections.IEnumerator".
            if (method == nullptr && entry.kind == EntryKind::RequiredMethod)
                ORVEL_ERROR("Unable to find method %s in [%s]%s.%s", entry.methodName, entry.assembly, entry.nameSpace,
                            entry.className);
            table.*entry.methodMember = method;
            break;
        }
        case EntryKind::EngineClass:
            // The false asks for a report on a miss, so nothing is logged here and a second
            // message is avoided.
            table.*entry.classMember = manager.GetEngineClass(entry.className, false);
            break;
        case EntryKind::AnyModuleClass:
            // The null module widens the search to the loaded modules. The result is stored as it
            // comes, null included, and no message is raised here.
            table.*entry.classMember = manager.FindClass(nullptr, entry.nameSpace, entry.className);
            break;
        case EntryKind::RuntimeEnumClass:
            table.*entry.classMember = FromMonoClass(mono_get_enum_class());
            break;
        case EntryKind::RuntimeFloatArray:
            // The 1 is the array rank. The element class comes from the runtime as well, so this
            // row does not depend on the Single row having been filled before it.
            table.*entry.classMember = FromMonoClass(mono_array_class_get(mono_get_single_class(), 1));
            break;
        }
    }
}

int GetCommonScriptingClassesEntryCount() { return kEntryCount; }

// Gives 0 for a cleared record and 127 when everything was found. The two Event fields are
// separate rows, so that one managed class adds 2 to the count.
int CountSetCommonScriptingClasses(const CommonScriptingClasses& table)
{
    int count = 0;
    for (const Entry& entry : kEntries)
    {
        // The first test is on the member pointer, the second on the value in the record. A
        // pointer to the first field of the record still compares unequal to null, so
        // monoBehaviour is treated like the other class rows.
        const bool set = entry.classMember != nullptr ? table.*entry.classMember != nullptr : table.*entry.methodMember != nullptr;
        count += set ? 1 : 0;
    }
    return count;
}
