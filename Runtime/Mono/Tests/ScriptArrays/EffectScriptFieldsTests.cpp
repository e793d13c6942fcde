// The data builder writes the stage's music-driven effects from native descriptions
// (EffectScriptFields.h): each script's read pass must take exactly those bytes, in the script's
// field order (a base class's first), and give those values; and the descriptions' defaults are the
// scripts' own.
#include "Runtime/Mono/Tests/ScriptArrays/StoredFieldsTestSupport.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/EffectScriptFields.h"

namespace
{
// A null reference becomes the text "(null)", so an unset string fails its comparison with a
// readable message and null never reaches the conversion.
std::string StringField(ScriptingObjectPtr object, const char* name)
{
    ScriptingObjectPtr text = GetReferenceField(object, name);
    return text != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(text)) : std::string("(null)");
}

// One game object serves as the target of the prefab references these tests store. It is made
// after the base's set-up and destroyed before the base's tear-down, so it lives wholly within the
// base's environment.
class EffectScriptFieldsTest : public ScriptArrayTest
{
protected:
    void SetUp() override
    {
        ScriptArrayTest::SetUp();
        m_Template = CreateGameObjectWithComponentIDs("Equalizer Bar", {});
    }
    void TearDown() override
    {
        DestroyObjectChecked(m_Template);
        ScriptArrayTest::TearDown();
    }
    // What is stored is the instance ID, not a pointer. The read pass has to resolve it to the
    // very wrapper that TemplateWrapper returns, which is why the tests compare the two by
    // identity.
    PPtr<Object> TemplateRef() const { return PPtr<Object>(m_Template->GetInstanceID()); }
    ScriptingObjectPtr TemplateWrapper() const { return GetOrCreateManagedWrapperDirect(m_Template); }

    GameObject* m_Template = nullptr;
};
} // namespace

// The effect base's shaping and each effect's own last field, after the base's aligned bools.
TEST_F(EffectScriptFieldsTest, TheChannelEffectsReadTheirShapingAndSettings)
{
    NumberedPropertyEffectFields light;
    light.base.sourceChannelName = kDancerTrebleChannel;
    light.base.clampValue = true;
    light.base.clampMin = 0.3f;
    light.base.active = false;
    light.property = 12;
    // When ReadInto gives null, only this script's value checks are skipped; the blocks after it
    // still run.
    if (ScriptingObjectPtr effect = ReadInto("LightPropertyEffect", light))
    {
        // Not set above: the expected panel name is the description's own default, carried through
        // the bytes.
        EXPECT_EQ(StringField(effect, "panelName"), kEffectPanelName);
        EXPECT_EQ(StringField(effect, "sourceChannelName"), kDancerTrebleChannel);
        EXPECT_TRUE(ValueField<bool>(effect, "clampValue"));
        // Exact comparison is right even for 0.3, which a float cannot hold exactly: the stored
        // value is read back without arithmetic, so both sides are the same float.
        EXPECT_EQ(ValueField<float>(effect, "clampMin"), 0.3f);
        EXPECT_FALSE(ValueField<bool>(effect, "active"));
        // The effect's own field follows the base's, so a byte too many or too few for the base's
        // bools would shift it and 12 would not come back.
        EXPECT_EQ(ValueField<int32_t>(effect, "property"), 12);
    }
    MessageTriggerFields cue;
    cue.base.threshold = 0.12f;
    cue.base.skipCount = 15;
    cue.base.fired = true;
    cue.messageName = "CueParticleSet";
    if (ScriptingObjectPtr trigger = ReadInto("MessageTrigger", cue))
    {
        EXPECT_EQ(ValueField<float>(trigger, "threshold"), 0.12f);
        EXPECT_EQ(ValueField<int32_t>(trigger, "skipCount"), 15);
        // The description's default again, as the cue sets no colour. Green is the second of the
        // four floats.
        EXPECT_EQ(ValueField<ColorRGBAf>(trigger, "gizmoColour").g, 1.0f);
        // The name lies after all of the trigger base's fields, so it comes back whole only if the
        // base took its exact share of the bytes.
        EXPECT_EQ(StringField(trigger, "messageName"), "CueParticleSet");
    }
    SpawnTriggerFields spawn;
    spawn.prefab = TemplateRef();
    spawn.setFloat = true;
    spawn.spawnSpread = Vector3f(1.8f, 0.6f, 0.5f);
    if (ScriptingObjectPtr trigger = ReadInto("SpawnTrigger", spawn))
    {
        EXPECT_EQ(GetReferenceField(trigger, "prefab"), TemplateWrapper());
        EXPECT_TRUE(ValueField<bool>(trigger, "setFloat"));
        // Checking the last component covers the vector's full length: 1.8 and 0.6 must be taken
        // before 0.5 lands in z.
        EXPECT_EQ(ValueField<Vector3f>(trigger, "spawnSpread").z, 0.5f);
    }
    LatchAccumulateEffectFields latch;
    latch.mode = 5;
    latch.threshold = 2.5f;
    latch.railName = "Rail";
    if (ScriptingObjectPtr effect = ReadInto("LatchAccumulateEffect", latch))
    {
        EXPECT_EQ(ValueField<int32_t>(effect, "mode"), 5);
        EXPECT_EQ(ValueField<float>(effect, "threshold"), 2.5f);
        EXPECT_EQ(StringField(effect, "railName"), "Rail");
    }
    NamedMaterialColorEffectFields tint;
    tint.smoothing = 0.3f;
    // Four different channel values, so a swapped order shows: blue is 0.125 only when red and
    // green took 0.5 and 0.25 before it.
    tint.currentColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    if (ScriptingObjectPtr effect = ReadInto("NamedMaterialColorEffect", tint))
    {
        EXPECT_EQ(ValueField<float>(effect, "smoothing"), 0.3f);
        EXPECT_EQ(ValueField<ColorRGBAf>(effect, "currentColor").b, 0.125f);
    }
}

// The ring's templates and arcs, a marker's spacing after the bar's fields, the switcher's sets
// (an array of plain records) and the stage behaviours.
TEST_F(EffectScriptFieldsTest, TheRingSwitcherAndBehavioursReadTheirSettings)
{
    EqualizerRingFields ring;
    ring.barPrefab = TemplateRef();
    ring.rows = 6;
    ring.mirrorOddRows = true;
    ring.useColorTable = true;
    ring.mipBias = -0.5f;
    if (ScriptingObjectPtr instance = ReadInto("EqualizerRing", ring))
    {
        // The prefab is stored as a reference to the game object itself, so the field must hold
        // the game object's wrapper and not that of its transform.
        EXPECT_EQ(GetReferenceField(instance, "barPrefab"), TemplateWrapper());
        EXPECT_EQ(ValueField<int32_t>(instance, "rows"), 6);
        EXPECT_TRUE(ValueField<bool>(instance, "mirrorOddRows"));
        EXPECT_TRUE(ValueField<bool>(instance, "useColorTable"));
        EXPECT_EQ(ValueField<float>(instance, "mipBias"), -0.5f);
    }
    EqualizerQuadFields peak;
    // One description serves both the bar and the peak marker. The flag marks this one as the
    // marker, whose script has spacing after the fields it shares with the bar.
    peak.peak = true;
    peak.vertexColor0 = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    peak.height = 1.2f;
    peak.spacing = 3.0f;
    if (ScriptingObjectPtr instance = ReadInto("EqualizerPeak", peak))
    {
        EXPECT_EQ(ValueField<ColorRGBAf>(instance, "vertexColor0").a, 1.0f);
        EXPECT_EQ(ValueField<float>(instance, "height"), 1.2f);
        EXPECT_EQ(ValueField<float>(instance, "spacing"), 3.0f);
    }
    ParticleSetSwitcherFields switcher;
    switcher.sets.push_back({TemplateRef(), 10});
    // A record with a null reference still takes its full room in the bytes. The weights 10 and 20
    // differ, so finding 20 in the second record shows that the first was read to its exact end.
    switcher.sets.push_back({PPtr<Object>(), 20});
    switcher.triggerCount = 4;
    switcher.burstLeft = 0.5f;
    if (ScriptingObjectPtr instance = ReadInto("ParticleSetSwitcher", switcher))
    {
        MonoArray* sets = GetArrayField(instance, "sets");
        ASSERT_NE(sets, nullptr);
        // A null array or a wrong length ends the test here, before the element reads below could
        // go outside the array.
        ASSERT_EQ(mono_array_length(sets), 2u);
        ScriptingObjectPtr second = mono_array_get(sets, MonoObject*, 1);
        EXPECT_EQ(ValueField<int32_t>(second, "weight"), 20);
        // The first record's reference is checked as well, so both kinds of member, object
        // reference and number, are seen to land inside an array element.
        EXPECT_EQ(GetReferenceField(mono_array_get(sets, MonoObject*, 0), "root"), TemplateWrapper());
        EXPECT_EQ(ValueField<int32_t>(instance, "triggerCount"), 4);
        EXPECT_EQ(ValueField<float>(instance, "burstLeft"), 0.5f);
    }
    BobberFields bob;
    bob.maxHeight = 1.0f;
    bob.bobTime = 0.25f;
    if (ScriptingObjectPtr instance = ReadInto("Bobber", bob))
        EXPECT_EQ(ValueField<float>(instance, "bobTime"), 0.25f);
    DelayedFadeOutFields fade;
    fade.fadeTime = 0.4f;
    if (ScriptingObjectPtr instance = ReadInto("DelayedFadeOut", fade))
        EXPECT_EQ(ValueField<float>(instance, "fadeTime"), 0.4f);
    // Written with nothing changed, so the light's name expected here is the description's
    // default.
    if (ScriptingObjectPtr instance = ReadInto("StageEffectsMonitor", StageEffectsMonitorFields()))
        EXPECT_EQ(StringField(instance, "lightName"), "Stage Effect Light");
}

// Left at their defaults, the descriptions write the scripts' own defaults.
TEST_F(EffectScriptFieldsTest, TheDescriptionsDefaultsAreTheScripts)
{
    // A script's class, one of its float fields and the value that the native description gives
    // it. Only floats fit, as the check below reads each field as one.
    struct Case
    {
        const char* className;
        const char* field;
        float value;
    };
    // The values come from freshly made descriptions and not from literals, so a default changed
    // on one side alone fails here. Where a script inherits the field, the base's description
    // supplies it: MessageTrigger's threshold comes from TriggeredEffectFields.
    const Case cases[] = {
        {"LightPropertyEffect", "decay", ChannelEffectFields().decay},
        {"LightPropertyEffect", "clampMax", ChannelEffectFields().clampMax},
        {"MessageTrigger", "threshold", TriggeredEffectFields().threshold},
        {"LatchAccumulateEffect", "minAccumulated", LatchAccumulateEffectFields().minAccumulated},
        {"NamedMaterialColorEffect", "smoothing", NamedMaterialColorEffectFields().smoothing},
        {"SpawnTrigger", "floatValue", SpawnTriggerFields().floatValue},
        {"EqualizerRing", "radius", EqualizerRingFields().radius},
        {"EqualizerRing", "peakHoldTime", EqualizerRingFields().peakHoldTime},
        {"EqualizerRing", "topWhitening", EqualizerRingFields().topWhitening},
        {"EqualizerBar", "height", EqualizerQuadFields().height},
        {"EqualizerPeak", "spacing", EqualizerQuadFields().spacing},
        {"ParticleSetSwitcher", "burstRate", ParticleSetSwitcherFields().burstRate},
        {"Bobber", "maxHeight", BobberFields().maxHeight},
        {"DelayedFadeOut", "delay", DelayedFadeOutFields().delay},
    };
    for (const Case& c : cases)
    {
        ScriptingClass* klass = GameScriptClassNamed(c.className);
        // A class that is not found ends the whole test and names itself, since there is nothing
        // to construct; a wrong value below only fails its own case and the loop goes on.
        ASSERT_NE(klass, nullptr) << c.className;
        // No bytes are read into this instance, so the field holds what the script's own
        // construction gave it. The message names class and field, such as Bobber.maxHeight,
        // because all cases share this line.
        EXPECT_EQ(ValueField<float>(NewConstructed(klass), c.field), c.value) << c.className << "." << c.field;
    }
}
