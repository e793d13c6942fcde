#include "Tools/DataBuild.h"
#include "Platform/Foundation/PropertyList.h"
#include "Tools/CatalogueContentBuild.h"
#include "Tools/MainScreenPictures/MainScreenPictures.h"
#include "Tools/StageSoundBuild.h"
#include "Tools/DemoInputBuild.h"
#include "Tools/DemoMeshesBuild.h"
#include "Tools/DemoVideoBuild.h"
#include "Tools/DemoCameraBuild.h"
#include "Tools/EtcTextureBuild.h"
#include "Tools/GameServiceDataBuild.h"
#include "Tools/MainScreenDataBuild.h"
#include "Platform/Foundation/PropertyList.h"
#include "Tools/SelectionContentBuild.h"
#include "Tools/MirrorHallBuild.h"
#include "Platform/Services/GameService.h"

#include "Classes/EngineObjects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Navigation/Components/NavClassIDs.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Classes/MasterServer/MasterServerInterface.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Tools/AssetBundleWriter.h"
#include "Runtime/Fonts/Font.h"
#include "Tools/DefaultResourcesBuild.h"
#include "Tools/DemoControllerBuild.h"
#include "Tools/DemoDancesBuild.h"
#include "Tools/DemoStageAnimationsBuild.h"
#include "Runtime/Mono/Tests/GameScriptClasses.h"
#include "Tools/ScriptAssetsBuild.h"
#include "Runtime/Mono/Tests/GameScriptFields.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/DemoAnimatorBuild.h"
#include "Tools/DemoAvatarsBuild.h"
#include "Tools/SkinnedDancerBuild.h"
#include "Tools/DancerPackagesBuild.h"
#include "Tools/DancerDetailBuild.h"
#include "Tools/DemoHumanoidBuild.h"
#include "Tools/SpriteDecorationsBuild.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/ProceduralFloorBuild.h"
#include "Tools/StageNavigationBuild.h"
#include "Tools/ShowNotesBuild.h"
#include "Tools/StagePicturesBuild.h"
#include "Tools/StageEffectsBuild.h"
#include "Tools/StageParticlesBuild.h"
#include "Tools/StagePhysicsBuild.h"
#include "Tools/StageClothBuild.h"
#include "Tools/StageCameraBuild.h"
#include "Tools/DancerSkirtBuild.h"
#include "Tools/TextureBuild.h"
#include "Tools/WebFileWriter.h"

namespace
{
bool IsClassRegistered(int classID)
{
    return Object::ClassIDToString(classID)[0] != '\0';
}

// Adds a game object and its components under the next local IDs.
bool AddGameObjectWithComponents(SerializedFileWriter& writer, GameObject& gameObject, int32_t& nextLocalID)
{
    bool added = writer.AddObject(&gameObject, nextLocalID++);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        added &= writer.AddObject(gameObject.GetComponentAtIndex(i), nextLocalID++);
    return added;
}

// The hash of each class a bundle of this build may hold, measured on a fresh object of the class.
BuildSettings::ClassHashes ComputeBuildClassHashes()
{
    BuildSettings::ClassHashes hashes;
    for (int classID : {GameObject::kClassID, Transform::kClassID, AssetBundle::kClassID})
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
        if (object == nullptr)
            continue;
        object->Reset();
        hashes.emplace_back(classID, ComputeClassSerializationHash(*object));
        Object::DestroySingleObject(object);
    }
    return hashes;
}

// The script asset of the game's class of that name among the made objects, or null.
MonoScript* FindGameScriptAsset(const std::vector<Object*>& madeObjects, const char* className)
{
    for (Object* object : madeObjects)
    {
        if (object->GetClassID() == MonoScript::kClassID &&
            static_cast<MonoScript*>(object)->GetScriptClassNameRef() == className)
            return static_cast<MonoScript*>(object);
    }
    return nullptr;
}

// A script behaviour of the script, added to the game object (only the reference is stored: no
// runtime runs here; the player binds it when it reads it). False (reported) when it cannot be made.
bool AddScriptBehaviour(GameObject& gameObject, MonoScript& script)
{
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (behaviour == nullptr)
    {
        ORVEL_ERROR("Data build: a behaviour of the script %s could not be made",
                    script.GetScriptClassNameRef().c_str());
        return false;
    }
    behaviour->SetScriptReference(PPtr<MonoScript>(&script));
    gameObject.AddComponentInternal(behaviour);
    return true;
}

// The character detail of the lobby's dancers (DancerDetailBuild.h): the smile and blink shapes on
// each dancer's head and the game's DancerDetail script, which dresses the dancer at run time.
// dancers holds what the dancer builders made (their root game objects among it).
void AddDancerDetail(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects, const std::vector<Object*>& dancers)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "DancerDetail");
    for (Object* object : dancers)
    {
        auto* dancer = dynamic_cast<GameObject*>(object);
        auto* body = dancer != nullptr ? static_cast<SkinnedMeshRenderer*>(dancer->GetComponentExactClassID(SkinnedMeshRenderer::kClassID))
                                       : nullptr;
        if (body == nullptr)
            continue;
        Mesh* mesh = body != nullptr ? body->GetMesh() : nullptr;
        int head = -1;
        if (body != nullptr)
            for (size_t b = 0; b < body->GetBones().size(); ++b)
                if (Transform* bone = body->GetBones()[b]; bone != nullptr && std::string(bone->GetName()) == "Head")
                    head = static_cast<int>(b);
        if (mesh == nullptr || head < 0 || !AddDancerFaceShapes(*mesh, head))
            ORVEL_ERROR("Data build: \"%s\" has no skinned head; its face has no smile or blink", dancer->GetName());
        if (script == nullptr)
        {
            ORVEL_ERROR("Data build: the script asset of DanceFloor.DancerDetail is missing; the dancers have no detail");
            return;
        }
        if (!AddScriptBehaviour(*dancer, *script) ||
            !writer.AddObject(dancer->GetComponentAtIndex(dancer->GetComponentCount() - 1), static_cast<int32_t>(writer.GetObjectCount()) + 1))
            ORVEL_ERROR("Data build: the DancerDetail behaviour of \"%s\" could not be added", dancer->GetName());
    }
}

// The scene settings asset (DanceFloor.SceneSettingsAsset, a scriptable object) among the resources
// at "settings/scene settings": its defaults at the script's own values (the stage "EqualizerW0000",
// the dancer "Alpaca0000", six empty references, not forced); its tables are the script's literals.
// It goes to madeObjects (destroyed with them); nothing without the script asset (reported).
void AddSceneSettingsAsset(SerializedFileWriter& writer, std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "SceneSettingsAsset");
    BuiltScriptBehaviour* asset = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
    if (asset == nullptr)
    {
        ORVEL_ERROR("Data build: the script asset of DanceFloor.SceneSettingsAsset is missing; no scene settings among the resources");
        return;
    }
    asset->SetScriptReference(PPtr<MonoScript>(script));
    asset->SetName("scene settings");
    asset->SetFieldWriter([](BinaryWriteTransfer& transfer) {
        std::string stageKey = "EqualizerW0000";
        std::string dancerKey = "Alpaca0000";
        std::vector<PPtr<Object>> reserved(6);
        bool forceDancer = false;
        transfer.Transfer(stageKey, "stageKey");
        transfer.Transfer(dancerKey, "dancerKey");
        transfer.Transfer(reserved, "reserved");
        transfer.Transfer(forceDancer, "forceDancer");
        transfer.Align();
    });
    if (!writer.AddObject(asset, static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the scene settings asset could not be added to \"mainData\"");
        Object::DestroySingleObject(asset);
        return;
    }
    madeObjects.push_back(asset);
    for (Object* object : madeObjects)
        if (auto* resourceManager = dynamic_cast<ResourceManager*>(object))
            resourceManager->AddResource("settings/scene settings", PPtr<Object>(asset));
}

bool ReferToBuiltinObject(SerializedFileWriter& writer, const Object& object, int32_t localID);

// The StageVisuals behaviour with its stored field, the title ring's font (a reference to the
// built-in dynamic font, declared in the file's externals). Without the built-in font the field
// stays empty (reported) and the ring shows no glyphs.
void AddStageVisualsBehaviour(SerializedFileWriter& writer, GameObject& gameObject, MonoScript& script,
                              const DefaultResources* resources)
{
    BuiltScriptBehaviour* behaviour = BuiltScriptBehaviour::Create();
    if (behaviour == nullptr)
    {
        ORVEL_ERROR("Data build: the StageVisuals behaviour could not be made");
        return;
    }
    PPtr<Object> font;
    if (resources != nullptr && resources->font != nullptr && ReferToBuiltinObject(writer, *resources->font, kFontLocalID))
        font = PPtr<Object>(resources->font->GetInstanceID());
    else
        ORVEL_ERROR("Data build: no built-in font for the stage's title ring; the ring shows no glyphs");
    behaviour->SetScriptReference(PPtr<MonoScript>(&script));
    behaviour->SetFieldWriter([font](BinaryWriteTransfer& transfer) mutable {
        StageVisualsFields fields;
        fields.ringFont = font;
        fields.Transfer(transfer);
    });
    gameObject.AddComponentInternal(behaviour);
}

// The first level's scene is the scene part of "mainData": a game object "MessageLogger" with the
// script behaviour of the game's MessageLogger script, which reports its messages to the log, and
// the StageDirector's, which keeps the object across its switch to level 1 (so the logger's
// shut-down messages stay at shut-down), and the BeatClicker's, which clicks on the dance's beat. Needs the script assets already added (madeObjects) and
// class 114; otherwise nothing is added.
GameObject* AddMessageLoggerObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects,
                                   const DefaultResources* resources)
{
    if (Object::ClassIDToString(MonoBehaviour::kClassID)[0] == '\0')
        return nullptr;
    MonoScript* script = nullptr;
    for (Object* object : madeObjects)
    {
        if (object->GetClassID() == MonoScript::kClassID &&
            static_cast<MonoScript*>(object)->GetScriptClassNameRef() == "MessageLogger")
            script = static_cast<MonoScript*>(object);
    }
    if (script == nullptr)
    {
        ORVEL_ERROR("Data build: the script asset of DanceFloor.MessageLogger is missing; no MessageLogger object");
        return nullptr;
    }
    GameObject* gameObject = CreateGameObjectWithComponentIDs("MessageLogger", {});
    if (gameObject == nullptr)
        return nullptr;
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (behaviour == nullptr)
    {
        ORVEL_ERROR("Data build: the MessageLogger behaviour could not be made");
        DestroyObjectChecked(gameObject);
        return nullptr;
    }
    // No runtime runs here: only the reference is stored; the player binds it when it reads it.
    behaviour->SetScriptReference(PPtr<MonoScript>(script));
    gameObject->AddComponentInternal(behaviour);
    if (MonoScript* director = FindGameScriptAsset(madeObjects, "StageDirector"))
        AddScriptBehaviour(*gameObject, *director);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageDirector is missing; no level switch");
    // The beat's clicks, on the object that lasts across the level switch.
    if (MonoScript* clicker = FindGameScriptAsset(madeObjects, "BeatClicker"))
    {
        AddScriptBehaviour(*gameObject, *clicker);
        AddStageClickSound(*gameObject);
        // The click's samples go through the shaper's OnAudioFilterRead as they are mixed.
        if (MonoScript* shaper = FindGameScriptAsset(madeObjects, "ClickShaper"))
            AddScriptBehaviour(*gameObject, *shaper);
        else
            ORVEL_ERROR("Data build: the script asset of DanceFloor.ClickShaper is missing; the click sounds unshaped");
    }
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.BeatClicker is missing; the beat stays silent");
    // A script that throws once a second into the show: its exception is logged and the frames go on.
    if (MonoScript* mishap = FindGameScriptAsset(madeObjects, "StageMishap"))
        AddScriptBehaviour(*gameObject, *mishap);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageMishap is missing; no script mishap");
    // The scripts' bridge to the main screen (the receiver of its messages, the spectrum pump) and
    // the music's analyser it fills each frame, on the object that lasts across the level switch.
    // The analyser's stored fields are its scene values (GameScriptFields.h), at the script's defaults.
    MonoScript* analyserScript = FindGameScriptAsset(madeObjects, kSpectrumAnalyserClassName);
    BuiltScriptBehaviour* analyser = analyserScript != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
    if (analyser != nullptr)
    {
        analyser->SetScriptReference(PPtr<MonoScript>(analyserScript));
        analyser->SetFieldWriter([](BinaryWriteTransfer& transfer) {
            SpectrumAnalyserFields fields;
            fields.Transfer(transfer);
        });
        gameObject->AddComponentInternal(analyser);
    }
    if (MonoScript* bridge = FindGameScriptAsset(madeObjects, "MediaPicker"); bridge != nullptr && analyser != nullptr)
        AddScriptBehaviour(*gameObject, *bridge);
    else
        ORVEL_ERROR("Data build: the script assets of DanceFloor.SpectrumAnalyser and MediaPicker are missing; the scripts do not hear the music");
    // The game service's player, who reports the first dance's achievement.
    if (MonoScript* reporter = FindGameScriptAsset(madeObjects, "GameServiceReporter"))
        AddScriptBehaviour(*gameObject, *reporter);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.GameServiceReporter is missing; no achievement is reported");
    // The main screen's receiver, which logs the messages the main screen sends the scripts.
    if (MonoScript* receiver = FindGameScriptAsset(madeObjects, "MainScreenListener"))
        AddScriptBehaviour(*gameObject, *receiver);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.MainScreenListener is missing; no script hears the main screen");
    // The lamp globe that a finger and the device's lean colour.
    if (MonoScript* touchLamp = FindGameScriptAsset(madeObjects, "TouchLamp"))
        AddScriptBehaviour(*gameObject, *touchLamp);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.TouchLamp is missing; no touch lamp");
    // The stage's visual effects: the reflecting floor, the title ring, the monitor's drift, the
    // backdrop. Its one stored field is the title ring's font, the built-in dynamic "Arial.ttf".
    if (MonoScript* visuals = FindGameScriptAsset(madeObjects, "StageVisuals"))
        AddStageVisualsBehaviour(writer, *gameObject, *visuals, resources);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageVisuals is missing; no visual effects on the stage");
    // The caption over the stage's top left corner: a label and a button laid out by OnGUI.
    if (MonoScript* caption = FindGameScriptAsset(madeObjects, "StageCaption"))
        AddScriptBehaviour(*gameObject, *caption);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageCaption is missing; no caption over the stage");
    // The stage notes: a GUI window with the built-in skin that the demo input drags.
    if (MonoScript* notes = FindGameScriptAsset(madeObjects, "StageNotes"))
        AddScriptBehaviour(*gameObject, *notes);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageNotes is missing; no stage notes window");
    // The show's controls at the stage's top right: a window with a slider and a text field.
    if (MonoScript* controls = FindGameScriptAsset(madeObjects, "StageControls"))
        AddScriptBehaviour(*gameObject, *controls);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageControls is missing; no show controls");
    // The device camera's picture on a screen beside the stage.
    if (MonoScript* cameraScreen = FindGameScriptAsset(madeObjects, "CameraScreen"))
        AddScriptBehaviour(*gameObject, *cameraScreen);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.CameraScreen is missing; no camera screen");
    // The carving crate among the stage's extras, slid to and fro across their way.
    if (MonoScript* crate = FindGameScriptAsset(madeObjects, "StageCrate"))
        AddScriptBehaviour(*gameObject, *crate);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.StageCrate is missing; the stage's crate stands still");
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the MessageLogger object could not be added to \"mainData\"");
    return gameObject;
}

// The start scene's object "Start" with the game's Initializer script, which reports the start and
// loads the chosen stage's scene; its one stored field keeps the start level (this lobby, whose
// self-check scenes and level managers stay for the show) beside the stage's scene. Null
// (reported) without the script asset.
GameObject* AddStartObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "Initializer");
    BuiltScriptBehaviour* initializer = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
    GameObject* gameObject = initializer != nullptr ? CreateGameObjectWithComponentIDs("Start", {}) : nullptr;
    if (gameObject == nullptr)
    {
        ORVEL_ERROR("Data build: the start scene's Initializer could not be made (is DanceFloor.Initializer's script asset there?)");
        if (initializer != nullptr)
            Object::DestroySingleObject(initializer);
        return nullptr;
    }
    initializer->SetScriptReference(PPtr<MonoScript>(script));
    initializer->SetFieldWriter([](BinaryWriteTransfer& transfer) {
        bool keepStartLevel = true;
        transfer.Transfer(keepStartLevel, "keepStartLevel");
        transfer.Align();
    });
    gameObject->AddComponentInternal(initializer);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the Start object could not be added to \"mainData\"");
    return gameObject;
}

// The first level's camera, on a game object "PhotoBooth" with the game's PhotoBooth script, which
// captures the opening frame: the camera clears the whole frame and draws the scene's sky behind
// the stage (the show's backdrop colour stays its background colour, which shows where no sky
// material is). Needs the script asset among madeObjects; null (reported) otherwise.
constexpr uint16_t kMainCameraTag = 5; // "MainCamera"
constexpr ColorRGBAf kLobbyBackdropColour(0.55f, 0.12f, 0.42f, 1.0f);
constexpr ColorRGBAf kLobbySkyZenith(0.1f, 0.14f, 0.35f, 1.0f);
constexpr ColorRGBAf kLobbySkyGround(0.12f, 0.08f, 0.12f, 1.0f);

// The layer of the stage's reflecting floor (made by the StageVisuals script): the stage monitor
// alone shows it, so that the floor renders one reflection a frame, from the monitor's view.
constexpr int kReflectingFloorLayer = 14;
// The mirror hall's floor (the second stage, dressed by the same script): the main camera alone
// shows it.
constexpr int kHallFloorLayer = 15;
constexpr uint32_t kWithoutReflectingFloor = ~(1u << kReflectingFloorLayer);
constexpr uint32_t kWithoutEitherFloor = kWithoutReflectingFloor & ~(1u << kHallFloorLayer);
// The dancers' hair beads (put there by the DancerDetail script): a few centimetres across, under
// a pixel in the pictures of the small cameras (the monitor feed, the monitor inset and the
// deferred inset), which leave them out.
constexpr int kFineDetailLayer = 16;
constexpr uint32_t kWithoutFineDetail = ~(1u << kFineDetailLayer);
// The insets' far plane: the whole lobby lies inside it (the terrain round the stage runs 24 m
// each way, the farthest of it some 24 m from either inset camera), so it culls nothing they show
// and keeps their depth precision and the sun's shadow range to what they can show.
constexpr float kInsetFar = 30.0f;

GameObject* AddPhotoBoothObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "PhotoBooth");
    GameObject* gameObject = script != nullptr ? CreateGameObjectWithComponentIDs("PhotoBooth", {Camera::kClassID}) : nullptr;
    Camera* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID)) : nullptr;
    // The camera draws the stage's lens flares through its flare layer and the screen's GUI
    // textures (the logo) through its GUI layer, where the classes exist.
    for (const int layerClassID : {FlareLayer::kClassID, GUILayer::kClassID})
        if (camera != nullptr && IsClassRegistered(layerClassID) && AddComponent(*gameObject, layerClassID) == nullptr)
            ORVEL_ERROR("Data build: the PhotoBooth camera's %s could not be added", Object::ClassIDToString(layerClassID));
    if (camera == nullptr || !AddScriptBehaviour(*gameObject, *script))
    {
        ORVEL_ERROR(
            "Data build: the PhotoBooth camera could not be made (is DanceFloor.PhotoBooth's script asset there?)");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    camera->SetClearFlags(kCameraClearSkybox);
    camera->SetBackgroundColor(kLobbyBackdropColour);
    camera->SetCullingMask(kWithoutReflectingFloor);
    // The scene's main camera: the camera rig of the stage's scene drives it.
    gameObject->SetTag(kMainCameraTag);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the PhotoBooth object could not be added to \"mainData\"");
    return gameObject;
}

// The booth camera's second script, StageDressing, dresses the stage at run time through the
// script API. Its logo comes as a PNG file in base64, the text of a text asset listed by the
// resource manager as "stage/logo": the script turns it back into bytes and decodes those into a
// texture. The asset goes to madeObjects. Nothing is added without the script asset (reported).
void AddStageDressing(SerializedFileWriter& writer, GameObject& photoBooth, std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "StageDressing");
    if (script == nullptr || !AddScriptBehaviour(photoBooth, *script) ||
        !writer.AddObject(photoBooth.GetComponentAtIndex(photoBooth.GetComponentCount() - 1),
                          static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the PhotoBooth's StageDressing behaviour could not be added (is its script asset there?)");
        return;
    }
    const std::vector<uint8_t> png = EncodeStageLogoPNG();
    auto* logo = dynamic_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (logo == nullptr || png.empty())
    {
        ORVEL_ERROR("Data build: the stage logo's text asset could not be made");
        if (logo != nullptr)
            Object::DestroySingleObject(logo);
        return;
    }
    logo->Reset();
    logo->SetName("stage logo");
    logo->SetScript(EncodeBase64(png), false);
    if (!writer.AddObject(logo, static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the stage logo could not be added to \"mainData\"");
        Object::DestroySingleObject(logo);
        return;
    }
    madeObjects.push_back(logo);
    for (Object* object : madeObjects)
        if (auto* resourceManager = dynamic_cast<ResourceManager*>(object))
            resourceManager->AddResource(kStageLogoResource, PPtr<Object>(logo));
}

// The booth camera's DancerBundleLoader, which loads the "dancers" bundle's dancer asynchronously
// a little after the show starts. Nothing is added without the script asset (reported).
void AddDancerBundleLoader(SerializedFileWriter& writer, GameObject& photoBooth, std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "DancerBundleLoader");
    if (script == nullptr || !AddScriptBehaviour(photoBooth, *script) ||
        !writer.AddObject(photoBooth.GetComponentAtIndex(photoBooth.GetComponentCount() - 1),
                          static_cast<int32_t>(writer.GetObjectCount()) + 1))
        ORVEL_ERROR("Data build: the PhotoBooth's DancerBundleLoader behaviour could not be added (is its script asset there?)");
}

// The first level's props, the demo stage: mesh renderers of built-in meshes around the PhotoBooth
// camera, which keeps its defaults (at the origin, looking along +Z, clip planes at 0.3 and 1000, a
// 60 degree vertical field of view). The floor, three props and the dancer lie in front of it, one
// prop behind it and one beyond its far plane, so that its culling keeps five of the seven. Each is drawn with a
// material of the built-in Diffuse shader in its own colour (the props that share a colour share
// the material).
struct LobbyRenderer
{
    const char* name;
    int32_t meshLocalID; // in the built-in resource file (DefaultResourcesBuild.h)
    Vector3f position;
    ColorRGBAf colour;
    // The floor takes the sun's shadows of the props and the dancer, which cast them.
    bool castShadows = true;
    bool receiveShadows = false;
    int layer = 0;
};
constexpr ColorRGBAf kLobbyFloorColour(0.9f, 0.9f, 0.8f, 1.0f);
constexpr ColorRGBAf kLobbyOrange(1.0f, 0.6f, 0.1f, 1.0f);
constexpr ColorRGBAf kLobbyBlue(0.2f, 0.6f, 1.0f, 1.0f);
constexpr ColorRGBAf kLobbyGreen(0.3f, 1.0f, 0.4f, 1.0f);
constexpr ColorRGBAf kLobbyDancerColour(0.95f, 0.95f, 0.95f, 1.0f);
// The layers the tag manager names (AddGlobalManagers): the floor is the stage, the dancer a
// dancer, the rest props; blob shadows fall on the stage only.
constexpr int kLobbyDancersLayer = 8;
constexpr int kLobbyStageLayer = 9;
constexpr int kLobbyPropsLayer = 10;
constexpr Vector3f kLobbyGlobePosition(-1.5f, 0.5f, 6.0f);
constexpr LobbyRenderer kLobbyRenderers[] = {
    // The 10 x 10 plane, under the view from z 0 to 10.
    {"Floor", 10209, {0.0f, -1.0f, 5.0f}, kLobbyFloorColour, false, true, kLobbyStageLayer},
    {"Plinth", 10202, {0.0f, -0.5f, 4.0f}, kLobbyOrange, true, false, kLobbyPropsLayer}, // the cube on the floor, straight ahead
    // The sphere, left of the plinth, hovering half its size above the floor over its blob shadow.
    {"Globe", 10207, kLobbyGlobePosition, kLobbyBlue, true, false, kLobbyPropsLayer},
    {"Column", 10206, {1.5f, 0.0f, 6.0f}, kLobbyGreen, true, false, kLobbyPropsLayer}, // the cylinder, right of the plinth
    // The capsule, centre stage between the lamps.
    {"Dancer", 10208, {0.0f, 0.0f, 7.0f}, kLobbyDancerColour, true, false, kLobbyDancersLayer},
    {"Coatstand", 10208, {0.0f, 0.0f, -4.0f}, kLobbyOrange, true, false, kLobbyPropsLayer},  // the capsule, behind the camera
    {"Signpost", 10202, {0.0f, 0.0f, 1200.0f}, kLobbyOrange, true, false, kLobbyPropsLayer}, // a cube past the far plane
};

// The stage's material of that colour, made and added to the file on first use (Diffuse, the
// colour saved as "_Color"); null (reported) when it cannot be made or added.
Material* GetLobbyMaterial(SerializedFileWriter& writer, Shader& diffuse, const ColorRGBAf& colour, int32_t& nextLocalID,
                           std::vector<std::pair<ColorRGBAf, Material*>>& made)
{
    for (const auto& [madeColour, material] : made)
        if (madeColour == colour)
            return material;
    Material* material = Material::CreateWithShader(&diffuse, 0);
    if (material == nullptr)
    {
        ORVEL_ERROR("Data build: a stage material could not be made");
        return nullptr;
    }
    material->SetName(FormatString("Stage %.2f %.2f %.2f", colour.r, colour.g, colour.b).c_str());
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = colour;
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the stage material \"%s\" could not be added to \"mainData\"", material->GetName());
        Object::DestroySingleObject(material);
        return nullptr;
    }
    made.push_back({colour, material});
    return material;
}

// The built-in mesh of that local ID among the resources, or null.
Mesh* FindBuiltinMesh(const DefaultResources& resources, int32_t localID)
{
    for (const DefaultResources::Entry& entry : resources.entries)
    {
        if (entry.localID == localID && entry.object != nullptr && entry.object->GetClassID() == Mesh::kClassID)
            return static_cast<Mesh*>(entry.object);
    }
    return nullptr;
}

// Adds the lobby's renderers (game objects with a Transform, a MeshFilter and a MeshRenderer) to
// "mainData", each mesh and the Diffuse shader referred to in the built-in resource file, and the
// renderers' materials. Needs the mesh classes and the resources; otherwise nothing is added. A
// renderer whose material cannot be made is left without one (the default material draws it).
// The made game objects are returned for the caller to destroy after the write, the made
// materials through madeMaterials. The demo meshes are added to the file with a renderer each.
// Where the demo meshes stand: four rows at x -7.2 past the floor's far edge (z 12), 0.85 apart
// from y 1.55 down, each mesh at 1.3 times its size; from the camera, about 60 to 85 pixels from
// the left and 160 to 280 from the top: in the sky below the deferred camera's inset and above
// the floor's far corner.
constexpr float kDemoMeshRowX = -7.2f;
constexpr float kDemoMeshRowZ = 12.0f;
constexpr float kDemoMeshTopRowY = 1.55f;
constexpr float kDemoMeshRowSpacing = 0.85f;
constexpr float kDemoMeshScale = 1.3f;

std::vector<GameObject*> AddLobbyRenderers(SerializedFileWriter& writer, const DefaultResources* resources,
                                           std::vector<Object*>& madeMaterials, const std::vector<Mesh*>& demoMeshes)
{
    std::vector<GameObject*> made;
    if (resources == nullptr || Object::ClassIDToString(MeshFilter::kClassID)[0] == '\0' ||
        Object::ClassIDToString(MeshRenderer::kClassID)[0] == '\0')
        return made;
    const int resourceFile = writer.AddExternal(kDefaultResourcesPath);
    if (resourceFile == 0)
        return made;
    std::vector<int32_t> placedMeshes;
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    // The Diffuse shader is declared in the resource file by the script mapper; here when it is not.
    Shader* diffuse = resources->diffuseShader;
    int fileID = 0;
    int localID = 0;
    if (diffuse != nullptr && !writer.ResolveReference(diffuse->GetInstanceID(), fileID, localID) &&
        !writer.AddExternalObject(diffuse->GetInstanceID(), resourceFile, kDiffuseShaderLocalID))
        diffuse = nullptr; // reported by the writer
    if (diffuse == nullptr)
        ORVEL_ERROR("Data build: the built-in Diffuse shader is missing; the stage's renderers get no material");
    std::vector<std::pair<ColorRGBAf, Material*>> materials;
    for (const LobbyRenderer& entry : kLobbyRenderers)
    {
        Mesh* mesh = FindBuiltinMesh(*resources, entry.meshLocalID);
        if (mesh == nullptr)
        {
            ORVEL_ERROR("Data build: the built-in mesh %d for the renderer \"%s\" is missing; the renderer is left out",
                        entry.meshLocalID, entry.name);
            continue;
        }
        // Each mesh is declared once in the resource file, however many renderers show it.
        const bool placed =
            std::find(placedMeshes.begin(), placedMeshes.end(), entry.meshLocalID) != placedMeshes.end() ||
            writer.AddExternalObject(mesh->GetInstanceID(), resourceFile, entry.meshLocalID);
        if (!placed)
            continue; // reported by the writer
        placedMeshes.push_back(entry.meshLocalID);
        GameObject* gameObject =
            CreateGameObjectWithComponentIDs(entry.name, {MeshFilter::kClassID, MeshRenderer::kClassID});
        Component* filter = gameObject != nullptr ? gameObject->GetComponentExactClassID(MeshFilter::kClassID) : nullptr;
        if (filter == nullptr || gameObject->GetComponentExactClassID(MeshRenderer::kClassID) == nullptr)
        {
            ORVEL_ERROR("Data build: the renderer \"%s\" could not be made; it is left out", entry.name);
            if (gameObject != nullptr)
                DestroyObjectChecked(gameObject);
            continue;
        }
        made.push_back(gameObject);
        gameObject->SetLayer(entry.layer);
        gameObject->GetTransformPtr()->SetLocalPosition(entry.position);
        static_cast<MeshFilter*>(filter)->SetSharedMesh(PPtr<Mesh>(mesh));
        auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetCastShadows(entry.castShadows);
        renderer->SetReceiveShadows(entry.receiveShadows);
        // The floor carries the procedural material "Stage Floor" (Tools/ProceduralFloorBuild.h)
        // where the procedural classes exist, else a material of its colour.
        Material* material = nullptr;
        if (diffuse != nullptr && std::string_view(entry.name) == "Floor" && IsClassRegistered(ProceduralMaterial::kClassID))
            material = AddProceduralStageFloor(writer, nextLocalID, *diffuse, madeMaterials);
        if (material == nullptr && diffuse != nullptr)
            material = GetLobbyMaterial(writer, *diffuse, entry.colour, nextLocalID, materials);
        if (material != nullptr)
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
        }
        if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
            ORVEL_ERROR("Data build: the renderer \"%s\" could not be added to \"mainData\"", entry.name);
    }
    // The demo meshes beside the stage, in four rows left of the floor past its far edge (one row
    // per compression level, 0 at the top; the round stage, then the dancer stand-in on it), in the
    // sky the camera sees below the deferred inset.
    const size_t levels = demoMeshes.size() / 2;
    for (size_t i = 0; i < demoMeshes.size(); ++i)
    {
        Mesh* mesh = demoMeshes[i];
        const bool dancer = i < levels;
        const int level = static_cast<int>(dancer ? i : i - levels);
        if (!writer.AddObject(mesh, nextLocalID++))
        {
            ORVEL_ERROR("Data build: the demo mesh \"%s\" could not be added to \"mainData\"", mesh->GetName());
            continue;
        }
        GameObject* gameObject = CreateGameObjectWithComponentIDs(mesh->GetName(), {MeshFilter::kClassID, MeshRenderer::kClassID});
        Component* filter = gameObject != nullptr ? gameObject->GetComponentExactClassID(MeshFilter::kClassID) : nullptr;
        auto* renderer = filter != nullptr ? static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID)) : nullptr;
        if (renderer == nullptr)
        {
            ORVEL_ERROR("Data build: the renderer of the demo mesh \"%s\" could not be made; it is left out", mesh->GetName());
            if (gameObject != nullptr)
                DestroyObjectChecked(gameObject);
            continue;
        }
        made.push_back(gameObject);
        gameObject->SetLayer(kLobbyPropsLayer);
        const float rowY = kDemoMeshTopRowY - kDemoMeshRowSpacing * float(level);
        Transform* transform = gameObject->GetTransformPtr();
        if (dancer)
            transform->SetLocalPosition(Vector3f(kDemoMeshRowX, rowY, kDemoMeshRowZ));
        else
        {
            // The platform under the dancer's feet, tilted towards the camera so that its top shows.
            transform->SetLocalPosition(Vector3f(kDemoMeshRowX, rowY, kDemoMeshRowZ + 0.1f));
            transform->SetLocalEulerAngles(Vector3f(-30.0f, 0.0f, 0.0f));
        }
        transform->SetLocalScale(Vector3f(kDemoMeshScale, kDemoMeshScale, kDemoMeshScale));
        static_cast<MeshFilter*>(filter)->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetCastShadows(false);
        renderer->SetReceiveShadows(false);
        const ColorRGBAf& colour = dancer ? kLobbyDancerColour : kLobbyOrange;
        if (Material* material = diffuse != nullptr ? GetLobbyMaterial(writer, *diffuse, colour, nextLocalID, materials) : nullptr)
        {
            // One material per sub-mesh, so that every part is drawn.
            const size_t subMeshes = mesh->GetSubMeshCount();
            renderer->SetMaterialCount(static_cast<int>(subMeshes));
            for (size_t m = 0; m < subMeshes; ++m)
                renderer->SetMaterial(PPtr<Material>(material), static_cast<int>(m));
        }
        if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
            ORVEL_ERROR("Data build: the renderer of the demo mesh \"%s\" could not be added to \"mainData\"", mesh->GetName());
    }
    for (const auto& entry : materials)
        madeMaterials.push_back(entry.second);
    return made;
}

// The lobby's lights: a low warm sun from the front left, casting hard shadows, and two coloured
// lamps on either side of the dancer, so that the forward loop draws the sun in the base pass and
// each lamp in an additive pass (the "Good" quality level's two pixel lights), and the vertex-lit
// camera lights the same three per vertex.
constexpr int kLobbySunShadows = 1; // hard
// The blue lamp, right of the dancer; its lens flare stands at the same place (AddLobbyLampFlare).
constexpr Vector3f kBlueLampPosition(1.0f, 0.8f, 6.5f);
constexpr ColorRGBAf kBlueLampColour(0.1f, 0.3f, 1.0f, 1.0f);

std::vector<LevelLight> LobbyLights()
{
    std::vector<LevelLight> lights(3);
    lights[0].name = "Sun";
    lights[0].type = kLightDirectional;
    lights[0].position = Vector3f(0.0f, 3.0f, 0.0f);
    lights[0].eulerDegrees = Vector3f(40.0f, 30.0f, 0.0f);
    lights[0].color = ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f);
    lights[0].intensity = 0.35f;
    lights[0].shadows = kLobbySunShadows;
    lights[0].shadowStrength = 0.8f;
    const struct
    {
        const char* name;
        float x;
        ColorRGBAf color;
    } lamps[] = {{"Red Lamp", -1.0f, {1.0f, 0.1f, 0.1f, 1.0f}}, {"Blue Lamp", kBlueLampPosition.x, kBlueLampColour}};
    for (int i = 0; i < 2; ++i)
    {
        LevelLight& lamp = lights[static_cast<size_t>(i) + 1];
        lamp.name = lamps[i].name;
        lamp.type = kLightPoint;
        lamp.position = Vector3f(lamps[i].x, kBlueLampPosition.y, kBlueLampPosition.z);
        lamp.color = lamps[i].color;
        lamp.intensity = 3.0f;
        lamp.range = 4.0f;
    }
    return lights;
}

// A second camera of the lobby, "StageMonitor": a small monitor view from above the stage in the
// top right corner of the frame, drawn on the vertex-lit path, so that every frame draws through
// both the forward and the vertex-lit loops. Null (reported) when it cannot be made.
GameObject* AddStageMonitorCamera(SerializedFileWriter& writer)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("StageMonitor", {Camera::kClassID});
    auto* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID)) : nullptr;
    if (camera == nullptr)
    {
        ORVEL_ERROR("Data build: the StageMonitor camera could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(Vector3f(0.0f, 5.0f, 2.0f));
    transform->SetLocalEulerAngles(Vector3f(45.0f, 0.0f, 0.0f));
    camera->SetDepth(1.0f);
    camera->SetNormalizedViewportRect(Rectf(0.68f, 0.68f, 0.3f, 0.3f));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.06f, 0.06f, 0.1f, 1.0f));
    camera->SetRenderingPath(kRenderPathVertexLit);
    // The player's terrain around the stage stands on layer 12; the monitor shows the stage alone
    // (without the mirror hall's floor).
    camera->SetCullingMask(~(1u << 12) & ~(1u << kHallFloorLayer) & kWithoutFineDetail);
    camera->SetFar(kInsetFar);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the StageMonitor object could not be added to \"mainData\"");
    return gameObject;
}

// A third camera of the lobby, "StageDeferred": a small inset in the top left corner of the frame
// showing the dancer from the side (from the left of the stage, looking along +X; its InsetCircler
// then circles it round the dancer), on the deferred lighting path, drawn over the other two. Where the device has no deferred path its camera draws
// forward. Null (reported) when it cannot be made.
GameObject* AddStageDeferredCamera(SerializedFileWriter& writer)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("StageDeferred", {Camera::kClassID});
    auto* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID)) : nullptr;
    if (camera == nullptr)
    {
        ORVEL_ERROR("Data build: the StageDeferred camera could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(Vector3f(-4.0f, 0.5f, 7.0f));
    transform->SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    camera->SetDepth(2.0f);
    camera->SetNormalizedViewportRect(Rectf(0.02f, 0.68f, 0.3f, 0.3f));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.12f, 0.06f, 1.0f));
    camera->SetRenderingPath(kRenderPathDeferredLighting);
    camera->SetCullingMask(kWithoutEitherFloor & kWithoutFineDetail);
    camera->SetFar(kInsetFar);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the StageDeferred object could not be added to \"mainData\"");
    return gameObject;
}

// The deferred inset's InsetCircler script, which circles the camera round the dancer so that the
// inset shows it from every side in turn. Nothing is added without the script asset (reported).
void AddStageInsetCircler(SerializedFileWriter& writer, GameObject& camera, const std::vector<Object*>& madeObjects)
{
    MonoScript* script = FindGameScriptAsset(madeObjects, "InsetCircler");
    if (script == nullptr || !AddScriptBehaviour(camera, *script) ||
        !writer.AddObject(camera.GetComponentAtIndex(camera.GetComponentCount() - 1), static_cast<int32_t>(writer.GetObjectCount()) + 1))
        ORVEL_ERROR("Data build: the StageDeferred camera's InsetCircler behaviour could not be added (is its script asset there?)");
}

// Declares a built-in object in the file's externals (the resource file, under its local ID)
// unless the file refers to it already; false (reported by the writer) when it cannot.
bool ReferToBuiltinObject(SerializedFileWriter& writer, const Object& object, int32_t localID)
{
    return ReferToDefaultResource(writer, object, localID);
}

// The built-in shader of that local ID among the resources, or null.
Shader* FindBuiltinShader(const DefaultResources& resources, int32_t localID)
{
    for (const DefaultResources::ShaderEntry& entry : resources.shaders)
        if (entry.localID == localID)
            return entry.shader;
    return nullptr;
}

// The stage's banner: a game object "StageBanner" high on the left of the stage, a built-in quad facing the
// camera 1 unit wide, drawn with a Diffuse material of the ETC2-compressed "StageBanner"
// texture (a device without ETC2 gets it decoded by the upload). Null (reported) without the quad,
// the shader or the classes; the texture and the material go to madeObjects, the game object is
// the caller's to destroy.
constexpr int32_t kBannerQuadLocalID = 10210;
constexpr Vector3f kBannerPosition(-4.0f, 1.1f, 9.0f);
constexpr float kBannerSize = 1.0f;

GameObject* AddLobbyBanner(SerializedFileWriter& writer, const DefaultResources* resources, std::vector<Object*>& madeObjects)
{
    Mesh* quad = resources != nullptr ? FindBuiltinMesh(*resources, kBannerQuadLocalID) : nullptr;
    Shader* diffuse = resources != nullptr ? resources->diffuseShader : nullptr;
    if (quad == nullptr || diffuse == nullptr || !ReferToBuiltinObject(writer, *quad, kBannerQuadLocalID) ||
        !ReferToBuiltinObject(writer, *diffuse, kDiffuseShaderLocalID))
    {
        ORVEL_ERROR("Data build: the built-in quad or Diffuse shader is missing; the stage has no banner");
        return nullptr;
    }
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    Texture2D* texture = AddETC2Texture2D(writer, nextLocalID, "StageBanner", MakeStageBannerPixels(), true);
    if (texture == nullptr)
        return nullptr; // reported
    madeObjects.push_back(texture);
    Material* material = Material::CreateWithShader(diffuse, 0);
    if (material == nullptr)
    {
        ORVEL_ERROR("Data build: the banner's material could not be made");
        return nullptr;
    }
    material->SetName("Stage Banner");
    material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(texture->GetInstanceID());
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the banner's material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return nullptr;
    }
    madeObjects.push_back(material);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("StageBanner", {MeshFilter::kClassID, MeshRenderer::kClassID});
    Component* filter = gameObject != nullptr ? gameObject->GetComponentExactClassID(MeshFilter::kClassID) : nullptr;
    auto* renderer = filter != nullptr ? static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID)) : nullptr;
    if (renderer == nullptr)
    {
        ORVEL_ERROR("Data build: the banner's renderer could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    gameObject->SetLayer(kLobbyPropsLayer);
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(kBannerPosition);
    transform->SetLocalScale(Vector3f(kBannerSize, kBannerSize, 1.0f));
    static_cast<MeshFilter*>(filter)->SetSharedMesh(PPtr<Mesh>(quad));
    renderer->SetCastShadows(false);
    renderer->SetReceiveShadows(false);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the StageBanner object could not be added to \"mainData\"");
    return gameObject;
}

// The globe's blob shadow: a projector "BlobShadow" straight above the hovering globe looking
// down, orthographic, whose material of the built-in "Projector/Multiply" shader darkens the floor
// beneath by the "BlobShadow" cookie, faded with depth by the "BlobFalloff" texture. It falls on
// the stage layer only (the globe, the other props and the dancer are left out). The far plane
// lies well past the floor so that the fall-off keeps most of the cookie there. Null (reported) without the shader, the
// textures or the class; the material goes to madeObjects, the game object is returned, both for
// the caller to destroy after the write.
constexpr Vector3f kBlobShadowPosition(kLobbyGlobePosition.x, 2.5f, kLobbyGlobePosition.z);
constexpr float kBlobShadowHalfSize = 0.7f;
constexpr float kBlobShadowFar = 12.0f;

GameObject* AddLobbyBlobShadow(SerializedFileWriter& writer, const DefaultResources* resources,
                               const DemoTextures& textures, std::vector<Object*>& madeObjects)
{
    Shader* shader = resources != nullptr ? FindBuiltinShader(*resources, kProjectorMultiplyShaderLocalID) : nullptr;
    if (shader != nullptr && !ReferToBuiltinObject(writer, *shader, kProjectorMultiplyShaderLocalID))
        shader = nullptr; // reported by the writer
    if (shader == nullptr || textures.blobShadow == nullptr || textures.blobFalloff == nullptr ||
        !IsClassRegistered(Projector::kClassID))
    {
        ORVEL_ERROR("Data build: the built-in \"Projector/Multiply\" shader or the blob-shadow textures are missing; "
                    "the globe has no blob shadow");
        return nullptr;
    }
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    Material* material = Material::CreateWithShader(shader, 0);
    if (material == nullptr)
    {
        ORVEL_ERROR("Data build: the blob shadow's material could not be made");
        return nullptr;
    }
    material->SetName("Blob Shadow");
    auto& textureEnvironments = material->GetSavedProperties().m_TexEnvs;
    textureEnvironments[FastPropertyName("_ShadowTex")].m_Texture = PPtr<Texture>(textures.blobShadow->GetInstanceID());
    textureEnvironments[FastPropertyName("_FalloffTex")].m_Texture = PPtr<Texture>(textures.blobFalloff->GetInstanceID());
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the blob shadow's material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return nullptr;
    }
    madeObjects.push_back(material);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("BlobShadow", {Projector::kClassID});
    auto* projector = gameObject != nullptr ? static_cast<Projector*>(gameObject->GetComponentExactClassID(Projector::kClassID)) : nullptr;
    if (projector == nullptr)
    {
        ORVEL_ERROR("Data build: the blob shadow's projector could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(kBlobShadowPosition);
    transform->SetLocalEulerAngles(Vector3f(90.0f, 0.0f, 0.0f)); // looking straight down
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(kBlobShadowHalfSize);
    projector->SetFarClipPlane(kBlobShadowFar);
    projector->SetIgnoreLayers(~(1u << kLobbyStageLayer));
    projector->SetMaterial(material);
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the BlobShadow object could not be added to \"mainData\"");
    return gameObject;
}

// A card of the built-in quad: a game object of that name on the lobby's props layer, placed and
// scaled, whose mesh renderer draws the material without casting or receiving shadows, added to
// the file. Null (reported) when it cannot be made.
GameObject* AddQuadCard(SerializedFileWriter& writer, int32_t nextLocalID, const char* name, Mesh& quad, Material& material,
                        const Vector3f& position, const Vector3f& scale)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {MeshFilter::kClassID, MeshRenderer::kClassID});
    auto* renderer = gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID)) : nullptr;
    if (renderer == nullptr)
    {
        ORVEL_ERROR("Data build: the card \"%s\" could not be made", name);
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    gameObject->SetLayer(kLobbyPropsLayer);
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalScale(scale);
    transform->SetLocalPosition(position);
    static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(&quad));
    renderer->SetCastShadows(false);
    renderer->SetReceiveShadows(false);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the %s object could not be added to \"mainData\"", name);
    return gameObject;
}

// The stage's pictures (the floor's parquet, decoded from its PNG, is its procedural texture's
// cached image: AddLobbyRenderers): behind the stage stands a backdrop card "Backdrop", the built-in quad facing
// the camera, 6.9 wide and 2.3 high from the floor up, 2 past the floor's far edge (below the
// blue lamp's flare), drawn with the built-in "Unlit/Texture" shader and the "Stage Backdrop"
// picture decoded from its JPEG, upright as the quad shows a picture. Either is left out
// (reported) when its picture, shader or mesh is missing; the made
// textures and material go to madeObjects, the card is returned, for the caller to destroy after
// the write.
constexpr Vector3f kBackdropPosition(0.0f, 0.15f, 12.0f);
constexpr Vector3f kBackdropScale(6.9f, 2.3f, 1.0f);
constexpr int32_t kBuiltinQuadLocalID = 10210;

GameObject* AddStagePictures(SerializedFileWriter& writer, const DefaultResources* resources, const std::vector<GameObject*>& renderers,
                             std::vector<Object*>& madeObjects)
{
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    TextureBuildOptions backdropOptions;
    backdropOptions.wrapMode = 1;
    Texture2D* picture = AddImageFileTexture2D(writer, nextLocalID, "Stage Backdrop", EncodeStageBackdropJPEG(), backdropOptions);
    if (picture == nullptr)
        return nullptr;
    madeObjects.push_back(picture);
    const int32_t shaderLocalID = GetBuiltinShaderLocalID("Unlit-Texture.shader");
    Shader* shader = resources != nullptr ? FindBuiltinShader(*resources, shaderLocalID) : nullptr;
    Mesh* quad = resources != nullptr ? FindBuiltinMesh(*resources, kBuiltinQuadLocalID) : nullptr;
    if (shader == nullptr || quad == nullptr || !ReferToBuiltinObject(writer, *shader, shaderLocalID) ||
        !ReferToBuiltinObject(writer, *quad, kBuiltinQuadLocalID))
    {
        ORVEL_ERROR("Data build: the built-in \"Unlit/Texture\" shader or quad is missing; the stage has no backdrop");
        return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, 0);
    if (material == nullptr)
        return nullptr;
    material->SetName("Stage Backdrop");
    OrvelTexEnv& environment = material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")];
    environment.m_Texture = PPtr<Texture>(picture->GetInstanceID());
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the backdrop's material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return nullptr;
    }
    madeObjects.push_back(material);
    return AddQuadCard(writer, nextLocalID, "Backdrop", *quad, *material, kBackdropPosition, kBackdropScale);
}

// The stage's screen: a card "Stage Screen" of the built-in quad up at the left of the back wall,
// 16:9 like the demo video, drawn with the built-in "Unlit/Texture" shader by its material "Stage
// Screen". The material has no picture: the player plays the demo video into it. Null (reported)
// when the shader or the quad is missing.
constexpr Vector3f kStageScreenPosition(-3.55f, 2.35f, 11.9f);
constexpr Vector3f kStageScreenScale(2.4f, 1.35f, 1.0f);

GameObject* AddStageScreen(SerializedFileWriter& writer, const DefaultResources* resources, std::vector<Object*>& madeObjects)
{
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    const int32_t shaderLocalID = GetBuiltinShaderLocalID("Unlit-Texture.shader");
    Shader* shader = resources != nullptr ? FindBuiltinShader(*resources, shaderLocalID) : nullptr;
    Mesh* quad = resources != nullptr ? FindBuiltinMesh(*resources, kBuiltinQuadLocalID) : nullptr;
    if (shader == nullptr || quad == nullptr || !ReferToBuiltinObject(writer, *shader, shaderLocalID) ||
        !ReferToBuiltinObject(writer, *quad, kBuiltinQuadLocalID))
    {
        ORVEL_ERROR("Data build: the built-in \"Unlit/Texture\" shader or quad is missing; the stage has no screen");
        return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, 0);
    if (material == nullptr)
        return nullptr;
    material->SetName("Stage Screen");
    if (!writer.AddObject(material, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the screen's material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return nullptr;
    }
    madeObjects.push_back(material);
    return AddQuadCard(writer, nextLocalID, "Stage Screen", *quad, *material, kStageScreenPosition, kStageScreenScale);
}

// The stage light's lens flare: a game object "Blue Lamp Flare" at the blue lamp, with a lens flare
// tinted in the lamp's colour and a flare asset "Stage Flare" of the "FlareAtlas" texture (layout
// 0): a soft glow and a star streak on the lamp, and a ring, a disc and a hexagon spread along the
// line through the centre of the view. The camera that shows it needs a flare layer
// (AddPhotoBoothObject). It fades in within two frames of the first, so the opening frames show it
// whole. Null (reported) without the atlas or the classes; the flare goes to madeObjects, the game
// object is returned, both for the caller to destroy after the write.
constexpr float kLampFlareFadeSpeed = 30.0f;

GameObject* AddLobbyLampFlare(SerializedFileWriter& writer, const DemoTextures& textures, std::vector<Object*>& madeObjects)
{
    if (textures.flareAtlas == nullptr || !IsClassRegistered(Flare::kClassID) || !IsClassRegistered(LensFlare::kClassID))
    {
        ORVEL_ERROR("Data build: the flare atlas or the flare classes are missing; the blue lamp has no lens flare");
        return nullptr;
    }
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    auto* flare = dynamic_cast<Flare*>(Object::Produce(Flare::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (flare == nullptr)
    {
        ORVEL_ERROR("Data build: the stage flare could not be made");
        return nullptr;
    }
    flare->Reset();
    flare->SetName("Stage Flare");
    flare->SetTexture(PPtr<Texture>(textures.flareAtlas->GetInstanceID()));
    flare->SetTextureLayout(0);
    const auto element = [](uint32_t image, float position, float size, float brightness, bool rotate) {
        FlareElement made;
        made.m_ImageIndex = image;
        made.m_Position = position;
        made.m_Size = size;
        made.m_Color = ColorRGBAf(brightness, brightness, brightness, 1.0f);
        made.m_Rotate = rotate;
        return made;
    };
    flare->SetElements({element(0, 0.0f, 7.0f, 1.0f, false), element(2, 0.0f, 9.0f, 0.8f, true),
                        element(1, 0.6f, 2.5f, 0.35f, false), element(3, 1.4f, 1.5f, 0.25f, false),
                        element(4, 2.2f, 3.0f, 0.2f, false)});
    if (!writer.AddObject(flare, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the stage flare could not be added to \"mainData\"");
        Object::DestroySingleObject(flare);
        return nullptr;
    }
    madeObjects.push_back(flare);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Blue Lamp Flare", {LensFlare::kClassID});
    auto* lensFlare = gameObject != nullptr ? static_cast<LensFlare*>(gameObject->GetComponentExactClassID(LensFlare::kClassID)) : nullptr;
    if (lensFlare == nullptr)
    {
        ORVEL_ERROR("Data build: the blue lamp's lens flare could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    gameObject->GetTransformPtr()->SetLocalPosition(kBlueLampPosition);
    lensFlare->SetFlare(PPtr<Flare>(flare));
    lensFlare->SetColor(kBlueLampColour);
    lensFlare->SetFadeSpeed(kLampFlareFadeSpeed);
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the Blue Lamp Flare object could not be added to \"mainData\"");
    return gameObject;
}

// The show's logo in the bottom right corner of the screen: a game object "Logo" with a GUI
// texture of the "Logo" texture at its own size (64 x 64 pixels, centred 40 pixels in from the
// right and bottom edges of the 640 x 480 frame), in the neutral colour that leaves the texture
// as it is, with the behaviour of the clicks script (the LogoClicks script: the mouse messages its
// GUI layer hit sends it; reported when missing). Null (reported) without the texture or the
// class; the caller destroys it after the write.
constexpr float kLogoCentreX = 1.0f - 40.0f / 640.0f;
constexpr float kLogoCentreY = 40.0f / 480.0f;

GameObject* AddLobbyLogo(SerializedFileWriter& writer, const DemoTextures& textures, MonoScript* clicksScript)
{
    if (textures.logo == nullptr || !IsClassRegistered(GUITexture::kClassID))
    {
        ORVEL_ERROR("Data build: the logo texture or the GUI texture class is missing; the screen has no logo");
        return nullptr;
    }
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Logo", {GUITexture::kClassID});
    auto* logo = gameObject != nullptr ? static_cast<GUITexture*>(gameObject->GetComponentExactClassID(GUITexture::kClassID)) : nullptr;
    if (logo == nullptr)
    {
        ORVEL_ERROR("Data build: the logo's GUI texture could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    // A GUI element is placed by its transform in viewport units; a scale of 0 leaves the pixel
    // inset alone to give the size.
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(Vector3f(kLogoCentreX, kLogoCentreY, 0.0f));
    transform->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    logo->SetTexture(textures.logo);
    logo->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    if (clicksScript != nullptr)
        AddScriptBehaviour(*gameObject, *clicksScript);
    else
        ORVEL_ERROR("Data build: the script asset of DanceFloor.LogoClicks is missing; the logo hears no clicks");
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the Logo object could not be added to \"mainData\"");
    return gameObject;
}

// A sprite decoration on the stage: the "Logo" texture as the sprite "Stage Logo Sprite" (its
// whole 64 x 64 rect at 64 pixels per unit, a quad of two triangles whose texture coordinates the
// player makes from the stored rule), drawn by the sprite renderer of "Stage Sprite" with the
// built-in "Sprites-Default.mat", high in the sky above the backdrop card. What is made goes
// to madeObjects, the game object is returned; nothing (reported) without the texture, the
// classes or the built-in material.
constexpr Vector3f kStageSpritePosition(0.75f, 2.5f, 11.8f);
constexpr float kStageSpritePixelsPerUnit = 64.0f;

GameObject* AddStageSprite(SerializedFileWriter& writer, const DefaultResources* resources, const DemoTextures& textures,
                           std::vector<Object*>& madeObjects)
{
    Material* material = resources != nullptr ? resources->spriteMaterial : nullptr;
    if (textures.logo == nullptr || material == nullptr || !IsClassRegistered(Sprite::kClassID) ||
        !IsClassRegistered(SpriteRenderer::kClassID) || !ReferToBuiltinObject(writer, *material, kSpriteMaterialLocalID))
    {
        ORVEL_ERROR("Data build: the logo texture, the sprite classes or \"Sprites-Default.mat\" is missing; the stage has no sprite");
        return nullptr;
    }
    auto* sprite = static_cast<Sprite*>(Object::Produce(Sprite::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->SetName("Stage Logo Sprite");
    const float side = static_cast<float>(textures.logo->GetDataWidth());
    sprite->SetRect(Rectf(0.0f, 0.0f, side, side));
    sprite->SetPixelsToUnits(kStageSpritePixelsPerUnit);
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.texture = PPtr<Texture2D>(textures.logo);
    const float half = side * 0.5f / kStageSpritePixelsPerUnit;
    rd.vertices = {{{-half, -half, 0.0f}}, {{half, -half, 0.0f}}, {{half, half, 0.0f}}, {{-half, half, 0.0f}}};
    rd.indices = {0, 2, 1, 0, 3, 2};
    rd.textureRect = Rectf(0.0f, 0.0f, side, side);
    rd.settingsRaw = SpriteRenderData::kGenerateTexCoordsBit;
    // u = (ppu * x + side / 2) / side: the quad's corners at the texture's corners.
    rd.uvTransform = {kStageSpritePixelsPerUnit, side * 0.5f, kStageSpritePixelsPerUnit, side * 0.5f};
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(sprite, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the stage's sprite could not be added to \"mainData\"");
        Object::DestroySingleObject(sprite);
        return nullptr;
    }
    madeObjects.push_back(sprite);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Stage Sprite", {SpriteRenderer::kClassID});
    auto* renderer = gameObject != nullptr ? static_cast<SpriteRenderer*>(gameObject->GetComponentExactClassID(SpriteRenderer::kClassID))
                                           : nullptr;
    if (renderer == nullptr)
    {
        ORVEL_ERROR("Data build: the stage's sprite renderer could not be made");
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    gameObject->SetLayer(kLobbyPropsLayer);
    gameObject->GetTransformPtr()->SetLocalPosition(kStageSpritePosition);
    renderer->SetSprite(PPtr<Sprite>(sprite));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the Stage Sprite object could not be added to \"mainData\"");
    return gameObject;
}

// The stage monitor: a screen beside the stage, right of the column, showing what a second camera,
// "MonitorFeed", sees of the stage from behind its right corner, through the render texture
// "Monitor Feed" (192 x 144, a 16-bit depth buffer) that the camera draws into and the screen's
// material of the built-in "Unlit/Texture" shader shows. The feed camera clears with a sky of its
// own (a Skybox component): the cube map "Stage Sky" (64 x 64 faces) through a material of the
// built-in "Skybox/Cubemap" shader, a night over a warm horizon with a pale moon and stars, so the
// monitor shows the cube-mapped sky behind the stage. What is made goes to madeObjects and
// madeGameObjects for the caller to destroy after the write; nothing (reported) without the
// classes, the shaders or the quad mesh.
constexpr Vector3f kMonitorPosition(4.5f, 0.3f, 9.0f);
constexpr Vector3f kMonitorSize(2.4f, 1.8f, 1.0f);
constexpr Vector3f kMonitorFeedPosition(3.2f, 1.2f, 10.5f);
constexpr int kMonitorFeedWidth = 192;
constexpr int kMonitorFeedHeight = 144;
constexpr int kStageSkyFaceSize = 64;
constexpr int32_t kQuadMeshLocalID = 10210;
constexpr int32_t kUnlitTextureShaderLocalID = 10502;

// The night sky in a direction (not normalized): the horizon's warm glow fading to a deep blue
// overhead, a dark ground, a pale moon and scattered stars.
ColorRGBA32 StageSkyColour(float x, float y, float z, int face, int px, int py)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const float horizon[3] = {0.95f, 0.5f, 0.25f};
    const float zenith[3] = {0.03f, 0.06f, 0.22f};
    const float ground[3] = {0.1f, 0.08f, 0.12f};
    float colour[3];
    const float up = std::sqrt(std::max(y, 0.0f));
    for (int c = 0; c < 3; ++c)
        colour[c] = y >= 0.0f ? horizon[c] + (zenith[c] - horizon[c]) * up : horizon[c] + (ground[c] - horizon[c]) * std::sqrt(-y);
    // The moon, up in the sky the feed camera looks into.
    const float moon[3] = {-0.55f, 0.3f, -0.70f};
    const float moonLength = std::sqrt(moon[0] * moon[0] + moon[1] * moon[1] + moon[2] * moon[2]);
    const float facing = (x * moon[0] + y * moon[1] + z * moon[2]) / moonLength;
    if (facing > 0.995f)
        colour[0] = colour[1] = colour[2] = 0.95f;
    else if (facing > 0.985f)
        for (float& channel : colour)
            channel = channel + (0.95f - channel) * (facing - 0.985f) / 0.01f;
    // Stars: a fixed scatter of single texels high enough above the horizon.
    const uint32_t hash = (static_cast<uint32_t>(face) * 73856093u) ^ (static_cast<uint32_t>(px) * 19349663u) ^
                          (static_cast<uint32_t>(py) * 83492791u);
    if (y > 0.25f && facing < 0.98f && hash % 61u == 0u)
        colour[0] = colour[1] = colour[2] = 1.0f;
    const auto toByte = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(toByte(colour[0]), toByte(colour[1]), toByte(colour[2]), 255);
}

Cubemap* MakeStageSkyCubemap()
{
    auto* cube = dynamic_cast<Cubemap*>(Object::Produce(Cubemap::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (cube == nullptr)
        return nullptr;
    cube->Reset();
    cube->SetName("Stage Sky");
    if (!cube->InitTexture(kStageSkyFaceSize, kStageSkyFaceSize, kTexFormatRGBA32))
    {
        Object::DestroySingleObject(cube);
        return nullptr;
    }
    cube->GetSettings().m_WrapMode = 1;
    // The faces in the device's order (+X, -X, +Y, -Y, +Z, -Z): a face pixel's direction is the
    // face's axis plus u and v along its two others (v up the face).
    static constexpr float kFaces[6][3][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        uint8_t* pixels = cube->GetFaceData(face);
        for (int y = 0; y < kStageSkyFaceSize; ++y)
            for (int x = 0; x < kStageSkyFaceSize; ++x)
            {
                const float u = (static_cast<float>(x) + 0.5f) / kStageSkyFaceSize * 2.0f - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) / kStageSkyFaceSize * 2.0f - 1.0f;
                float direction[3];
                for (int i = 0; i < 3; ++i)
                    direction[i] = kFaces[face][0][i] + u * kFaces[face][1][i] + v * kFaces[face][2][i];
                const ColorRGBA32 colour = StageSkyColour(direction[0], direction[1], direction[2], face, x, y);
                uint8_t* pixel = pixels + (static_cast<size_t>(y) * kStageSkyFaceSize + x) * 4;
                pixel[0] = colour.r;
                pixel[1] = colour.g;
                pixel[2] = colour.b;
                pixel[3] = colour.a;
            }
    }
    return cube;
}

void AddStageMonitor(SerializedFileWriter& writer, const DefaultResources* resources, std::vector<Object*>& madeObjects,
                     std::vector<GameObject*>& madeGameObjects)
{
    Shader* unlit = resources != nullptr ? FindBuiltinShader(*resources, kUnlitTextureShaderLocalID) : nullptr;
    Shader* cubeSky = resources != nullptr ? resources->cubemapSkyShader : nullptr;
    Mesh* quad = resources != nullptr ? FindBuiltinMesh(*resources, kQuadMeshLocalID) : nullptr;
    if (unlit == nullptr || cubeSky == nullptr || quad == nullptr || !IsClassRegistered(RenderTexture::kClassID) ||
        !IsClassRegistered(Cubemap::kClassID) || !IsClassRegistered(Skybox::kClassID))
    {
        ORVEL_ERROR("Data build: the stage monitor needs the built-in \"Unlit/Texture\" and \"Skybox/Cubemap\" shaders, the quad "
                    "mesh and the render texture, cube map and skybox classes; the stage has no monitor");
        return;
    }
    if (!ReferToBuiltinObject(writer, *unlit, kUnlitTextureShaderLocalID) ||
        !ReferToBuiltinObject(writer, *cubeSky, kCubemapSkyShaderLocalID) || !ReferToBuiltinObject(writer, *quad, kQuadMeshLocalID))
        return; // reported by the writer
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    const auto keep = [&](Object* object, const char* what) {
        if (object == nullptr)
        {
            ORVEL_ERROR("Data build: the stage monitor's %s could not be made", what);
            return false;
        }
        madeObjects.push_back(object);
        if (!writer.AddObject(object, nextLocalID++))
        {
            ORVEL_ERROR("Data build: the stage monitor's %s could not be added to \"mainData\"", what);
            return false;
        }
        return true;
    };

    auto* feed = dynamic_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (feed != nullptr)
    {
        feed->Reset();
        feed->SetName("Monitor Feed");
        feed->SetWidth(kMonitorFeedWidth);
        feed->SetHeight(kMonitorFeedHeight);
        feed->SetDepthFormat(kDepthFormat16);
        feed->SetColorFormat(kRTFormatARGB32);
    }
    if (!keep(feed, "render texture"))
        return;
    Cubemap* sky = MakeStageSkyCubemap();
    if (!keep(sky, "sky cube map"))
        return;
    Material* skyMaterial = Material::CreateWithShader(cubeSky, 0);
    if (skyMaterial != nullptr)
    {
        skyMaterial->SetName("Stage Sky");
        skyMaterial->GetSavedProperties().m_TexEnvs[FastPropertyName("_Tex")].m_Texture = PPtr<Texture>(sky->GetInstanceID());
        skyMaterial->GetSavedProperties().m_Colors[FastPropertyName("_Tint")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    }
    if (!keep(skyMaterial, "sky material"))
        return;
    Material* screenMaterial = Material::CreateWithShader(unlit, 0);
    if (screenMaterial != nullptr)
    {
        screenMaterial->SetName("Monitor Screen");
        OrvelTexEnv& screen = screenMaterial->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")];
        screen.m_Texture = PPtr<Texture>(feed->GetInstanceID());
    }
    if (!keep(screenMaterial, "screen material"))
        return;

    GameObject* camera = CreateGameObjectWithComponentIDs("MonitorFeed", {Camera::kClassID, Skybox::kClassID});
    auto* feedCamera = camera != nullptr ? static_cast<Camera*>(camera->GetComponentExactClassID(Camera::kClassID)) : nullptr;
    if (feedCamera == nullptr)
    {
        ORVEL_ERROR("Data build: the MonitorFeed camera could not be made");
        if (camera != nullptr)
            DestroyObjectChecked(camera);
        return;
    }
    madeGameObjects.push_back(camera);
    // From behind the stage's right corner towards the dancer, looking back over the stage.
    Transform* cameraTransform = camera->GetTransformPtr();
    cameraTransform->SetLocalPosition(kMonitorFeedPosition);
    cameraTransform->SetLocalEulerAngles(Vector3f(8.0f, -137.6f, 0.0f));
    feedCamera->SetDepth(-1.0f);
    feedCamera->SetClearFlags(kCameraClearSkybox);
    // The feed shows at most about 110 x 80 pixels on screen: per-vertex lighting in one pass per
    // object reads the same there, where the forward loop's additive pass per extra light and the
    // sun's shadow map cost hundreds of draws a frame for detail the monitor cannot show.
    feedCamera->SetRenderingPath(kRenderPathVertexLit);
    feedCamera->SetCullingMask(kWithoutEitherFloor & kWithoutFineDetail);
    feedCamera->SetTargetTexture(PPtr<RenderTexture>(feed->GetInstanceID()));
    static_cast<Skybox*>(camera->GetComponentExactClassID(Skybox::kClassID))->SetMaterial(skyMaterial);
    if (!AddGameObjectWithComponents(writer, *camera, nextLocalID))
        ORVEL_ERROR("Data build: the MonitorFeed object could not be added to \"mainData\"");

    GameObject* screen = CreateGameObjectWithComponentIDs("Monitor", {MeshFilter::kClassID, MeshRenderer::kClassID});
    auto* renderer = screen != nullptr ? static_cast<MeshRenderer*>(screen->GetComponentExactClassID(MeshRenderer::kClassID)) : nullptr;
    if (renderer == nullptr)
    {
        ORVEL_ERROR("Data build: the Monitor object could not be made");
        if (screen != nullptr)
            DestroyObjectChecked(screen);
        return;
    }
    madeGameObjects.push_back(screen);
    screen->SetLayer(kLobbyPropsLayer);
    Transform* screenTransform = screen->GetTransformPtr();
    screenTransform->SetLocalPosition(kMonitorPosition);
    screenTransform->SetLocalScale(kMonitorSize);
    static_cast<MeshFilter*>(screen->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(quad));
    renderer->SetCastShadows(false);
    renderer->SetReceiveShadows(false);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(screenMaterial), 0);
    if (!AddGameObjectWithComponents(writer, *screen, nextLocalID))
        ORVEL_ERROR("Data build: the Monitor object could not be added to \"mainData\"");
}

// The lobby's sky: a material of the built-in "Skybox/Gradient" shader, a dusk that fades from the
// show's backdrop colour at the horizon to deep blue overhead, over a dark ground. Added to
// "mainData" (the shader is declared in the resource file by the script mapper; here when it is
// not); null (reported) without the shader or when it cannot be added. The caller destroys it
// after the write.
Material* AddLobbySkyMaterial(SerializedFileWriter& writer, const DefaultResources* resources)
{
    Shader* shader = resources != nullptr ? resources->gradientSkyShader : nullptr;
    if (shader != nullptr && !ReferToBuiltinObject(writer, *shader, kGradientSkyShaderLocalID))
        shader = nullptr; // reported by the writer
    if (shader == nullptr)
    {
        ORVEL_ERROR("Data build: the built-in sky shader \"Skybox/Gradient\" is missing; the lobby has no sky");
        return nullptr;
    }
    Material* material = Material::CreateWithShader(shader, 0);
    if (material == nullptr)
    {
        ORVEL_ERROR("Data build: the lobby's sky material could not be made");
        return nullptr;
    }
    material->SetName("Lobby Sky");
    auto& colours = material->GetSavedProperties().m_Colors;
    colours[FastPropertyName("_ZenithColor")] = kLobbySkyZenith;
    colours[FastPropertyName("_HorizonColor")] = kLobbyBackdropColour;
    colours[FastPropertyName("_GroundColor")] = kLobbySkyGround;
    const int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(material, nextLocalID))
    {
        ORVEL_ERROR("Data build: the lobby's sky material could not be added to \"mainData\"");
        Object::DestroySingleObject(material);
        return nullptr;
    }
    return material;
}

} // namespace

std::vector<std::string> GetMainDataAssemblyNames()
{
    return {"OrvelEngine.dll", "OrvelEditor.dll", kGameBaseScriptAssemblyName, kGameScriptAssemblyName};
}

void StartDataBuildClasses() { StartEngineObjects(); }

void StopDataBuildClasses()
{
    // What the classes made for themselves at start-up (the renderers' shared identity transform
    // and its game object) goes before their clean-up, as the player's world destruction frees it.
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(0, &ids, false);
    Object::LockInstanceIDMap();
    for (int instanceID : ids)
        if (Object* object = Object::IDToPointerNoLock(instanceID))
            Object::DeleteObjectNoLock(object);
    Object::UnlockInstanceIDMap();
    StopEngineObjects();
}

namespace
{
// Makes a global manager of the class with its defaults and adds it to the file under the next
// local id; madeObjects keeps it for the caller to destroy. Null when nothing could be made, or
// when what the class id made is not a Manager (a stand-in of the data builder's tests, destroyed).
template <class Manager>
Manager* AddManager(SerializedFileWriter& writer, int32_t& nextLocalID, std::vector<Object*>& madeObjects,
                    int classID = Manager::kClassID)
{
    Object* made = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
    auto* manager = dynamic_cast<Manager*>(made);
    if (manager == nullptr)
    {
        if (made != nullptr)
            Object::DestroySingleObject(made);
        return nullptr;
    }
    manager->Reset();
    madeObjects.push_back(manager);
    writer.AddObject(manager, nextLocalID++);
    return manager;
}
} // namespace

void AddGlobalManagers(SerializedFileWriter& writer, std::vector<Object*>& madeObjects, const DefaultResources* resources)
{
    int32_t nextLocalID = 1;
    // The player settings (slot 0): the app's names and screen defaults. Only the engine's own
    // class is written (the data builder's tests register a stand-in under its id).
    if (IsClassRegistered(PlayerSettings::kClassID))
    {
        if (auto* playerSettings = AddManager<PlayerSettings>(writer, nextLocalID, madeObjects))
        {
            playerSettings->m_CompanyName = "Orvel";
            playerSettings->m_ProductName = "Orvel Dance";
            playerSettings->m_IPhoneBundleIdentifier = "org.orvel.dance";
            playerSettings->m_GpuSkinning = true;
            // Automatic: the shell makes an OpenGL ES 3.0 context, falling back to 2.0.
            playerSettings->m_TargetGlesGraphics = -1;
        }
    }
    // The input manager (slot 1) with the default axes, where its class exists.
    if (IsClassRegistered(InputManager::kClassID) &&
        AddManager<Object>(writer, nextLocalID, madeObjects, InputManager::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the input manager could not be made");
        return;
    }

    // The tag manager (context slot 2) stores the process-wide tag and layer tables: the built-in
    // ones, then the app's own tags and layers.
    RegisterDefaultTagsAndLayers();
    const char* const tags[] = {"Dancer", "Stage", "Camera Target"};
    for (uint32_t i = 0; i < sizeof(tags) / sizeof(tags[0]); ++i)
        RegisterTag(TagManager::kFirstUserTag + i, tags[i]);
    RegisterLayer(8, "Dancers");
    RegisterLayer(9, "Stage");
    RegisterLayer(10, "Props");
    RegisterLayer(kReflectingFloorLayer, "Reflecting Floor");
    RegisterLayer(kHallFloorLayer, "Mirror Hall Floor");
    RegisterLayer(kFineDetailLayer, "Fine Detail");
    if (AddManager<Object>(writer, nextLocalID, madeObjects, TagManager::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the tag manager could not be made");
        return;
    }

    // The script mapper (slot 4): the built-in shaders by name, so the default material finds
    // "Diffuse".
    if (resources != nullptr && AddScriptMapper(writer, nextLocalID, *resources, madeObjects))
        ++nextLocalID;

    // The script manager (slot 5): the managed modules the player loads; the script assets it
    // lists follow the managers in the file. Only where its class exists (the data builder's tests
    // register a subset).
    MonoManager* monoManager = nullptr;
    if (IsClassRegistered(MonoManager::kClassID))
    {
        monoManager = AddManager<MonoManager>(writer, nextLocalID, madeObjects);
        if (monoManager == nullptr)
        {
            ORVEL_ERROR("Data build: the script manager could not be made");
            return;
        }
        monoManager->SetAssemblyNames(GetMainDataAssemblyNames());
    }

    // The graphics settings (slot 6): the built-in shaders are always included, so they load with
    // the global managers (the script mapper placed them in the file's externals).
    if (IsClassRegistered(GraphicsSettings::kClassID))
    {
        auto* graphicsSettings = AddManager<GraphicsSettings>(writer, nextLocalID, madeObjects);
        if (graphicsSettings == nullptr)
        {
            ORVEL_ERROR("Data build: the graphics settings could not be made");
            return;
        }
        std::vector<PPtr<Shader>> shaders;
        if (resources != nullptr)
            for (const DefaultResources::ShaderEntry& entry : resources->shaders)
                shaders.emplace_back(entry.shader);
        graphicsSettings->SetAlwaysIncludedShaders(std::move(shaders));
    }

    // The time manager (slot 7: the default fixed step, maximum step and time scale) and the
    // delayed call manager (slot 8), both with their defaults.
    for (const int classID : {TimeManager::kClassID, DelayedCallManager::kClassID})
    {
        if (!IsClassRegistered(classID))
            continue; // a program that does not register the class (the data builder's tests)
        if (AddManager<Object>(writer, nextLocalID, madeObjects, classID) == nullptr)
        {
            ORVEL_ERROR("Data build: the manager of class %d could not be made", classID);
            return;
        }
    }

    // The build settings (slot 10): the levels of the build, and the serialization hash of every
    // class that a bundle may carry, which a bundle's own hashes must match to be opened.
    auto* buildSettings = AddManager<BuildSettings>(writer, nextLocalID, madeObjects);
    if (buildSettings == nullptr)
    {
        ORVEL_ERROR("Data build: the build settings could not be made");
        return;
    }
    // Level 0 is "mainData" itself, level 1 the file "level0", level 2 "level1", level 3 "level2".
    // "Stage" and "Hall" are the scenes of the catalogue's two stages ("Scene Name").
    buildSettings->SetLevels({"Lobby", "Stage", "Props", "Hall"});
    buildSettings->SetClassHashes(ComputeBuildClassHashes());

    // The quality settings (slot 11): the six default levels, "Good" current.
    if (IsClassRegistered(QualitySettings::kClassID))
        AddManager<QualitySettings>(writer, nextLocalID, madeObjects);

    // The resource manager (slot 12): the demo meshes are entered once they are made (BuildMainData).
    if (AddManager<Object>(writer, nextLocalID, madeObjects, ResourceManager::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the resource manager could not be made");
        return;
    }

    // The master-server interface (slot 14) with its default host and port, where its class exists.
    if (IsClassRegistered(kMasterServerInterfaceClassID) &&
        AddManager<Object>(writer, nextLocalID, madeObjects, kMasterServerInterfaceClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the master-server interface could not be made");
        return;
    }

    // The navigation layers (slot 15): the built-in and user layers with their default names and
    // costs, where the navigation module's class exists.
    if (IsClassRegistered(kNavMeshLayersClassID) &&
        AddManager<Object>(writer, nextLocalID, madeObjects, kNavMeshLayersClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the navigation layers could not be made");
        return;
    }

    // The script assets of the game's module, listed by the script manager.
    if (monoManager != nullptr && IsClassRegistered(kMonoScriptClassID))
    {
        for (int instanceID : AddGameScriptAssets(writer, nextLocalID, madeObjects))
            monoManager->GetScripts().insert(PPtr<MonoScript>(instanceID));
    }
}

namespace
{
// The stage's baked navigation mesh as level 0's NavMesh asset "Stage NavMesh", named by the
// scene's NavMeshSettings (slot 21): loading the settings builds the run-time mesh and hands it to
// the navigation manager, on which the stage's extras walk. Both are kept in madeObjects.
void AddStageNavMesh(SerializedFileWriter& writer, std::vector<Object*>& madeObjects)
{
    std::vector<uint8_t> tileSet;
    if (!BakeStageNavTileSet(tileSet))
        return;
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    Object* made = Object::Produce(kNavMeshClassID, 0, kMemBaseObject, kCreationModeMainThread);
    auto* mesh = dynamic_cast<NavMesh*>(made);
    if (mesh == nullptr)
    {
        if (made != nullptr)
            Object::DestroySingleObject(made);
        ORVEL_ERROR("Data build: the stage's NavMesh asset could not be made");
        return;
    }
    mesh->SetName("Stage NavMesh");
    mesh->SetMeshData(tileSet.data(), tileSet.size());
    madeObjects.push_back(mesh);
    writer.AddObject(mesh, nextLocalID++);
    auto* settings = AddManager<NavMeshSettings>(writer, nextLocalID, madeObjects);
    if (settings == nullptr)
    {
        ORVEL_ERROR("Data build: the scene's navigation settings could not be made");
        return;
    }
    settings->SetNavMesh(mesh);
}
} // namespace

namespace
{
// The level's streaming dance manager and its wait object, over stand-ins of "mainData"'s script
// assets (found by class name in mainDataScripts; scriptPlaces, the caller's to destroy); false
// (reported) when they could not be made.
bool AddLevelStreamingDanceManager(SerializedFileWriter& writer, int32_t& nextLocalID, const std::map<std::string, int32_t>& mainDataScripts,
                                   std::vector<GameObject*>& roots, std::vector<Object*>& scriptPlaces)
{
    const int mainData = writer.AddExternal("mainData");
    StreamingManagerScripts scripts;
    const std::pair<const char*, MonoScript**> wanted[] = {{"LoadAssetFromAssetBundle", &scripts.loader},
                                                           {"StreamingDanceManager", &scripts.manager},
                                                           {"IntroductionSequence", &scripts.introduction},
                                                           {"TouchLookController", &scripts.touchLook}};
    for (const auto& [className, place] : wanted)
    {
        const auto found = mainDataScripts.find(className);
        auto* made = static_cast<MonoScript*>(Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        if (made == nullptr)
            break;
        scriptPlaces.push_back(made);
        if (mainData != 0 && found != mainDataScripts.end() && writer.AddExternalObject(made->GetInstanceID(), mainData, found->second))
            *place = made;
    }
    // The wait object: a warm point light over the stage, kept inactive; the manager shows a copy.
    LevelLight glow;
    glow.name = "Dancer Loading";
    glow.color = ColorRGBAf(1.0f, 0.75f, 0.3f, 1.0f);
    glow.intensity = 2.0f;
    glow.range = 6.0f;
    glow.position = Vector3f(0.0f, 2.5f, 0.0f);
    GameObject* wait = scripts.loader != nullptr && scripts.manager != nullptr ? AddLightObject(writer, nextLocalID, glow) : nullptr;
    if (wait == nullptr)
    {
        ORVEL_ERROR("Data build: the level's streaming dance manager could not be made");
        return false;
    }
    wait->Deactivate();
    roots.push_back(wait);
    GameObject* manager = AddStreamingDanceManagerObject(writer, nextLocalID, scripts, *wait);
    if (manager == nullptr)
        return false;
    roots.push_back(manager);
    return true;
}
} // namespace

bool BuildMainData(std::string_view path, const DefaultResources* resources, int32_t* outEntranceScriptLocalID,
                   std::map<std::string, int32_t>* outScriptLocalIDs)
{
    SerializedFileWriter writer;
    std::vector<Object*> managers;
    AddGlobalManagers(writer, managers, resources);
    // Level 0's scene-wide look (mainData is level 0): the render settings' defaults under the
    // lobby's sky.
    if (writer.GetObjectCount() != 0)
    {
        int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
        if (Object* renderSettings = AddRenderSettings(writer, nextLocalID, LevelRenderSettings()))
        {
            managers.push_back(renderSettings);
            // The objects are written when the file is: the reference set now is stored.
            if (Material* sky = resources != nullptr ? AddLobbySkyMaterial(writer, resources) : nullptr)
            {
                managers.push_back(sky);
                static_cast<RenderSettings*>(renderSettings)->SetSkyboxMaterial(PPtr<Material>(sky));
            }
        }
    }
    if (writer.GetObjectCount() != 0 && IsClassRegistered(kNavMeshClassID) && IsClassRegistered(kNavMeshSettingsClassID))
        AddStageNavMesh(writer, managers);
    GameObject* messageLogger = writer.GetObjectCount() != 0 ? AddMessageLoggerObject(writer, managers, resources) : nullptr;
    // The show's settings script with its field values, referring to the MessageLogger object.
    GameObject* danceSettings = messageLogger != nullptr ? AddDanceSettingsObject(writer, managers, messageLogger) : nullptr;
    GameObject* photoBooth = messageLogger != nullptr ? AddPhotoBoothObject(writer, managers) : nullptr;
    GameObject* start = messageLogger != nullptr ? AddStartObject(writer, managers) : nullptr;
    // The stage's dance manager, which sets up the saved dancer from its content packages.
    GameObject* danceManager = messageLogger != nullptr ? AddDanceManagerObject(writer, managers, messageLogger) : nullptr;
    if (photoBooth != nullptr)
        AddStageDressing(writer, *photoBooth, managers);
    if (photoBooth != nullptr)
        AddDancerBundleLoader(writer, *photoBooth, managers);
    // The lobby's renderers for the PhotoBooth to cull; they need no script.
    std::vector<Object*> stageMaterials;
    std::vector<Mesh*> demoMeshes;
    if (writer.GetObjectCount() != 0 && IsClassRegistered(Mesh::kClassID))
        demoMeshes = MakeDemoMeshes();
    const std::vector<GameObject*> renderers =
        writer.GetObjectCount() != 0 ? AddLobbyRenderers(writer, resources, stageMaterials, demoMeshes) : std::vector<GameObject*>();
    AddStagePhysics(writer, renderers);
    AddStageBannerAndWalker(writer, renderers);
    AddStageCurtain(writer, renderers);
    // The skinned dancer stand-in beside the capsule, its bones turned by its script.
    std::vector<Object*> skinnedDancer;
    if (messageLogger != nullptr && resources != nullptr)
        AddSkinnedDancer(writer, resources->diffuseShader, managers, skinnedDancer);
    // The skinned dancer's skirt: a skinned cloth on the dancer's hips.
    if (!skinnedDancer.empty())
        AddDancerSkirt(writer, resources->diffuseShader, skinnedDancer);
    // The demo avatars (a generic and a humanoid dancer), stored as assets of the file.
    std::vector<Avatar*> demoAvatars;
    if (writer.GetObjectCount() != 0 && IsClassRegistered(Avatar::kClassID))
    {
        demoAvatars = MakeDemoAvatars();
        int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
        for (Avatar* avatar : demoAvatars)
            if (!writer.AddObject(avatar, nextLocalID++))
                ORVEL_ERROR("Data build: the avatar \"%s\" could not be added to \"mainData\"", avatar->GetName());
    }
    // The demo meshes are resources too: the resource manager lists each under
    // "demo meshes/<its name>" (lower case), and the avatars under "demo avatars/<its name>".
    for (Object* manager : managers)
        if (auto* resourceManager = dynamic_cast<ResourceManager*>(manager))
        {
            for (Mesh* mesh : demoMeshes)
                resourceManager->AddResource(std::string(kDemoMeshResourceFolder) + "/" + mesh->GetName(), PPtr<Object>(mesh));
            for (Avatar* avatar : demoAvatars)
                resourceManager->AddResource(std::string(kDemoAvatarResourceFolder) + "/" + avatar->GetName(), PPtr<Object>(avatar));
        }
    // The demo dances, listed under "demo dances/<name>" (lower case).
    std::vector<AnimationClip*> demoDances;
    if (writer.GetObjectCount() != 0 && IsClassRegistered(AnimationClip::kClassID))
        demoDances = MakeDemoDances();
    for (AnimationClip* clip : demoDances)
    {
        if (!writer.AddObject(clip, static_cast<int32_t>(writer.GetObjectCount()) + 1))
        {
            ORVEL_ERROR("Data build: the demo dance \"%s\" could not be added to \"mainData\"", clip->GetName());
            continue;
        }
        for (Object* manager : managers)
            if (auto* resourceManager = dynamic_cast<ResourceManager*>(manager))
                resourceManager->AddResource(std::string(kDemoDanceResourceFolder) + "/" + clip->GetName(), PPtr<Object>(clip));
    }
    // The demo controller over the dances, listed under "demo controllers/<name>".
    AnimatorController* demoController = nullptr;
    if (!demoDances.empty() && IsClassRegistered(AnimatorController::kClassID))
        demoController = MakeDemoController(demoDances);
    if (demoController != nullptr)
    {
        if (writer.AddObject(demoController, static_cast<int32_t>(writer.GetObjectCount()) + 1))
        {
            for (Object* manager : managers)
                if (auto* resourceManager = dynamic_cast<ResourceManager*>(manager))
                    resourceManager->AddResource(std::string(kDemoControllerResourceFolder) + "/" + demoController->GetName(),
                                                 PPtr<Object>(demoController));
        }
        else
            ORVEL_ERROR("Data build: the demo controller \"%s\" could not be added to \"mainData\"", demoController->GetName());
    }
    // The skinned dancer dances the demo controller over its generic avatar.
    if (demoController != nullptr && !demoAvatars.empty())
        for (Object* object : skinnedDancer)
            if (auto* dancer = dynamic_cast<GameObject*>(object))
                AddDancerAnimator(writer, *dancer, demoAvatars.front(), demoController);
    // The humanoid dancer beside it: its two dances, their controller and its skinned body over
    // the humanoid avatar.
    std::vector<AnimationClip*> humanoidDances;
    AnimatorController* humanoidController = nullptr;
    std::vector<Object*> humanoidDancer;
    if (demoAvatars.size() == 2 && resources != nullptr && IsClassRegistered(AnimatorController::kClassID))
    {
        humanoidDances = MakeHumanoidDances();
        humanoidController = humanoidDances.empty() ? nullptr : MakeHumanoidController(humanoidDances);
    }
    if (humanoidController != nullptr)
    {
        bool listed = true;
        for (AnimationClip* clip : humanoidDances)
            listed &= writer.AddObject(clip, static_cast<int32_t>(writer.GetObjectCount()) + 1);
        listed &= writer.AddObject(humanoidController, static_cast<int32_t>(writer.GetObjectCount()) + 1);
        for (Object* manager : managers)
            if (auto* resourceManager = dynamic_cast<ResourceManager*>(manager); resourceManager != nullptr && listed)
            {
                for (AnimationClip* clip : humanoidDances)
                    resourceManager->AddResource(std::string(kDemoDanceResourceFolder) + "/" + clip->GetName(), PPtr<Object>(clip));
                resourceManager->AddResource(std::string(kDemoControllerResourceFolder) + "/" + humanoidController->GetName(),
                                             PPtr<Object>(humanoidController));
            }
        if (!listed)
            ORVEL_ERROR("Data build: the humanoid dances or their controller could not be added to \"mainData\"");
        else
            AddHumanoidDancer(writer, resources->diffuseShader, managers, demoAvatars[1], humanoidController, humanoidDancer);
    }
    // The dancers' faces, hair, ears, ribbon, ornament and hat.
    AddDancerDetail(writer, managers, skinnedDancer);
    AddDancerDetail(writer, managers, humanoidDancer);
    if (messageLogger != nullptr)
        AddSceneSettingsAsset(writer, managers);
    // The lobby's lights and the monitor camera.
    std::vector<GameObject*> lights;
    if (writer.GetObjectCount() != 0 && IsClassRegistered(Light::kClassID))
    {
        int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
        for (const LevelLight& light : LobbyLights())
            if (GameObject* gameObject = AddLightObject(writer, nextLocalID, light))
                lights.push_back(gameObject);
    }
    GameObject* monitor = messageLogger != nullptr ? AddStageMonitorCamera(writer) : nullptr;
    GameObject* deferred = messageLogger != nullptr ? AddStageDeferredCamera(writer) : nullptr;
    if (deferred != nullptr)
        AddStageInsetCircler(writer, *deferred, managers);
    // The textures of the stage's effects: the globe's blob shadow, the blue lamp's lens flare and
    // the logo on the screen.
    std::vector<Object*> effectObjects;
    std::vector<GameObject*> effects;
    if (messageLogger != nullptr && IsClassRegistered(Texture2D::kClassID))
    {
        int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
        const DemoTextures textures = AddDemoTextures(writer, nextLocalID, effectObjects);
        if (GameObject* blobShadow = AddLobbyBlobShadow(writer, resources, textures, effectObjects))
            effects.push_back(blobShadow);
        if (GameObject* lampFlare = AddLobbyLampFlare(writer, textures, effectObjects))
            effects.push_back(lampFlare);
        if (GameObject* logo = AddLobbyLogo(writer, textures, FindGameScriptAsset(managers, "LogoClicks")))
            effects.push_back(logo);
        if (GameObject* backdrop = AddStagePictures(writer, resources, renderers, effectObjects))
            effects.push_back(backdrop);
        if (GameObject* screen = AddStageScreen(writer, resources, effectObjects))
            effects.push_back(screen);
        if (GameObject* banner = AddLobbyBanner(writer, resources, effectObjects))
            effects.push_back(banner);
        if (GameObject* stageSprite = AddStageSprite(writer, resources, textures, effectObjects))
        {
            effects.push_back(stageSprite);
            // The sprite decorations, cut from their atlas, share the stage sprite's material reference.
            const SpriteDecorations decorations =
                AddSpriteDecorations(writer, *resources->spriteMaterial, kLobbyPropsLayer, effectObjects);
            effects.insert(effects.end(), decorations.gameObjects.begin(), decorations.gameObjects.end());
        }
        // The particle effects: the spark fountains of the stage's particle set and the dancer's burst.
        if (resources != nullptr && resources->spriteShader != nullptr &&
            ReferToBuiltinObject(writer, *resources->spriteShader, kSpriteShaderLocalID))
        {
            const std::vector<GameObject*> particles = AddStageParticles(writer, *resources->spriteShader, kLobbyPropsLayer, effectObjects);
            effects.insert(effects.end(), particles.begin(), particles.end());
            // The beat sparkles are fired by their BeatSparkles script, over the music's analyser.
            MonoScript* sparkleScript = messageLogger != nullptr ? FindGameScriptAsset(managers, "BeatSparkles") : nullptr;
            for (GameObject* gameObject : particles)
            {
                if (std::string_view(gameObject->GetName()) != kBeatSparklesName)
                    continue;
                int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
                if (sparkleScript == nullptr || !AddScriptBehaviour(*gameObject, *sparkleScript) ||
                    !writer.AddObject(gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1), nextLocalID))
                    ORVEL_ERROR("Data build: the beat sparkles' BeatSparkles behaviour could not be added; they stay dark");
            }
        }
    }
    // The floor's FloorPattern script changes its procedural pattern early in the show.
    if (MonoScript* pattern = messageLogger != nullptr ? FindGameScriptAsset(managers, "FloorPattern") : nullptr)
    {
        for (GameObject* gameObject : renderers)
        {
            if (std::string_view(gameObject->GetName()) != "Floor" || !AddScriptBehaviour(*gameObject, *pattern))
                continue;
            int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
            if (!writer.AddObject(gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1), nextLocalID))
                ORVEL_ERROR("Data build: the floor's FloorPattern behaviour could not be added to \"mainData\"");
        }
    }
    // The legacy stage animations: the red lamp pulses and the floor's colour drifts, each played
    // by an Animation component on its object; the clips are listed under "stage animations/".
    StageAnimationClips stageClips;
    if (messageLogger != nullptr && IsClassRegistered(AnimationClip::kClassID) && IsClassRegistered(Animation::kClassID))
        stageClips = MakeStageAnimationClips();
    for (AnimationClip* clip : {stageClips.lampPulse, stageClips.floorGlow, stageClips.lampFlicker})
    {
        if (clip == nullptr)
            continue;
        if (!writer.AddObject(clip, static_cast<int32_t>(writer.GetObjectCount()) + 1))
        {
            ORVEL_ERROR("Data build: the stage animation \"%s\" could not be added to \"mainData\"", clip->GetName());
            continue;
        }
        for (Object* manager : managers)
            if (auto* resourceManager = dynamic_cast<ResourceManager*>(manager))
                resourceManager->AddResource(std::string(kStageAnimationResourceFolder) + "/" + clip->GetName(), PPtr<Object>(clip));
        // The flicker joins the red lamp's Animation with the pulse (a script may cross-fade
        // between them).
        if (clip == stageClips.lampFlicker)
            continue;
        const std::vector<GameObject*>& targets = clip == stageClips.lampPulse ? lights : renderers;
        const char* target = clip == stageClips.lampPulse ? "Red Lamp" : "Floor";
        std::vector<AnimationClip*> furtherClips;
        if (clip == stageClips.lampPulse)
            furtherClips.push_back(stageClips.lampFlicker);
        for (GameObject* gameObject : targets)
            if (std::string_view(gameObject->GetName()) == target)
                AddStageAnimation(writer, *gameObject, *clip, furtherClips);
    }
    // The monitor of the stages' music-driven effects keeps the run's account of them.
    std::vector<GameObject*> lobbyEffects;
    if (messageLogger != nullptr && !AddEffectsMonitor(writer, managers, lobbyEffects))
        ORVEL_ERROR("Data build: the stage effects' monitor could not be added to \"mainData\"");
    std::vector<Object*> monitorObjects;
    std::vector<GameObject*> monitorGameObjects;
    if (messageLogger != nullptr)
        AddStageMonitor(writer, resources, monitorObjects, monitorGameObjects);
    // The ShowNotes script on the PhotoBooth reads the show's notes through a web request.
    if (MonoScript* showNotes = photoBooth != nullptr ? FindGameScriptAsset(managers, "ShowNotes") : nullptr)
    {
        if (!AddScriptBehaviour(*photoBooth, *showNotes) ||
            !writer.AddObject(photoBooth->GetComponentAtIndex(photoBooth->GetComponentCount() - 1),
                              static_cast<int32_t>(writer.GetObjectCount()) + 1))
            ORVEL_ERROR("Data build: the PhotoBooth's ShowNotes behaviour could not be added to \"mainData\"");
    }
    const bool written = writer.GetObjectCount() != 0 && writer.WriteToFile(path);
    if (writer.GetObjectCount() == 0)
        ORVEL_ERROR("Data build: no global manager could be made; \"mainData\" not written");
    if (outEntranceScriptLocalID != nullptr)
    {
        *outEntranceScriptLocalID = 0;
        int fileID = 0;
        int localID = 0;
        MonoScript* entrance = FindGameScriptAsset(managers, "StageEntrance");
        if (entrance != nullptr && writer.ResolveReference(entrance->GetInstanceID(), fileID, localID) && fileID == 0)
            *outEntranceScriptLocalID = localID;
    }
    if (outScriptLocalIDs != nullptr)
    {
        outScriptLocalIDs->clear();
        for (Object* object : managers)
        {
            int fileID = 0;
            int localID = 0;
            if (object->GetClassID() == MonoScript::kClassID &&
                writer.ResolveReference(object->GetInstanceID(), fileID, localID) && fileID == 0)
                (*outScriptLocalIDs)[static_cast<MonoScript*>(object)->GetScriptClassNameRef()] = localID;
        }
    }
    for (GameObject* gameObject : monitorGameObjects)
        DestroyObjectChecked(gameObject);
    for (Object* object : monitorObjects)
        Object::DestroySingleObject(object);
    for (GameObject* renderer : renderers)
        DestroyObjectChecked(renderer);
    // Each dancer's game object (with its bones) before the mesh and the material it uses.
    for (const std::vector<Object*>* dancer : {&skinnedDancer, &humanoidDancer})
    {
        std::vector<Object*> dancerAssets;
        for (Object* object : *dancer)
            if (auto* gameObject = dynamic_cast<GameObject*>(object))
                DestroyObjectChecked(gameObject);
            else
                dancerAssets.push_back(object);
        for (Object* object : dancerAssets)
            Object::DestroySingleObject(object);
    }
    if (humanoidController != nullptr)
        Object::DestroySingleObject(humanoidController);
    for (AnimationClip* clip : humanoidDances)
        Object::DestroySingleObject(clip);
    DestroyDemoMeshes(demoMeshes);
    DestroyDemoAvatars(demoAvatars);
    DestroyDemoController(demoController);
    DestroyDemoDances(demoDances);
    for (GameObject* light : lights)
        DestroyObjectChecked(light);
    for (GameObject* gameObject : lobbyEffects)
        DestroyObjectChecked(gameObject);
    DestroyStageAnimationClips(stageClips);
    if (monitor != nullptr)
        DestroyObjectChecked(monitor);
    if (deferred != nullptr)
        DestroyObjectChecked(deferred);
    for (Object* material : stageMaterials)
        Object::DestroySingleObject(material);
    for (GameObject* effect : effects)
        DestroyObjectChecked(effect);
    for (Object* object : effectObjects)
        Object::DestroySingleObject(object);
    if (photoBooth != nullptr)
        DestroyObjectChecked(photoBooth);
    if (start != nullptr)
        DestroyObjectChecked(start);
    if (danceSettings != nullptr)
        DestroyObjectChecked(danceSettings);
    if (messageLogger != nullptr)
        DestroyObjectChecked(messageLogger);
    if (danceManager != nullptr)
        DestroyObjectChecked(danceManager);
    for (Object* manager : managers)
        Object::DestroySingleObject(manager);
    return written;
}

Object* AddRenderSettings(SerializedFileWriter& writer, int32_t& nextLocalID, const LevelRenderSettings& settings)
{
    Object* made = Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    auto* renderSettings = dynamic_cast<RenderSettings*>(made);
    if (renderSettings == nullptr)
    {
        if (made != nullptr)
            Object::DestroySingleObject(made);
        return nullptr;
    }
    renderSettings->Reset();
    renderSettings->SetAmbientLight(settings.ambientLight);
    renderSettings->SetUseFog(settings.fog);
    renderSettings->SetFogMode(settings.fogMode);
    renderSettings->SetFogColor(settings.fogColor);
    renderSettings->SetFogDensity(settings.fogDensity);
    renderSettings->SetLinearFogStart(settings.linearFogStart);
    renderSettings->SetLinearFogEnd(settings.linearFogEnd);
    renderSettings->SetHaloStrength(settings.haloStrength);
    renderSettings->SetFlareStrength(settings.flareStrength);
    renderSettings->CheckConsistency();
    if (!writer.AddObject(renderSettings, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the render settings could not be added");
        Object::DestroySingleObject(renderSettings);
        return nullptr;
    }
    return renderSettings;
}

GameObject* AddLightObject(SerializedFileWriter& writer, int32_t& nextLocalID, const LevelLight& description)
{
    if (description.type < kLightSpot || description.type > kLightArea)
    {
        ORVEL_ERROR("Data build: the light \"%s\" has type %d, not one of 0..3; not written", description.name.c_str(),
                    description.type);
        return nullptr;
    }
    if (!IsClassRegistered(Light::kClassID))
    {
        ORVEL_ERROR("Data build: the light class is not registered; the light \"%s\" is not written", description.name.c_str());
        return nullptr;
    }
    GameObject* gameObject = CreateGameObjectWithComponentIDs(description.name.c_str(), {Light::kClassID});
    Light* light = gameObject != nullptr && gameObject->GetComponentCount() == 2
                       ? dynamic_cast<Light*>(gameObject->GetComponentAtIndex(1))
                       : nullptr;
    if (light == nullptr)
    {
        ORVEL_ERROR("Data build: the light \"%s\" could not be made", description.name.c_str());
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        return nullptr;
    }
    Transform* transform = gameObject->GetTransformPtr();
    transform->SetLocalPosition(description.position);
    transform->SetLocalEulerAngles(description.eulerDegrees);
    light->SetType(static_cast<LightType>(description.type));
    light->SetColor(description.color);
    light->SetIntensity(description.intensity);
    light->SetRange(description.range);
    light->SetSpotAngle(description.spotAngle);
    light->SetRenderMode(static_cast<LightRenderMode>(description.renderMode));
    light->SetCullingMask(description.cullingMask);
    light->SetDrawHalo(description.drawHalo);
    light->SetShadows(description.shadows);
    light->GetWritableShadowSettings().m_Strength = description.shadowStrength;
    if (!AddGameObjectWithComponents(writer, *gameObject, nextLocalID))
        ORVEL_ERROR("Data build: the light \"%s\" could not be added", description.name.c_str());
    return gameObject;
}

bool BuildLevelFile(std::string_view path, const LevelDescription& description)
{
    if (description.roots < 0 || description.dancersPerRoot < 0 || description.bonesPerDancer < 0)
    {
        ORVEL_ERROR("Data build: a level of %d roots, %d dancers per root and %d bones per dancer cannot be built",
                    description.roots, description.dancersPerRoot, description.bonesPerDancer);
        return false;
    }

    std::vector<GameObject*> roots;
    SerializedFileWriter writer;
    int32_t nextLocalID = 1;
    bool built = true;
    Object* renderSettings =
        description.renderSettings != nullptr ? AddRenderSettings(writer, nextLocalID, *description.renderSettings) : nullptr;
    for (int r = 0; r < description.roots; ++r)
    {
        GameObject* stage = CreateChildGameObject(FormatString("%s%d", description.rootName, r).c_str(), nullptr);
        if (stage == nullptr)
        {
            built = false;
            break;
        }
        roots.push_back(stage);
        built &= AddGameObjectWithComponents(writer, *stage, nextLocalID);
        for (int d = 0; d < description.dancersPerRoot; ++d)
        {
            GameObject* parent = CreateChildGameObject(FormatString("Dancer%d", d).c_str(), stage);
            if (parent == nullptr)
            {
                built = false;
                continue;
            }
            built &= AddGameObjectWithComponents(writer, *parent, nextLocalID);
            for (int b = 0; b < description.bonesPerDancer; ++b)
            {
                GameObject* bone = CreateChildGameObject(FormatString("Bone%d", b).c_str(), parent);
                if (bone == nullptr)
                {
                    built = false;
                    break;
                }
                bone->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.25f * float(b + 1), 0.0f));
                built &= AddGameObjectWithComponents(writer, *bone, nextLocalID);
                parent = bone;
            }
        }
    }

    for (const LevelLight& light : description.lights)
    {
        if (!built)
            break;
        GameObject* gameObject = AddLightObject(writer, nextLocalID, light);
        built &= gameObject != nullptr;
        if (gameObject != nullptr)
            roots.push_back(gameObject);
    }

    // The level's script object: a behaviour of a script asset that "mainData" holds, referenced
    // across the files through a stand-in declared at the script's place there.
    Object* scriptPlace = nullptr;
    if (built && description.entranceScriptLocalID > 0 && Object::ClassIDToString(MonoBehaviour::kClassID)[0] != '\0')
    {
        scriptPlace = Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        GameObject* entrance = scriptPlace != nullptr ? CreateGameObjectWithComponentIDs("StageEntrance", {}) : nullptr;
        const int mainData = writer.AddExternal("mainData");
        if (entrance == nullptr || mainData == 0 ||
            !writer.AddExternalObject(scriptPlace->GetInstanceID(), mainData, description.entranceScriptLocalID) ||
            !AddScriptBehaviour(*entrance, *static_cast<MonoScript*>(scriptPlace)))
        {
            ORVEL_ERROR("Data build: the level's StageEntrance object could not be made");
            built = false;
        }
        if (entrance != nullptr)
        {
            roots.push_back(entrance);
            built &= AddGameObjectWithComponents(writer, *entrance, nextLocalID);
        }
    }

    // The level's own streaming dance manager (the second stage's).
    std::vector<Object*> streamingScriptPlaces;
    if (built && description.streamingDanceManager && description.mainDataScripts != nullptr &&
        description.mainDataScripts->count("StreamingDanceManager") != 0 && Object::ClassIDToString(MonoBehaviour::kClassID)[0] != '\0' &&
        IsClassRegistered(Light::kClassID))
        built &= AddLevelStreamingDanceManager(writer, nextLocalID, *description.mainDataScripts, roots, streamingScriptPlaces);
    // The mirror hall's own content: follow cameras, attractor props, the title ring, the backdrop.
    std::vector<Object*> hallAssets;
    if (built && description.mirrorHallResources != nullptr && description.mainDataScripts != nullptr)
        built &= AddMirrorHallContent(writer, nextLocalID, *description.mirrorHallResources, *description.mainDataScripts,
                                      roots, hallAssets);

    // The stage's music-driven effects.
    std::vector<Object*> effectAssets;
    if (built && description.stageEffectsResources != nullptr && description.mainDataScripts != nullptr)
        built &= AddStageEffectsContent(writer, nextLocalID, *description.stageEffectsResources, *description.mainDataScripts,
                                        description.wholeStageEffects, roots, effectAssets);
    // The dance scene's bootstrap and its camera rig with the rails it chains.
    if (built && description.cameraWork && description.mainDataScripts != nullptr &&
        Object::ClassIDToString(MonoBehaviour::kClassID)[0] != '\0')
        built &= AddStageCameraWork(writer, nextLocalID, *description.mainDataScripts, roots, hallAssets,
                                    description.hallCameraRails ? StageCameraRails::kHall : StageCameraRails::kLobby);
    // The marker that shows a tap, and a prop that a tap touches.
    if (built && description.cameraWork && description.touchWorkResources != nullptr && description.mainDataScripts != nullptr)
        built &= AddStageTouchWork(writer, nextLocalID, *description.touchWorkResources, *description.mainDataScripts, roots, hallAssets);

    // The demo meshes as assets of the level.
    std::vector<Mesh*> demoMeshes;
    if (built && description.demoMeshes)
    {
        demoMeshes = MakeDemoMeshes();
        built &= !demoMeshes.empty();
        for (Mesh* mesh : demoMeshes)
            built &= writer.AddObject(mesh, nextLocalID++);
    }

    const bool written = built && writer.WriteToFile(path);
    DestroyDemoMeshes(demoMeshes);
    for (GameObject* root : roots)
        DestroyObjectChecked(root);
    if (renderSettings != nullptr)
        Object::DestroySingleObject(renderSettings);
    if (scriptPlace != nullptr)
        Object::DestroySingleObject(scriptPlace);
    for (Object* place : streamingScriptPlaces)
        Object::DestroySingleObject(place);
    for (Object* object : hallAssets)
        Object::DestroySingleObject(object);
    for (Object* object : effectAssets)
        Object::DestroySingleObject(object);
    return written;
}

bool BuildDancerBundle(std::string_view path)
{
    // A dancer prefab: a root with a chain of bones, fetched from the bundle by its name.
    GameObject* dancer = CreateChildGameObject("Dancer", nullptr);
    if (dancer == nullptr)
        return false;
    GameObject* parent = dancer;
    for (int b = 0; b < 4 && parent != nullptr; ++b)
        parent = CreateChildGameObject(FormatString("Bone%d", b).c_str(), parent);
    AssetBundleWriter writer;
    writer.SetBundleName("dancers");
    // Beside the bundle the player opens from disk, the same bundle as an LZMA web file
    // ("dancers.web"), which the player's download self-check streams into the bundle cache.
    const bool written = writer.AddAsset("Dancer", dancer) && writer.SetMainAsset(dancer) &&
                         writer.WriteToFile(WebFileWriter::kRaw, path) &&
                         writer.WriteToFile(WebFileWriter::kCompressed, AppendExtension(StripExtension(path), "web"));
    DestroyObjectChecked(dancer);
    return written;
}

bool BuildPlayerData(const std::string& outputFolder)
{
    if (!DirectoryExists(outputFolder) && !CreateDirectoryRecursive(outputFolder))
    {
        ORVEL_ERROR("Data build: could not create the folder '%s'", outputFolder.c_str());
        return false;
    }
    // The built-in resources first: "mainData" refers to their shaders.
    DefaultResources defaultResources;
    bool built = MakeDefaultResources(defaultResources) &&
                 WriteDefaultResources(defaultResources, outputFolder + "/" + kDefaultResourcesPath);
    int32_t entranceScriptLocalID = 0;
    std::map<std::string, int32_t> mainDataScripts;
    built &= BuildMainData(outputFolder + "/mainData", &defaultResources, &entranceScriptLocalID, &mainDataScripts);
    // The dancers' models and dances in their content packages (the built-in packages' folder).
    if (!DirectoryExists(outputFolder + "/DefaultAssetBundles.bundle") && !CreateDirectoryRecursive(outputFolder + "/DefaultAssetBundles.bundle"))
        ORVEL_ERROR("Data build: could not create the folder of the built-in content packages");
    built &= BuildDancerPackages(outputFolder + "/DefaultAssetBundles.bundle", defaultResources.diffuseShader);
    // Level 1, the stage the StageDirector switches to; level 2 holds props.
    // Every level carries its render settings (the defaults until the show sets its own look).
    const LevelRenderSettings look;
    LevelDescription stage;
    stage.entranceScriptLocalID = entranceScriptLocalID;
    stage.renderSettings = &look;
    stage.mainDataScripts = &mainDataScripts;
    stage.stageEffectsResources = &defaultResources;
    stage.cameraWork = true;
    stage.touchWorkResources = &defaultResources;
    built &= BuildLevelFile(outputFolder + "/level0", stage);
    LevelDescription props;
    props.rootName = "Props";
    props.roots = 2;
    props.dancersPerRoot = 3;
    props.bonesPerDancer = 1;
    props.renderSettings = &look;
    props.demoMeshes = true;
    built &= BuildLevelFile(outputFolder + "/level1", props);
    // The second stage's scene, the mirror hall: its dancers' marks under a root of its own, the
    // stage's entrance and the hall's own content (MirrorHallBuild.h); the StageVisuals script
    // dresses it with a reflecting floor and a drifting camera when it comes in.
    LevelDescription hall = stage;
    hall.rootName = "MirrorHall";
    // Its dancers stream in: the hall's own dance manager loads their packages when it sets up.
    hall.streamingDanceManager = true;
    hall.mirrorHallResources = &defaultResources;
    hall.mainDataScripts = &mainDataScripts;
    hall.wholeStageEffects = false;
    // Its camera work runs on rails of its own, over its mirror floor.
    hall.hallCameraRails = true;
    built &= BuildLevelFile(outputFolder + "/level2", hall);
    DestroyDefaultResources(defaultResources);
    built &= BuildDancerBundle(outputFolder + "/dancers.bundle");
    built &= WriteDemoInputFile(outputFolder + "/" + kDemoInputFileName);
    built &= WriteStageNavMesh(outputFolder + "/" + kStageNavMeshFileName);
    built &= WriteShowNotes(outputFolder + "/" + kShowNotesFileName);
    built &= WriteDemoVideoFile(outputFolder + "/" + kDemoVideoFileName);
    built &= WriteDemoCameraFile(outputFolder + "/" + kDemoCameraFileName);
    built &= WriteGameServiceFile(outputFolder + "/" + kGameServiceFileName);
    built &= WriteMainScreenData(outputFolder);
    built &= WriteMainScreenPictures(outputFolder);
    built &= WriteSelectionContent(outputFolder, MainScreenCatalogue());
    built &= WriteCatalogueContent(outputFolder, MainScreenCatalogue());
    return built;
}
