/*
 * Builds script-driven game objects and animator assets in memory and stores them either in
 * content packages of their own or in a serialized file that the caller is still filling. A
 * behaviour here has no typed data: it gets a script reference and, where it has fields, a
 * callback that emits them one after another, so the order and types of the Transfer calls are the
 * stored layout. BuildDancerPackages destroys what it makes before it returns, while the two
 * manager builders hand their object back alive, because the file's objects are only stored when
 * the file is written. Failures are gathered in a flag, and most are reported where they happen.
 */
#include "Tools/DancerPackagesBuild.h"

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/EffectScriptFields.h"
#include "Runtime/Mono/Tests/GameScriptClasses.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Tools/AssetBundleWriter.h"
#include "Tools/DemoAvatarsBuild.h"
#include "Tools/DemoControllerBuild.h"
#include "Tools/DemoHumanoidBuild.h"
#include "Tools/ScriptAssetsBuild.h"
#include "Tools/ScriptBehaviourBuild.h"
#include "Tools/SerializedFileWriter.h"

namespace
{
constexpr const char* kDanceState = "Dance";
constexpr const char* kFallingState = "Falling";
constexpr const char* kConfirmationState = "Confirmation";
constexpr const char* kVariantParameter = "Variant";
constexpr const char* kBeatChannel = kDancerBeatChannel;
constexpr const char* kTrebleChannel = kDancerTrebleChannel;

// Aligns the stream after the value, so a run of bools is padded one by one instead of being
// packed together. Bool fields in this file go through here to keep what follows them in place.
template <class TransferFunction>
void TransferBool(TransferFunction& transfer, bool value, const char* name)
{
    transfer.Transfer(value, name);
    transfer.Align();
}

// Serves array fields whatever their element type, since with no elements none is ever written.
template <class TransferFunction>
void TransferEmptyArray(TransferFunction& transfer, const char* name)
{
    std::vector<PPtr<Object>> none;
    transfer.Transfer(none, name);
}

// The class ID is compared before the cast because the list may hold more than scripts:
// AddDanceManagerObject passes on everything made for the file. The first match wins, and a miss
// is reported here, so callers need not report it again.
MonoScript* FindScript(const std::vector<Object*>& scripts, const char* className)
{
    for (Object* object : scripts)
        if (object->GetClassID() == MonoScript::kClassID && static_cast<MonoScript*>(object)->GetScriptClassNameRef() == className)
            return static_cast<MonoScript*>(object);
    ORVEL_ERROR("Data build: the script asset of DanceFloor.%s is missing", className);
    return nullptr;
}

// The package loader's stored fields.
void TransferLoaderFields(BinaryWriteTransfer& transfer)
{
    std::string owner, content, subfolder, kind = "dancer and dance package";
    transfer.Transfer(owner, "ownerName");
    transfer.Transfer(content, "contentName");
    transfer.Transfer(subfolder, "subfolder");
    transfer.Transfer(kind, "packageKind");
    std::vector<std::string> notes;
    transfer.Transfer(notes, "notes");
}

// A dance manager's stored fields (the streaming manager stores no more), with its wait object.
void TransferDanceManagerFields(BinaryWriteTransfer& transfer, GameObject* waitObject)
{
    TransferEmptyArray(transfer, "dancerSlots");
    TransferEmptyArray(transfer, "accessoryPrefabs");
    // AddDanceManagerObject passes null, which is stored as an empty reference; the streaming
    // manager passes its wait object.
    PPtr<Object> wait(waitObject);
    transfer.Transfer(wait, "waitEffectPrefab");
    Vector2f spacing(1.0f, 1.0f);
    transfer.Transfer(spacing, "spacing");
}

// The touch and look-at controller's stored fields: no persistent object, the script's defaults.
void TransferTouchLookFields(BinaryWriteTransfer& transfer)
{
    PPtr<Object> persistent;
    transfer.Transfer(persistent, "persistentPrefab");
    Vector3f touch(0, 0, 0);
    transfer.Transfer(touch, "touchPoint");
    // The look weight's two curve handles (EaseHandle: angle in degrees, length).
    for (int handle = 0; handle < 2; ++handle) // easeStart, easeEnd
    {
        // Both handles start from the same values and use the same two field names, so the stream
        // reads angle, length, angle, length and only the position tells the start handle from the
        // end one.
        float angle = 0.0f, length = 0.5f;
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
    }
}

// A behaviour of the script on the object, with its stored fields from the writer (none when
// fields is empty).
bool AddBehaviour(GameObject& gameObject, const std::vector<Object*>& scripts, const char* className,
                  BuiltScriptBehaviour::FieldWriter fields = {})
{
    MonoScript* script = FindScript(scripts, className);
    BuiltScriptBehaviour* behaviour = script != nullptr ? BuiltScriptBehaviour::Create() : nullptr;
    // Either the script was not found or the behaviour could not be made. Nothing has been
    // attached yet, so the game object is unchanged.
    if (behaviour == nullptr)
        return false;
    behaviour->SetScriptReference(PPtr<MonoScript>(script));
    if (fields)
        behaviour->SetFieldWriter(std::move(fields));
    // The behaviour becomes the last component, which AddDanceManagerObject relies on when it
    // fetches the channel it has just added. From here on it is not destroyed by itself but goes
    // with its game object.
    gameObject.AddComponentInternal(behaviour);
    return true;
}

// The dancer's behaviours, in the order the event hub visits them.
bool AddDancerBehaviours(GameObject& model, const std::vector<Object*>& scripts)
{
    bool added = AddBehaviour(model, scripts, "DancerEventHub");
    // Unlike &&, the &= still runs its right-hand side after a failure, so the remaining
    // behaviours are tried and each missing script is reported in the same run.
    added &= AddBehaviour(model, scripts, "DancerState", [](BinaryWriteTransfer& transfer) {
        TransferBool(transfer, false, "wobbleMode");
        TransferBool(transfer, false, "notify");
        float stride = 1.0f, sway = 1.0f;
        transfer.Transfer(stride, "strideScale");
        transfer.Transfer(sway, "swayScale");
    });
    // It grows to the model's own size (the root's scale) out of a tenth of it.
    added &= AddBehaviour(model, scripts, "BounceAppearance", [](BinaryWriteTransfer& transfer) {
        Vector3f baseScale(0.75f, 0.75f, 0.75f);
        transfer.Transfer(baseScale, "baseScale");
        TransferBool(transfer, false, "hold");
        TransferEmptyArray(transfer, "bodies");
        float speed = 0.01f, amplitude = 0.5f, factor = 0.1f;
        transfer.Transfer(speed, "speed");
        transfer.Transfer(amplitude, "amplitude");
        transfer.Transfer(factor, "factor");
        TransferBool(transfer, false, "recursive");
    });
    added &= AddBehaviour(model, scripts, "DanceSyncEffect", [](BinaryWriteTransfer& transfer) {
        // The fields that channel effects share come first in the stream, ahead of the script's
        // own; DanceVariationEffect is laid out the same way.
        ChannelEffectFields base;
        base.Transfer(transfer);
        float amplitude = 1.0f, frequency = 5.0f, harmonicStep = 2.0f;
        int32_t terms = 3;
        transfer.Transfer(amplitude, "amplitude");
        transfer.Transfer(frequency, "frequency");
        transfer.Transfer(terms, "terms");
        transfer.Transfer(harmonicStep, "harmonicStep");
        PPtr<Object> animator, companion;
        transfer.Transfer(animator, "animator");
        transfer.Transfer(companion, "companion");
        int32_t beatDivisor = 0;
        float speedStep = 0.03f, minSpeed = 0.5f, savedSpeed = 0.0f;
        transfer.Transfer(beatDivisor, "beatDivisor");
        transfer.Transfer(speedStep, "speedStep");
        transfer.Transfer(minSpeed, "minSpeed");
        transfer.Transfer(savedSpeed, "savedSpeed");
        Vector3f home(0, 0, 0);
        // In x, y, z, w order: half of 180 degrees is 90, so y = sin 90 = 1 and w = cos 90 = 0.
        Quaternionf turn(0.0f, 1.0f, 0.0f, 0.0f); // half a turn about the vertical
        transfer.Transfer(home, "homePosition");
        transfer.Transfer(turn, "homeRotation");
        float fallSpeed = 0.0f, fallStep = -0.024f;
        transfer.Transfer(fallSpeed, "fallSpeed");
        transfer.Transfer(fallStep, "fallStep");
        TransferBool(transfer, false, "hidden");
    });
    return added;
}

// One dance's controller: the dance state plays the clip, the falling and confirmation states the
// other clip; an integer "Variant" for the variation switch.
AnimatorController* MakeDanceController(const char* name, AnimationClip* dance, AnimationClip* other)
{
    using namespace tarvok::builder;
    // Collects the text behind each name ID used below; MakeAnimatorController gets it together
    // with the description.
    AnimatorController::TOSMap tos;
    // Registers a text and returns its ID in one step, so a name cannot be used by ID without its
    // entry. A repeated text does no harm, as emplace keeps the first entry: "Dance" comes twice,
    // as a state and as its tag.
    const auto named = [&tos](const std::string& text) {
        const uint32_t id = NameID(text);
        tos.emplace(id, text);
        return id;
    };
    ControllerDesc desc;
    ParameterDesc variant;
    variant.name = kVariantParameter;
    variant.type = tarvok::kIntType;
    // The same value that DanceVariationEffect stores as its initial and current variant in
    // AddDanceManagerObject.
    variant.defaultInt = 1;
    named(variant.name);
    desc.parameters.push_back(variant);
    StateMachineDesc machine;
    // The machine keeps the name its description starts with; the state paths below are built from
    // it.
    named(machine.name);
    RuntimeAnimatorController::AnimationClipVector clips;
    const char* states[] = {kDanceState, kFallingState, kConfirmationState};
    for (int s = 0; s < 3; ++s)
    {
        StateDesc state;
        state.name = states[s];
        // Only index 1, the falling state, plays once; the dance and the confirmation loop.
        state.loop = s != 1;
        // The motion names its clip by ID, while the clip list takes one entry per state in the
        // same order. The list becomes dance, other, other, with the second clip in it twice.
        state.motions.push_back(MotionDesc::Clip(named((s == 0 ? dance : other)->GetName())));
        clips.emplace_back(s == 0 ? dance : other);
        if (s == 0)
            state.tag = kDanceState;
        named(state.name);
        if (!state.tag.empty())
            named(state.tag);
        // Registers the full path, the machine's name, a dot and the state's name, beside the
        // short name above, so that either ID can be turned back into text.
        named(machine.name + "." + state.name);
        machine.states.push_back(state);
    }
    desc.stateMachines.push_back(machine);
    desc.layers.push_back(LayerDesc());
    return MakeAnimatorController(name, desc, clips, tos);
}

// Writes one asset as a package of its own and makes it the main asset. The name serves as the
// bundle's name, as the asset's key and, with a prefix, as the writer's name: "Heron" gives
// "CAB-Heron". The && chain stops at the first failure, so no file is written for an asset that
// could not be added. The asset stays the caller's to destroy.
bool WritePackage(const std::string& path, const char* assetName, Object* asset)
{
    AssetBundleWriter writer(std::string("CAB-") + assetName);
    writer.SetBundleName(assetName);
    const bool written = writer.AddAsset(assetName, asset) && writer.SetMainAsset(asset) && writer.WriteToFile(WebFileWriter::kRaw, path);
    if (!written)
        ORVEL_ERROR("Data build: the content package '%s' could not be written", path.c_str());
    return written;
}
} // namespace

// Makes the scripts, avatars and clips first because the models and controllers refer to them,
// then writes the two models, the groove controller and the override over it. Past the class check
// there is no early return: a failure clears built, the steps after it are skipped and the
// clean-up at the end still runs. True does not prove that the files exist, since missing classes
// also give true. The folder is joined with "/", so pass it without a trailing one.
bool BuildDancerPackages(const std::string& folder, Shader* diffuse)
{
    // Without the animator, skinned mesh and script classes (a build of fewer classes) there are
    // no dancer packages; the rest of the data is whole without them.
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) == nullptr || Object::ClassIDToClassRecord(MonoScript::kClassID) == nullptr ||
        Object::ClassIDToClassRecord(AnimatorOverrideController::kClassID) == nullptr || Object::ClassIDToString(SkinnedMeshRenderer::kClassID)[0] == '\0')
        return true;
    // Scripts of both assemblies share one list, as FindScript searches by class name alone. A
    // script that could not be made is left out here and reported later if a behaviour asks for
    // it.
    std::vector<Object*> scripts;
    for (const GameScriptClass& scriptClass : kGameScriptClasses)
        if (MonoScript* script = MakeScriptAsset(scriptClass, kGameScriptAssemblyName))
            scripts.push_back(script);
    for (const GameScriptClass& scriptClass : kGameBaseScriptClasses)
        if (MonoScript* script = MakeScriptAsset(scriptClass, kGameBaseScriptAssemblyName))
            scripts.push_back(script);
    std::vector<Avatar*> avatars = MakeDemoAvatars();
    std::vector<AnimationClip*> dances = MakeHumanoidDances();
    std::vector<Object*> made;
    // The code below indexes avatars[1], dances[0] and dances[1] without further checks; this
    // condition is what makes those indices valid.
    bool built = avatars.size() >= 2 && dances.size() == 2;
    struct ModelDesc
    {
        const char* name;
        float bodyScale;
        ColorRGBAf tint;
    };
    // Both models use avatars[1] and the same behaviours; only the name, the body scale and the
    // tint differ. The name also gives the file, so the second row ends up in "Heron.orvel3d".
    const ModelDesc models[] = {{"Dancer", 1.0f, ColorRGBAf(0.95f, 0.8f, 0.55f, 1.0f)}, {"Heron", 0.8f, ColorRGBAf(0.6f, 0.75f, 0.95f, 1.0f)}};
    for (const ModelDesc& desc : models)
    {
        if (!built)
            break;
        // What the models consist of gathers in made over both rounds, so the clean-up below
        // covers it even when a later step fails.
        GameObject* model = MakeHumanoidModel(desc.name, desc.bodyScale, desc.tint, diffuse, avatars[1], made);
        built &= model != nullptr && AddDancerBehaviours(*model, scripts) &&
                 WritePackage(folder + "/" + desc.name + ".orvel3d", desc.name, model);
    }
    // The first clip plays in the dance state, the second in both the falling and the confirmation
    // states.
    AnimatorController* groove = built ? MakeDanceController("Groove0000", dances[0], dances[1]) : nullptr;
    built &= groove != nullptr && WritePackage(folder + "/Groove0000.orvel3d", "Groove0000", groove);
    // The sway dance is the groove's controller with its dance clip swapped for the reach.
    auto* sway = built ? static_cast<AnimatorOverrideController*>(Object::Produce(AnimatorOverrideController::kClassID, 0, kMemBaseObject,
                                                                                  kCreationModeMainThread))
                       : nullptr;
    if (sway != nullptr)
    {
        sway->SetName("Sway0000");
        // The override refers to groove instead of copying it, so groove has to stay alive until
        // the sway package is written.
        sway->SetController(PPtr<RuntimeAnimatorController>(groove));
        // Wherever groove plays dances[0] the override plays dances[1]. That changes the dance
        // state alone, as the falling and confirmation states play dances[1] already.
        sway->SetClip(PPtr<AnimationClip>(dances[0]), PPtr<AnimationClip>(dances[1]));
        built &= WritePackage(folder + "/Sway0000.orvel3d", "Sway0000", sway);
        Object::DestroySingleObject(sway);
    }
    else
        built = false;
    // Things are destroyed from the users down to what they use: the override went first, then
    // come its controller, the models, the clips, the avatars and at last the scripts that the
    // behaviours refer to.
    if (groove != nullptr)
        Object::DestroySingleObject(groove);
    // A game object has to go through DestroyObjectChecked, which takes its components and bones
    // with it; other assets are destroyed singly.
    for (Object* object : made)
        if (object->GetClassID() == GameObject::kClassID)
            DestroyObjectChecked(static_cast<GameObject*>(object));
        else
            Object::DestroySingleObject(object);
    for (AnimationClip* clip : dances)
        Object::DestroySingleObject(clip);
    DestroyDemoAvatars(avatars);
    for (Object* script : scripts)
        Object::DestroySingleObject(script);
    return built;
}

// Works in two passes: the channels go onto the analyser's object, which is in the file already,
// and then the manager is made and added with all its components. A failed behaviour or a failed
// add is reported but still returns the manager, so a non-null result does not mean that it is
// whole. When null is returned, the channels may already be on the analyser's object.
GameObject* AddDanceManagerObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects, GameObject* analyserObject)
{
    // The analyser's two channels that drive the dancers: the low bands and the high ones.
    bool added = true;
    // Without an analyser object the channels are skipped and the manager is still made.
    if (analyserObject != nullptr)
    {
        struct ChannelDesc
        {
            const char* name;
            int32_t first, last;
            float multiplier;
        };
        // Both rounds add the same script; the stored name, band range and multiplier are all that
        // tell the two behaviours apart.
        for (const ChannelDesc& channel : {ChannelDesc{kBeatChannel, 0, 1, 2.5f}, ChannelDesc{kTrebleChannel, 4, 7, 6.0f}})
        {
            // The channel is captured by copy because the callback runs when the file is written,
            // long after this loop's list is gone.
            added &= AddBehaviour(*analyserObject, madeObjects, "BandChannel", [channel](BinaryWriteTransfer& transfer) {
                std::string name = channel.name;
                float multiplier = channel.multiplier, level = 0.0f, previous = 0.0f, change = 0.0f;
                transfer.Transfer(name, "channelName");
                transfer.Transfer(multiplier, "multiplier");
                transfer.Transfer(level, "level");
                transfer.Transfer(previous, "previousLevel");
                transfer.Transfer(change, "change");
                PPtr<Object> analyser;
                transfer.Transfer(analyser, "analyser");
                int32_t first = channel.first, last = channel.last;
                transfer.Transfer(first, "firstBand");
                transfer.Transfer(last, "lastBand");
            });
            // Only the new last component is added, as the object and its earlier components have
            // their IDs already. Testing added first matters: had AddBehaviour failed, the last
            // component would be an older one and would be added a second time.
            if (added && !writer.AddObject(analyserObject->GetComponentAtIndex(analyserObject->GetComponentCount() - 1),
                                           static_cast<int32_t>(writer.GetObjectCount()) + 1))
                added = false;
        }
    }
    GameObject* manager = CreateGameObjectWithComponentIDs("Dance Manager", {});
    if (manager == nullptr)
        return nullptr;
    added &= AddBehaviour(*manager, madeObjects, "LoadAssetFromAssetBundle", &TransferLoaderFields);
    added &= AddBehaviour(*manager, madeObjects, "DanceManager", [](BinaryWriteTransfer& transfer) { TransferDanceManagerFields(transfer, nullptr); });
    added &= AddBehaviour(*manager, madeObjects, "DanceVariationEffect", [](BinaryWriteTransfer& transfer) {
        ChannelEffectFields base;
        base.Transfer(transfer);
        std::vector<float> values;
        transfer.Transfer(values, "randomValues");
        TransferEmptyArray(transfer, "animators");
        float randomMin = 100.0f, randomMax = 120.0f;
        transfer.Transfer(randomMin, "randomMin");
        transfer.Transfer(randomMax, "randomMax");
        int32_t initialVariant = 1, variant = 1;
        transfer.Transfer(initialVariant, "initialVariant");
        transfer.Transfer(variant, "variant");
        TransferBool(transfer, true, "randomize");
        int32_t minLoops = 1, calibrationLoops = 3, maxLoops = 10;
        transfer.Transfer(minLoops, "minLoops");
        transfer.Transfer(calibrationLoops, "calibrationLoops");
        transfer.Transfer(maxLoops, "maxLoops");
        float peaks = 0.0f, calibrationPeaks = 0.0f, peakFactor = 1.62f;
        transfer.Transfer(peaks, "peaks");
        transfer.Transfer(calibrationPeaks, "calibrationPeaks");
        transfer.Transfer(peakFactor, "peakFactor");
        int32_t lastLoop = 0, loopCount = 0;
        transfer.Transfer(lastLoop, "lastLoop");
        transfer.Transfer(loopCount, "loopCount");
    });
    added &= AddBehaviour(*manager, madeObjects, "TouchLookController", &TransferTouchLookFields);
    // The first launch's introduction: it waits for the main screen's triggers, asks for the
    // data-provision confirmation and hands the camera over to the stage's rig.
    added &= AddBehaviour(*manager, madeObjects, "IntroductionSequence");
    added &= AddBehaviour(*manager, madeObjects, "SoundEffectPlayer", [](BinaryWriteTransfer& transfer) {
        // Writes twelve null references in a row under the one name "sound", so only their
        // position tells them apart.
        for (int i = 1; i <= 12; ++i)
        {
            PPtr<Object> clip;
            transfer.Transfer(clip, "sound");
        }
        std::vector<float> delays;
        transfer.Transfer(delays, "delays");
    });
    added &= AddBehaviour(*manager, madeObjects, "MessageRouter", [](BinaryWriteTransfer& transfer) {
        // Stores an empty list by hand: its count of 0, with nothing after it.
        int32_t routes = 0;
        transfer.Transfer(routes, "size");
    });
    // Counted afresh because the channels above have taken IDs too. With 40 objects in the file
    // the manager gets 41, its Transform 42 and its seven behaviours 43 to 49.
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    added &= writer.AddObject(manager, nextLocalID++);
    for (int i = 0; i < manager->GetComponentCount(); ++i)
        added &= writer.AddObject(manager->GetComponentAtIndex(i), nextLocalID++);
    if (!added)
        ORVEL_ERROR("Data build: the dance manager's object could not be made whole");
    return manager;
}

GameObject* AddStreamingDanceManagerObject(SerializedFileWriter& writer, int32_t& nextLocalID, const StreamingManagerScripts& scripts,
                                           GameObject& waitObject)
{
    // All four are checked before anything is made, so the dereferences below are valid and a
    // failure leaves neither an object to undo nor an ID used up.
    if (scripts.loader == nullptr || scripts.manager == nullptr || scripts.introduction == nullptr || scripts.touchLook == nullptr)
    {
        ORVEL_ERROR("Data build: a script asset of the streaming dance manager's object is missing");
        return nullptr;
    }
    GameObject* manager = CreateGameObjectWithComponentIDs("Streaming Dance Manager", {});
    if (manager == nullptr)
        return nullptr;
    bool added = true;
    // Does what AddBehaviour does, without the search by name. An empty writer, as the
    // introduction gets, leaves the behaviour with its script reference alone.
    const auto addBehaviour = [&](MonoScript& script, BuiltScriptBehaviour::FieldWriter fields) {
        BuiltScriptBehaviour* behaviour = BuiltScriptBehaviour::Create();
        if (behaviour == nullptr)
            return false;
        behaviour->SetScriptReference(PPtr<MonoScript>(&script));
        if (fields)
            behaviour->SetFieldWriter(std::move(fields));
        manager->AddComponentInternal(behaviour);
        return true;
    };
    added &= addBehaviour(*scripts.loader, &TransferLoaderFields);
    // The lambda keeps a copy of this pointer until the file is written, so the wait object has to
    // live at least that long.
    GameObject* wait = &waitObject;
    added &= addBehaviour(*scripts.manager, [wait](BinaryWriteTransfer& transfer) { TransferDanceManagerFields(transfer, wait); });
    // The stage's own introduction (the relay looks it up on the manager it relays to) and touch
    // and look-at controller (the relayed taps and long presses go to that manager's object).
    added &= addBehaviour(*scripts.introduction, {});
    added &= addBehaviour(*scripts.touchLook, &TransferTouchLookFields);
    // With the counter at 10 the manager takes 10, its Transform and four behaviours take 11 to
    // 15, and the caller goes on from 16.
    added &= writer.AddObject(manager, nextLocalID++);
    for (int i = 0; i < manager->GetComponentCount(); ++i)
        added &= writer.AddObject(manager->GetComponentAtIndex(i), nextLocalID++);
    if (!added)
        ORVEL_ERROR("Data build: the streaming dance manager's object could not be made whole");
    return manager;
}
