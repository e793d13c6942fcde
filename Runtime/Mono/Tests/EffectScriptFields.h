/*
 * Describes each script as a plain struct whose member initialisers are the default values and
 * whose templated Transfer lists the stored fields, so one list serves whichever pass is handed
 * in. An effect with shared fields holds them in a member called base and transfers that first,
 * straight through its own Transfer, so the shared fields lie flat ahead of the effect's own with
 * no nested record between. A caller sets members and then runs the pass. The order of the
 * Transfer calls fixes the stream, not the order of the members, so a field added, moved or
 * retyped here needs the same change in the managed class.
 */
#pragma once
// The serialized fields of the music-driven effects (Managed/Game/Base/ChannelEffect.cs and
// Managed/Game/Effects) as the data builder writes them: every stored field in the script's
// declaration order (a base class's first), at the script's own defaults unless the scene sets
// them, moved by the engine's transfer passes (values 4-byte aligned after a bool; strings align
// themselves; arrays as a count and their elements). Header only, beside the script runtime's
// tests, which read the same bytes back into the scripts.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

// A declaration is enough, since the structs hold PPtr<Object> and never an Object itself.
class Object;

// The analyser the effects read (the persistent object that carries it) and its channels.
inline constexpr const char* kEffectPanelName = "MessageLogger";
// ChannelEffectFields starts on the beat channel, so an effect meant to follow the treble needs
// its sourceChannelName set to the other name.
inline constexpr const char* kDancerBeatChannel = "Dancer Beat";
inline constexpr const char* kDancerTrebleChannel = "Dancer Treble";

// Moves a one-byte bool and then steps to the next 4-byte boundary. A bool at offset 8 ends at 9,
// and Align carries on to 12; without it the following float would be taken from offset 9 and
// every later field would be shifted. Plain transfer.Transfer on a bool leaves that step out, so
// new bools should go through here.
template <class TransferFunction>
void TransferAlignedBool(TransferFunction& transfer, bool& value, const char* name)
{
    transfer.Transfer(value, name);
    transfer.Align();
}

// ChannelEffect's fields, before every effect's own.
struct ChannelEffectFields
{
    // The name and the reference are separate stored fields: by default the name is filled in and
    // the reference is empty. The same holds for the source channel's pair below.
    std::string panelName = kEffectPanelName;
    PPtr<Object> panel;
    std::string sourceChannelName = kDancerBeatChannel;
    PPtr<Object> sourceChannel;
    int32_t output = 0;
    float valueScale = 1.0f;
    bool clampValue = false;
    // These are stored whether or not clampValue is set, so the flag never changes the length of
    // the stream.
    float clampMin = 0.0f, clampMax = 1.0f, offset = 0.0f;
    bool holdPeaks = false;
    // The last two start at zero but are stored like the settings, so their places in the stream
    // have to be kept even if no scene sets them.
    float decay = 0.98f, heldValue = 0.0f, lastValue = 0.0f;
    bool invert = false, hasTargets = false, active = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(panelName, "panelName");
        transfer.Transfer(panel, "panel");
        transfer.Transfer(sourceChannelName, "sourceChannelName");
        transfer.Transfer(sourceChannel, "sourceChannel");
        transfer.Transfer(output, "output");
        transfer.Transfer(valueScale, "valueScale");
        // Counting from valueScale at 0, the flag sits at 4, its padding runs to 8, and clampMin
        // starts there.
        TransferAlignedBool(transfer, clampValue, "clampValue");
        transfer.Transfer(clampMin, "clampMin");
        transfer.Transfer(clampMax, "clampMax");
        transfer.Transfer(offset, "offset");
        TransferAlignedBool(transfer, holdPeaks, "holdPeaks");
        transfer.Transfer(decay, "decay");
        transfer.Transfer(heldValue, "heldValue");
        transfer.Transfer(lastValue, "lastValue");
        // Three bools in a row are padded one by one, so they take 12 bytes, at 0, 4 and 8, and
        // not one shared group of four. The padding after the last also leaves the stream aligned
        // for the derived effect's first field.
        TransferAlignedBool(transfer, invert, "invert");
        TransferAlignedBool(transfer, hasTargets, "hasTargets");
        TransferAlignedBool(transfer, active, "active");
    }
};

// TriggeredEffect's fields, after the base's.
struct TriggeredEffectFields
{
    // A member and not a C++ base class, so shared values are set through it, as in
    // base.panelName; the structs built on this one reach them through base.base.
    ChannelEffectFields base;
    int32_t triggerMode = 3;
    float threshold = 0.25f;
    int32_t skipCount = 0, countdown = 0;
    float delay = 0.0f, previousValue = 0.0f;
    bool fired = false;
    ColorRGBAf gizmoColour{1.0f, 1.0f, 1.0f, 1.0f};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Has to come first, and calls the base's own Transfer directly so that its fields stay on
        // the same level as the ones below.
        base.Transfer(transfer);
        transfer.Transfer(triggerMode, "triggerMode");
        transfer.Transfer(threshold, "threshold");
        transfer.Transfer(skipCount, "skipCount");
        transfer.Transfer(countdown, "countdown");
        transfer.Transfer(delay, "delay");
        transfer.Transfer(previousValue, "previousValue");
        // The padding puts the colour's floats back on a 4-byte boundary.
        TransferAlignedBool(transfer, fired, "fired");
        transfer.Transfer(gizmoColour, "gizmoColour");
    }
};

// TransformPropertyEffect and LightPropertyEffect: the base and a property number.
struct NumberedPropertyEffectFields
{
    ChannelEffectFields base;
    // One struct can stand for both scripts because each stores a single 32-bit number after the
    // base. If either gains a field, it needs a struct of its own.
    int32_t property = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(property, "property");
    }
};

struct MaterialBlendEffectFields
{
    ChannelEffectFields base;
    // All three have the same type, so exchanging two of the calls below would keep the length of
    // the stream right and silently swap the materials when it is read by position.
    PPtr<Object> material, fromMaterial, toMaterial;
    int32_t materialIndex = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(material, "material");
        transfer.Transfer(fromMaterial, "fromMaterial");
        transfer.Transfer(toMaterial, "toMaterial");
        transfer.Transfer(materialIndex, "materialIndex");
    }
};

struct NamedMaterialColorEffectFields
{
    ChannelEffectFields base;
    ColorRGBAf lowColor{0.0f, 0.0f, 0.0f, 1.0f};
    ColorRGBAf highColor{1.0f, 0.0f, 0.0f, 1.0f};
    float smoothing = 0.1f;
    // Starts equal to lowColor, opaque black, but has its own initialiser: a scene that changes
    // lowColor has to set this as well if the two should still match.
    ColorRGBAf currentColor{0.0f, 0.0f, 0.0f, 1.0f};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(lowColor, "lowColor");
        transfer.Transfer(highColor, "highColor");
        transfer.Transfer(smoothing, "smoothing");
        transfer.Transfer(currentColor, "currentColor");
    }
};

// LatchAccumulateEffect: mode bits 1 and 2 latch, 4 accumulates.
struct LatchAccumulateEffectFields
{
    ChannelEffectFields base;
    // The values combine as flags: 5 is 4 + 1, accumulating together with the first latch bit. The
    // default of 0 sets none of them.
    int32_t mode = 0;
    float threshold = 1.0f, minAccumulated = 0.5f;
    std::string railName;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(mode, "mode");
        transfer.Transfer(threshold, "threshold");
        transfer.Transfer(minAccumulated, "minAccumulated");
        transfer.Transfer(railName, "railName");
    }
};

// Two levels of base come first: the channel fields, then the trigger's up to gizmoColour, and
// only then the receiver and the message name.
struct MessageTriggerFields
{
    TriggeredEffectFields base;
    PPtr<Object> receiver;
    std::string messageName;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(receiver, "receiver");
        transfer.Transfer(messageName, "messageName");
    }
};

// Built on the trigger fields like MessageTriggerFields, so a change to TriggeredEffectFields or
// ChannelEffectFields moves the prefab reference and all that follows it.
struct SpawnTriggerFields
{
    TriggeredEffectFields base;
    PPtr<Object> prefab;
    // Does not decide whether floatValue is stored: the number follows the padded flag in both
    // cases.
    bool setFloat = false;
    float floatValue = 1.0f;
    Vector3f spawnSpread = Vector3f(0.0f, 0.0f, 0.0f);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        base.Transfer(transfer);
        transfer.Transfer(prefab, "prefab");
        TransferAlignedBool(transfer, setFloat, "setFloat");
        transfer.Transfer(floatValue, "floatValue");
        transfer.Transfer(spawnSpread, "spawnSpread");
    }
};

// Has no channel base, so its own fields start the stream: seven floats, 28 bytes, with no bool
// and hence no padding.
struct BobberFields
{
    float frequency = 1.0f, amplitude = 1.0f, offset = 0.0f, minRate = 1.0f, maxRate = 1.0f, maxHeight = 2.0f, bobTime = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(frequency, "frequency");
        transfer.Transfer(amplitude, "amplitude");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(minRate, "minRate");
        transfer.Transfer(maxRate, "maxRate");
        transfer.Transfer(maxHeight, "maxHeight");
        transfer.Transfer(bobTime, "bobTime");
    }
};

struct DelayedFadeOutFields
{
    float delay = 3.0f, fadeTime = 0.5f;
    bool fading = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(delay, "delay");
        transfer.Transfer(fadeTime, "fadeTime");
        // The flag sits at offset 8 after the two floats and is padded to 12, so whatever is
        // written next starts aligned even though no field of this struct follows.
        TransferAlignedBool(transfer, fading, "fading");
    }
};

// EqualizerBar, and EqualizerPeak with its spacing after the same fields.
struct EqualizerQuadFields
{
    PPtr<Object> sourceMesh;
    // The colours count down from 3 to 0, in the order in which they are stored. Sorting them
    // upwards in Transfer would reverse the colours.
    ColorRGBAf vertexColor3{0.0f, 0.0f, 0.0f, 0.0f}, vertexColor2{0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf vertexColor1{0.0f, 0.0f, 0.0f, 0.0f}, vertexColor0{0.0f, 0.0f, 0.0f, 0.0f};
    float level = 8.0f, height = 30.0f;
    // Must be set before Transfer runs, and to the same value for writing and reading, because the
    // stream holds nothing that tells the two layouts apart.
    bool peak = false; // not stored: whether the peak's spacing follows
    float spacing = 1.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sourceMesh, "sourceMesh");
        transfer.Transfer(vertexColor3, "vertexColor3");
        transfer.Transfer(vertexColor2, "vertexColor2");
        transfer.Transfer(vertexColor1, "vertexColor1");
        transfer.Transfer(vertexColor0, "vertexColor0");
        transfer.Transfer(level, "level");
        transfer.Transfer(height, "height");
        // A bar's stream ends at height, while a peak's has four more bytes. Reading a peak with
        // the flag off would leave spacing at its default and those bytes unread.
        if (peak)
            transfer.Transfer(spacing, "spacing");
    }
};

struct EqualizerRingFields
{
    PPtr<Object> barPrefab, peakPrefab;
    // Both arrays start empty, and an empty array is stored as a count of zero, so radius then
    // follows the two counts directly.
    std::vector<ColorRGBAf> colorTable;
    std::vector<PPtr<Object>> mipTextures;
    float radius = 5.0f;
    int32_t count = 16, rows = 6;
    float stepAngle = 8.0f;
    bool mirrorOddRows = false;
    float levelFactor = 30.0f, peakHoldTime = 0.25f, maxLevel = 16.0f;
    // Independent of colorTable's contents: entries in the table are stored even while this is
    // false.
    bool useColorTable = false;
    float weightRed = 1.0f, weightGreen = 1.0f, weightBlue = 1.0f, topWhitening = 0.75f, mipBias = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(barPrefab, "barPrefab");
        transfer.Transfer(peakPrefab, "peakPrefab");
        transfer.Transfer(colorTable, "colorTable");
        transfer.Transfer(mipTextures, "mipTextures");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(count, "count");
        transfer.Transfer(rows, "rows");
        transfer.Transfer(stepAngle, "stepAngle");
        TransferAlignedBool(transfer, mirrorOddRows, "mirrorOddRows");
        transfer.Transfer(levelFactor, "levelFactor");
        transfer.Transfer(peakHoldTime, "peakHoldTime");
        transfer.Transfer(maxLevel, "maxLevel");
        TransferAlignedBool(transfer, useColorTable, "useColorTable");
        transfer.Transfer(weightRed, "weightRed");
        transfer.Transfer(weightGreen, "weightGreen");
        transfer.Transfer(weightBlue, "weightBlue");
        transfer.Transfer(topWhitening, "topWhitening");
        transfer.Transfer(mipBias, "mipBias");
    }
};

// Also the element type of ParticleSetSwitcherFields::sets, so a field added here changes that
// struct's stream too.
struct ChangeParticleSetFields
{
    PPtr<Object> root;
    int32_t weight = 10;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(root, "root");
        transfer.Transfer(weight, "weight");
    }
};

struct ParticleSetSwitcherFields
{
    std::vector<PPtr<Object>> systems;
    // The sets are stored in place and not as references: two of them give a count of 2, then
    // root, weight, root, weight.
    std::vector<ChangeParticleSetFields> sets;
    float burstRate = 10.0f, burstSpeed = 2.0f, burstTime = 1.0f, levelFactor = 10.0f, peakHoldTime = 1.0f;
    int32_t bandCount = 10, triggerCount = 5;
    bool bursting = false;
    float burstLeft = 0.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(systems, "systems");
        transfer.Transfer(sets, "sets");
        transfer.Transfer(burstRate, "burstRate");
        transfer.Transfer(burstSpeed, "burstSpeed");
        transfer.Transfer(burstTime, "burstTime");
        transfer.Transfer(levelFactor, "levelFactor");
        transfer.Transfer(peakHoldTime, "peakHoldTime");
        transfer.Transfer(bandCount, "bandCount");
        transfer.Transfer(triggerCount, "triggerCount");
        TransferAlignedBool(transfer, bursting, "bursting");
        transfer.Transfer(burstLeft, "burstLeft");
    }
};

// A single string makes up the whole stream; as strings align themselves, no Align call is needed.
struct StageEffectsMonitorFields
{
    std::string lightName = "Stage Effect Light";

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(lightName, "lightName"); }
};
