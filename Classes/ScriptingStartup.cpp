/*
 * Brings the managed script runtime up for a data folder in a fixed order. First the native
 * functions that managed code may call are added as tables, then the hooks that carry work the
 * other way are installed: service callbacks, GUI passes, collisions, coroutines, queued messages
 * and mouse events. After that the scripts folder is checked, the Mono runtime started, the engine
 * module loaded, and the object bridge with its hooks attached. A separate call prints how many
 * scripts found their class.
 */
#include "Classes/ScriptingStartup.h"

#include "Classes/ApplicationBindings/ApplicationShellBindings.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Classes/Primitives/Primitives.h"
#include "Classes/ScreenshotBindings/ScreenshotBindings.h"
#include "Classes/DisplayBindings/DisplayBindings.h"
#include "Classes/ShellPlatform.h"
#include "Classes/WebRequest/WWWBindings.h"
#include "Classes/KeyboardBindings/KeyboardBindings.h"
#include "Classes/GameServices/GameCenterBindings.h"
#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Classes/ShellGUI.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"

#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Audio/Bindings/AudioBindings.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorOverrideControllerBindings.h"
#include "Runtime/Animator/SampleAnimation.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/ManagedModuleLoading.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Meshes/Bindings/RendererBindings.h"
#include "Runtime/Meshes/Bindings/MeshBindings.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Bindings/ApplicationBindings.h"
#include "Runtime/Player/Bindings/MouseEventDispatch.h"
#include "Runtime/Player/Bindings/InputBindings.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"
#include "Runtime/Player/Bindings/TransformBindings.h"
#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/Bindings/TimeBindings.h"
#include "Runtime/Rendering/Bindings/CameraBindings.h"
#include "Runtime/Rendering/Bindings/GLBindings.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Rendering/Bindings/GUIBindings.h"
#include "Runtime/Rendering/Bindings/LightBindings.h"
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"
#include "Runtime/Rendering/Bindings/SkyboxBindings.h"
#include "Runtime/Rendering/Bindings/Texture2DBindings.h"
#include "Runtime/Rendering/Bindings/TextureBindings.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Shaders/Bindings/MaterialBindings.h"
#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Textures/Procedural/ProceduralMaterialBindings.h"
#include "Runtime/Particles/Bindings/ParticleEmitterBindings.h"
#include "Runtime/Mono/AssetBundleBindings.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Particles/Bindings/ParticleSystemBindings.h"
#include "Runtime/Physics/Bindings/Collision2DScripting.h"
#include "Runtime/Physics/Bindings/CollisionScriptModule.h"
#include "Runtime/Physics/Bindings/PhysicsBindings.h"
#include "Runtime/Rendering/Bindings/SystemInfoBindings.h"
#include "Runtime/Video/Bindings/WebCamTextureBindings.h"

namespace
{
// GameObject.CreatePrimitive: the ready-made game object of the kind (Classes/Primitives), or null
// for an unknown kind (reported there).
MonoObject* GameObject_CreatePrimitive(int type) { return ToMonoObject(GetOrCreateManagedWrapperDirect(CreatePrimitive(type))); }

// The string must match the managed declaration as Namespace.Class::Method. It carries no
// parameter list, and the cast to const void* drops the C++ types, so the compiler cannot notice a
// mismatch: the int argument and the MonoObject* result must be kept in step with the managed
// method by hand.
const ScriptingInternalCall kPrimitiveInternalCalls[] = {
    {"OrvelEngine.GameObject::CreatePrimitive", reinterpret_cast<const void*>(&GameObject_CreatePrimitive)},
};
} // namespace

// Stops at the first failure and returns false. The steps whose failure is checked are the folder
// test, InitializeMonoRuntime and LoadManagedModuleFile; the registrations before them report
// nothing back. dataFolder is the parent of the scripts folder, not that folder itself: for
// "/game/Data" the modules are looked for in "/game/Data/Managed".
bool StartScriptingRuntime(const std::string& dataFolder)
{
    // The player's own internal calls are added before the runtime registers the tables.
    RegisterInputInternalCalls();
    // Each of these lines passes a pointer to a table and its number of entries. The table's
    // getter returns a small struct by value, so the array it points to must outlive the call; the
    // screenshot table, for one, is a static array. A new binding's table belongs in this block,
    // ahead of InitializeMonoRuntime, because Mono cannot resolve an internal call that was never
    // registered and the managed method then fails when a script calls it.
    AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
    AddInternalCallTable(GetPlayerPrefsInternalCalls().calls, GetPlayerPrefsInternalCalls().count);
    // This table holds an entry of the managed Application class, so a managed class need not have
    // all its calls in the table that bears its name.
    AddInternalCallTable(GetScreenshotInternalCalls().calls, GetScreenshotInternalCalls().count);
    AddInternalCallTable(GetCameraInternalCalls().calls, GetCameraInternalCalls().count);
    AddInternalCallTable(GetGraphicsInternalCalls().calls, GetGraphicsInternalCalls().count);
    AddInternalCallTable(GetLightInternalCalls().calls, GetLightInternalCalls().count);
    AddInternalCallTable(GetSkyboxInternalCalls().calls, GetSkyboxInternalCalls().count);
    AddInternalCallTable(GetTexture2DInternalCalls().calls, GetTexture2DInternalCalls().count);
    AddInternalCallTable(GetTextureInternalCalls().calls, GetTextureInternalCalls().count);
    AddInternalCallTable(GetGLInternalCalls().calls, GetGLInternalCalls().count);
    AddInternalCallTable(GetProjectorInternalCalls().calls, GetProjectorInternalCalls().count);
    AddInternalCallTable(GetGUIInternalCalls().calls, GetGUIInternalCalls().count);
    AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
    AddInternalCallTable(GetSkinnedMeshRendererInternalCalls().calls, GetSkinnedMeshRendererInternalCalls().count);
    AddInternalCallTable(GetRendererInternalCalls().calls, GetRendererInternalCalls().count);
    AddInternalCallTable(GetMeshFilterInternalCalls().calls, GetMeshFilterInternalCalls().count);
    AddInternalCallTable(GetMeshCombineInternalCalls().calls, GetMeshCombineInternalCalls().count);
    AddInternalCallTable(GetMeshInternalCalls().calls, GetMeshInternalCalls().count);
    AddInternalCallTable(GetAnimationClipInternalCalls().calls, GetAnimationClipInternalCalls().count);
    AddInternalCallTable(GetAnimationInternalCalls().calls, GetAnimationInternalCalls().count);
    AddInternalCallTable(GetAnimatorInternalCalls().calls, GetAnimatorInternalCalls().count);
    AddInternalCallTable(GetAnimatorOverrideControllerInternalCalls().calls, GetAnimatorOverrideControllerInternalCalls().count);
    AddInternalCallTable(GetSampleAnimationInternalCalls().calls, GetSampleAnimationInternalCalls().count);
    AddInternalCallTable(GetProceduralMaterialInternalCalls().calls, GetProceduralMaterialInternalCalls().count);
    // This table is an array defined above rather than the result of a getter, so it is passed
    // whole, with no separate count to keep in step when an entry is added.
    AddInternalCallTable(kPrimitiveInternalCalls);
    AddInternalCallTable(GetTimeInternalCalls().calls, GetTimeInternalCalls().count);
    AddInternalCallTable(GetRandomInternalCalls().calls, GetRandomInternalCalls().count);
    AddInternalCallTable(GetApplicationInternalCalls().calls, GetApplicationInternalCalls().count);
    AddInternalCallTable(GetApplicationShellInternalCalls().calls, GetApplicationShellInternalCalls().count);
    AddInternalCallTable(GetDisplayInternalCalls().calls, GetDisplayInternalCalls().count);
    AddInternalCallTable(GetEventInternalCalls().calls, GetEventInternalCalls().count);
    AddInternalCallTable(GetGUIStateInternalCalls().calls, GetGUIStateInternalCalls().count);
    AddInternalCallTable(GetGUIDrawInternalCalls().calls, GetGUIDrawInternalCalls().count);
    AddInternalCallTable(GetFontInternalCalls().calls, GetFontInternalCalls().count);
    AddInternalCallTable(GetKeyboardInternalCalls().calls, GetKeyboardInternalCalls().count);
    AddInternalCallTable(GetParticleEmitterInternalCalls().calls, GetParticleEmitterInternalCalls().count);
    AddInternalCallTable(GetShaderInternalCalls().calls, GetShaderInternalCalls().count);
    AddInternalCallTable(GetMaterialInternalCalls().calls, GetMaterialInternalCalls().count);
    AddInternalCallTable(GetGradientInternalCalls().calls, GetGradientInternalCalls().count);
    AddInternalCallTable(GetMathInternalCalls().calls, GetMathInternalCalls().count);
    AddInternalCallTable(GetParticleSystemInternalCalls().calls, GetParticleSystemInternalCalls().count);
    AddInternalCallTable(GetAssetBundleInternalCalls().calls, GetAssetBundleInternalCalls().count);
    AddInternalCallTable(GetSystemInfoInternalCalls().calls, GetSystemInfoInternalCalls().count);
    AddInternalCallTable(GetAudioClipInternalCalls().calls, GetAudioClipInternalCalls().count);
    AddInternalCallTable(GetAudioSourceInternalCalls().calls, GetAudioSourceInternalCalls().count);
    AddInternalCallTable(GetMicrophoneInternalCalls().calls, GetMicrophoneInternalCalls().count);
    // These are the calls from scripts into physics. The other direction, collisions reported to
    // scripts, is set up further down by RegisterCollisionScriptModule and
    // InstallScript2DCollisionModule.
    AddInternalCallTable(GetPhysicsInternalCalls().calls, GetPhysicsInternalCalls().count);
    // Goes together with RegisterWWWCoroutineHooks below: the table serves the direct calls on a
    // WWW, while the hooks let a coroutine that waits for one continue.
    AddInternalCallTable(GetWWWInternalCalls().calls, GetWWWInternalCalls().count);
    AddInternalCallTable(GetWebCamTextureInternalCalls().calls, GetWebCamTextureInternalCalls().count);
    // The calls in this table are only one half of the game service: the service itself is opened
    // on the next step, and its answers reach scripts through the callback delivery installed
    // after it.
    AddInternalCallTable(GetGameCenterInternalCalls().calls, GetGameCenterInternalCalls().count);
    // The local game service of the data folder, and its callbacks' delivery at the loop's end.
    OpenDataFolderGameService(dataFolder);
    InstallGameCenterCallbackDelivery();
    // Script behaviours with "OnRenderObject" join the render manager's list.
    RegisterCameraScriptHooks();
    // Collision messages hand scripts a managed Collision.
    RegisterCollisionScriptModule();
    // Script behaviours with "OnGUI" join the GUI's passes (input events, layout, repaint).
    StartShellGUI();
    // A coroutine that yields a WWW goes on once the request is done.
    RegisterWWWCoroutineHooks();
    // The 2D collision messages' Collision2D argument.
    InstallScript2DCollisionModule();
    // An unhandled managed exception on the main thread ends the process at once.
    SetUnhandledExceptionTerminator(&TerminateProcessNow);
    // Messages that native code queues reach the scripts once per loop pass.
    InstallNativeMessageDelivery();
    // Once a frame the objects under the mouse hear of its presses and moves (OnMouseDown ...).
    InstallMouseEventDispatch();
    // Without the scripts folder or the engine module no script can run, and the player would
    // only report every script of its levels missing: both end the start-up.
    const std::string managedFolder = JoinPath(dataFolder, MonoManager::kManagedFolder);
    // Tested before the runtime starts, so that a missing folder is reported with its path instead
    // of surfacing later as a module that cannot be loaded.
    if (!DirectoryExists(managedFolder))
    {
        ORVEL_ERROR("The scripts folder \"%s\" does not exist; the player cannot run its scripts and stops",
                    managedFolder.c_str());
        // Nothing added or installed above is undone on this or the later failures. False
        // therefore means that the process has to end, not that the call may be repeated with
        // another folder.
        return false;
    }
    // The root domain comes into being here. The tables have to be complete by this point, and
    // both the module load and the bridge below depend on this step having succeeded.
    if (!InitializeMonoRuntime(GetDefaultRuntimeFolders(managedFolder), kDefaultRuntimeConfigFolder))
    {
        PrintToConsole("mono intialization failed\n");
        return false;
    }
    // The engine module is loaded now, into the root domain; the scripting manager's reload finds it
    // loaded under its name.
    const std::string relativeEnginePath = JoinPath(MonoManager::kManagedFolder, MonoManager::kEngineAssemblyName);
    // The same file is named twice: for a data folder "/game/Data", relativeEnginePath is
    // "Managed/OrvelEngine.dll" and enginePath is "/game/Data/Managed/OrvelEngine.dll". The error
    // below prints the full path, which tells the user which data folder was in use.
    const std::string enginePath = JoinPath(managedFolder, MonoManager::kEngineAssemblyName);
    std::string reason;
    // A null result is the only sign of failure tested; reason is passed by reference to receive
    // the explanation that the error prints.
    if (LoadManagedModuleFile(relativeEnginePath, enginePath, reason) == nullptr)
    {
        ORVEL_ERROR("The engine module \"%s\" cannot be loaded: %s; the player cannot run its scripts and stops",
                    enginePath.c_str(), reason.c_str());
        return false;
    }
    // Reached only with the runtime running and the engine module loaded.
    RegisterMonoScriptingBridge();
    // Through these hooks the scripting layer reaches the player's own code for enabling
    // behaviours and for delayed destruction.
    ScriptingObjectHooks hooks;
    // The cast is unchecked: the hook receives a plain Component*, so whoever calls it must pass
    // an object that really is a Behaviour.
    hooks.setBehaviourEnabled = [](Component* behaviour, bool enabled) {
        static_cast<Behaviour*>(behaviour)->SetEnabled(enabled);
    };
    hooks.destroyObjectDelayed = [](Object* object, float delay) { DestroyObjectDelayed(object, delay); };
    SetScriptingObjectHooks(&hooks);
    return true;
}

// The count reflects the moment of the call. StartScriptingRuntime loads only the engine module,
// and the others come with the global managers, so a call before those are loaded would report too
// few classes.
void PrintScriptClassesFound()
{
    PrintToConsole("Orvel player: %d script classes found\n", CountMonoScriptsWithClass());
}
