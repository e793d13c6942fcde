/*
 * Runs the engine's registration and its undoing once each and compares the shared service tables
 * before, between and after. The tables are process-wide, reached through Get and Set functions,
 * so the test first plants entries of its own, then lets the step add to them, then has the step
 * taken back. Two outcomes are told apart after the undoing: a shared table stays while the step's
 * entries in it go null, whereas a service with a single provider has its whole pointer go null.
 * The planted tables are locals, so the setters are given null before the test returns.
 */
#include <gtest/gtest.h>

#include "Classes/EngineRegistration.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Services/AwakeFromLoadQueueHooks.h"
#include "Runtime/Services/BuildSettingsHooks.h"
#include "Runtime/Services/IAnimation.h"
#include "Runtime/Services/IAnimationStateNetworkProvider.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Services/LightFlareCalls.h"
#include "Runtime/Services/LightHaloCalls.h"
#include "Runtime/Services/MonoBehaviourHooks.h"
#include "Runtime/Services/MonoManagerReloadHooks.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Services/PlayerLoopServices.h"
#include "Runtime/Services/PreloadManagerHooks.h"
#include "Runtime/Services/QualitySettingsHooks.h"
#include "Runtime/Services/ScriptingBridge.h"
#include "Runtime/Services/ScriptingObjectHooks.h"
#include "Runtime/Services/UnloadUnusedAssetsScriptingHooks.h"

// The start-up's engine step: each module it names fills its services, the entries that other
// fillers put in the shared tables stay, and undoing the step takes out only the modules' own.
TEST(EngineRegistration, TheEngineStepFillsEachModulesServicesAndItsUndoingKeepsTheOtherEntries)
{
    PreloadManagerHooks preload;
    // An empty body is enough: the test only compares this function's address later, to see that
    // the entry is still the one planted here.
    preload.proceduralSystemBeginLoad = [] {};
    SetPreloadManagerHooks(&preload);
    // What the runtime's start-up makes before the step: the bridge and the object hooks, to which
    // the managed runtime adds the script behaviours' entries.
    ScriptingBridge bridge;
    bridge.gcHandleFree = [](uint32_t) {};
    SetScriptingBridge(&bridge);
    ScriptingObjectHooks objectHooks;
    objectHooks.setBehaviourEnabled = [](Component*, bool) {};
    SetScriptingObjectHooks(&objectHooks);
    // A reference to the live table, so the later reads through it see what the registration and
    // the undoing changed without fetching it again.
    PlayerLoopServices& loop = GetPlayerLoopServices();
    // A copy by value, taken before the step; a second reference would change along with the table
    // and leave nothing to compare with.
    const PlayerLoopServices savedLoop = loop;

    // Must follow the three setters above: only entries already in place can show that the step
    // adds to a table instead of replacing its contents.
    RegisterEngineServices();
    // ASSERT where the next lines read through the pointer, EXPECT for the entries, so that one
    // missing module does not hide the others.
    ASSERT_NE(GetPreloadManagerHooks(), nullptr);
    EXPECT_NE(GetPreloadManagerHooks()->processTextureUploadQueue, nullptr) << "the textures' upload step";
    EXPECT_EQ(GetPreloadManagerHooks()->proceduralSystemBeginLoad, preload.proceduralSystemBeginLoad) << "another filler's entry";
    // The test plants nothing here. Two fillers share this table, so both entries being set shows
    // that the later one kept the earlier one's.
    const QualitySettingsHooks* quality = GetQualitySettingsHooks();
    ASSERT_NE(quality, nullptr);
    EXPECT_NE(quality->setAnisoMode, nullptr) << "the textures' quality entries";
    EXPECT_NE(quality->setLODSettings, nullptr) << "the LOD groups' entry, beside the textures'";
    EXPECT_NE(GetLightHaloCalls(), nullptr);
    EXPECT_NE(GetLightFlareCalls(), nullptr);
    EXPECT_NE(GetBuildSettingsHooks(), nullptr);
    EXPECT_NE(loop.inputProcessFrameStart, nullptr) << "the player module";
    EXPECT_NE(loop.updateAllSkinning, nullptr) << "the meshes";
    EXPECT_NE(loop.updateLegacyParticleEmitters, nullptr) << "the particles";
    EXPECT_NE(loop.beginParticleSystemUpdate, nullptr) << "the particle systems";
    EXPECT_NE(loop.endParticleSystemUpdate, nullptr) << "the particle systems";
    EXPECT_NE(GetModuleCallbackTable().canvasLayoutStep, nullptr) << "the UI";
    EXPECT_NE(GetModuleCallbackTable().animatorFrameUpdate, nullptr) << "the animator";
    EXPECT_NE(GetModuleCallbackTable().animatorFixedWrite, nullptr) << "the animator";
    EXPECT_NE(GetTarvokAnimation(), nullptr) << "the animator's IAnimation";
    EXPECT_NE(GetModuleCallbackTable().legacyAnimationStep, nullptr) << "legacy animation";
    EXPECT_NE(GetAnimationStateNetworkProvider(), nullptr) << "legacy animation's network provider";
    EXPECT_NE(GetModuleCallbackTable().navigationStep, nullptr) << "navigation";
    EXPECT_NE(GetTerrainManager(), nullptr) << "the terrain's ITerrainManager";

    // The managed runtime's entries, beside the runtime start-up's.
    ASSERT_NE(GetScriptingBridge(), nullptr);
    EXPECT_NE(GetScriptingBridge()->behaviourSetScript, nullptr) << "the script behaviours' bridge entries";
    EXPECT_EQ(GetScriptingBridge()->gcHandleFree, bridge.gcHandleFree) << "the runtime's own bridge entry";
    EXPECT_NE(GetScriptingObjectHooks().initializeScriptObject, nullptr);
    EXPECT_EQ(GetScriptingObjectHooks().setBehaviourEnabled, objectHooks.setBehaviourEnabled);
    ASSERT_NE(GetMonoManagerReloadHooks(), nullptr);
    EXPECT_NE(GetMonoManagerReloadHooks()->releaseScriptInstance, nullptr);
    ASSERT_NE(GetAwakeFromLoadQueueHooks(), nullptr);
    EXPECT_NE(GetAwakeFromLoadQueueHooks()->getScriptExecutionOrder, nullptr);
    // A further entry in the preload table, which now holds the textures' upload step, this one
    // and the planted proceduralSystemBeginLoad together.
    EXPECT_NE(GetPreloadManagerHooks()->scriptingAttachThread, nullptr) << "the loading thread's attachment";
    EXPECT_NE(GetMonoBehaviourHooks().transferScriptFieldsRead, nullptr) << "the script fields' transfer";
    EXPECT_NE(GetMonoBehaviourPropertyBinding(), nullptr) << "the m_Enabled curves' binding";
    ASSERT_NE(GetUnloadUnusedAssetsScriptingHooks(), nullptr);
    EXPECT_NE(GetUnloadUnusedAssetsScriptingHooks()->beginManagedWalk, nullptr) << "the managed heap's walk";

    UnregisterEngineServices();
    // The table itself has to survive, since the planted entry is still in it; only
    // processTextureUploadQueue goes back to null.
    ASSERT_NE(GetPreloadManagerHooks(), nullptr);
    EXPECT_EQ(GetPreloadManagerHooks()->processTextureUploadQueue, nullptr);
    EXPECT_EQ(GetPreloadManagerHooks()->proceduralSystemBeginLoad, preload.proceduralSystemBeginLoad);
    // The table stays even with both checked entries null, so a non-null table does not promise a
    // filled entry: a caller has to test the entry too.
    ASSERT_NE(GetQualitySettingsHooks(), nullptr);
    EXPECT_EQ(GetQualitySettingsHooks()->setAnisoMode, nullptr);
    EXPECT_EQ(GetQualitySettingsHooks()->setLODSettings, nullptr);
    // From here the pointer itself is null, not an entry behind it.
    EXPECT_EQ(GetLightHaloCalls(), nullptr);
    EXPECT_EQ(GetLightFlareCalls(), nullptr);
    EXPECT_EQ(GetBuildSettingsHooks(), nullptr);
    // Compared with the saved value, which may or may not be null; the four entries after it are
    // expected to be null outright.
    EXPECT_EQ(loop.inputProcessFrameStart, savedLoop.inputProcessFrameStart);
    EXPECT_EQ(loop.updateAllSkinning, nullptr);
    EXPECT_EQ(loop.updateLegacyParticleEmitters, nullptr);
    EXPECT_EQ(loop.beginParticleSystemUpdate, nullptr);
    EXPECT_EQ(loop.endParticleSystemUpdate, nullptr);
    EXPECT_EQ(GetModuleCallbackTable().canvasLayoutStep, nullptr);
    EXPECT_EQ(GetModuleCallbackTable().animatorFrameUpdate, nullptr);
    EXPECT_EQ(GetModuleCallbackTable().animatorFixedWrite, nullptr);
    EXPECT_EQ(GetTarvokAnimation(), nullptr);
    EXPECT_EQ(GetModuleCallbackTable().legacyAnimationStep, nullptr);
    EXPECT_EQ(GetAnimationStateNetworkProvider(), nullptr);
    EXPECT_EQ(GetModuleCallbackTable().navigationStep, nullptr);
    EXPECT_EQ(GetTerrainManager(), nullptr);
    ASSERT_NE(GetScriptingBridge(), nullptr);
    EXPECT_EQ(GetScriptingBridge()->behaviourSetScript, nullptr);
    EXPECT_EQ(GetScriptingBridge()->gcHandleFree, bridge.gcHandleFree);
    EXPECT_EQ(GetScriptingObjectHooks().initializeScriptObject, nullptr);
    EXPECT_EQ(GetScriptingObjectHooks().setBehaviourEnabled, objectHooks.setBehaviourEnabled);
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), nullptr);
    EXPECT_EQ(GetUnloadUnusedAssetsScriptingHooks(), nullptr);

    // The first three were given addresses of locals, which end with this test; no later test in
    // the process may reach them.
    SetPreloadManagerHooks(nullptr);
    SetScriptingBridge(nullptr);
    SetScriptingObjectHooks(nullptr);
    // This table and the quality one were not planted by the test, but are reset as well so that
    // the next test does not start with them.
    SetMonoManagerReloadHooks(nullptr);
    SetQualitySettingsHooks(nullptr);
}
