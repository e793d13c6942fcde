// The data builder writes the game's DanceSettings and DancerController fields from native
// descriptions (no runtime runs there): the script's read pass must take exactly those bytes and
// give those values, so the descriptions and the C# classes cannot drift apart unnoticed.
#include "Runtime/Mono/Tests/ScriptArrays/StoredFieldsTestSupport.h"

#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Tests/GameScriptFields.h"

namespace
{
TEST_F(ScriptArrayTest, TheDataBuildersSettingsFieldsReadBackAsTheScriptsValues)
{
    ScriptingClass* klass = ArrayTestManager()->GetMonoClass(kDanceSettingsClassName, "DanceFloor", kGameScriptAssemblyName);
    ASSERT_NE(klass, nullptr);
    GameObject* self = CreateGameObjectWithComponentIDs("DanceSettings", {});
    GameObject* stage = CreateGameObjectWithComponentIDs("MessageLogger", {});

    DanceSettingsFields fields;
    fields.stage = PPtr<GameObject>(stage);
    fields.marks = {PPtr<Transform>(self->GetTransformPtr()), PPtr<Transform>(), PPtr<Transform>(stage->GetTransformPtr())};
    const dynamic_array<uint8_t> bytes = FieldBytes(fields);

    ScriptingObjectPtr instance = NewConstructed(klass);
    size_t consumed = 0;
    ASSERT_TRUE(ReadScriptFields(instance, bytes, 0, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(instance, "title"))), "Evening Show");
    EXPECT_EQ(ValueField<int32_t>(instance, "dancerCount"), 6);
    EXPECT_EQ(ValueField<float>(instance, "tempo"), 122.5f);
    EXPECT_TRUE(ValueField<bool>(instance, "lightsOn"));
    const Vector3f spotlight = ValueField<Vector3f>(instance, "spotlight");
    EXPECT_EQ(spotlight.y, 4.0f);
    EXPECT_EQ(spotlight.z, -2.0f);
    MonoArray* formation = GetArrayField(instance, "formation");
    ASSERT_EQ(mono_array_length(formation), 3u);
    EXPECT_EQ(mono_array_get(formation, int32_t, 0), 3);
    MonoArray* moves = GetArrayField(instance, "moves");
    ASSERT_EQ(mono_array_length(moves), 3u);
    EXPECT_EQ(MonoStringToStdString(mono_array_get(moves, MonoString*, 2)), "leap");
    ScriptingObjectPtr beats = GetReferenceField(instance, "beats");
    ASSERT_NE(beats, nullptr);
    ASSERT_EQ(ListCount(beats), 3);
    EXPECT_EQ(mono_array_get(ListItems(beats), float, 2), 1.5f);
    EXPECT_EQ(GetReferenceField(instance, "stage"), GetOrCreateManagedWrapperDirect(stage));
    MonoArray* marks = GetArrayField(instance, "marks");
    ASSERT_EQ(mono_array_length(marks), 3u);
    EXPECT_EQ(mono_array_get(marks, MonoObject*, 0), GetOrCreateManagedWrapperDirect(self->GetTransformPtr()));
    EXPECT_EQ(mono_array_get(marks, MonoObject*, 1), nullptr);
    EXPECT_EQ(mono_array_get(marks, MonoObject*, 2), GetOrCreateManagedWrapperDirect(stage->GetTransformPtr()));
    const GUIStyle* style = GetScriptGUIStyleNative(GetReferenceField(instance, "style"));
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(*style == MakeDanceSettingsStyle());

    DestroyObjectChecked(self);
    DestroyObjectChecked(stage);
}
TEST_F(ScriptArrayTest, TheDataBuildersControllerFieldsAreEveryFieldTheScriptReads)
{
    ScriptingClass* klass = ArrayTestManager()->GetMonoClass(kDancerControllerClassName, "DanceFloor", kGameScriptAssemblyName);
    ASSERT_NE(klass, nullptr);
    DancerControllerFields fields;
    fields.tempo = 1.25f;
    fields.danceIndex = 2;
    const dynamic_array<uint8_t> bytes = FieldBytes(fields);
    ScriptingObjectPtr instance = NewConstructed(klass);
    size_t consumed = 0;
    ASSERT_TRUE(ReadScriptFields(instance, bytes, 0, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(ValueField<float>(instance, "tempo"), 1.25f);
    EXPECT_EQ(ValueField<int32_t>(instance, "danceIndex"), 2);
    // The description's defaults are the script's own.
    ScriptingObjectPtr fresh = NewConstructed(klass);
    EXPECT_EQ(ValueField<float>(fresh, "tempo"), DancerControllerFields().tempo);
    EXPECT_EQ(ValueField<int32_t>(fresh, "danceIndex"), DancerControllerFields().danceIndex);
}

// The analyser's scene values: every stored field in the script's order (the panel's first), its
// run-time state left out, so the data builder's bytes are exactly what the read pass takes.
TEST_F(ScriptArrayTest, TheDataBuildersAnalyserFieldsAreEveryFieldTheScriptStores)
{
    ScriptingClass* klass = ArrayTestManager()->GetMonoClass(kSpectrumAnalyserClassName, "DanceFloor", kGameBaseScriptAssemblyName);
    ASSERT_NE(klass, nullptr);
    SpectrumAnalyserFields fields;
    fields.windowY = 64.0f;
    fields.showWindow = true;
    fields.levelSetting = 0.5f;
    fields.spectrumSize = 512;
    fields.useAudioSource = true;
    fields.sampleInterval = 0.05f;
    const dynamic_array<uint8_t> bytes = FieldBytes(fields);
    ScriptingObjectPtr instance = NewConstructed(klass);
    size_t consumed = 0;
    ASSERT_TRUE(ReadScriptFields(instance, bytes, 0, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_TRUE(ValueField<bool>(instance, "showWindow"));
    EXPECT_EQ(ValueField<float>(instance, "levelSetting"), 0.5f);
    EXPECT_EQ(ValueField<int32_t>(instance, "spectrumSize"), 512);
    EXPECT_FALSE(ValueField<bool>(instance, "ownSampling"));
    EXPECT_TRUE(ValueField<bool>(instance, "useAudioSource"));
    EXPECT_EQ(ValueField<float>(instance, "sampleInterval"), 0.05f);
    // The description's defaults are the script's own.
    ScriptingObjectPtr fresh = NewConstructed(klass);
    EXPECT_EQ(ValueField<int32_t>(fresh, "spectrumSize"), SpectrumAnalyserFields().spectrumSize);
    EXPECT_EQ(ValueField<float>(fresh, "sampleInterval"), SpectrumAnalyserFields().sampleInterval);
}

// The stage visuals' one stored field is the title ring's font reference (the player resolves it to
// the built-in font): the bytes the data builder writes are exactly what the script reads.
TEST_F(ScriptArrayTest, TheDataBuildersVisualsFieldIsTheRingsFont)
{
    ScriptingClass* klass = ArrayTestManager()->GetMonoClass(kStageVisualsClassName, "DanceFloor", kGameScriptAssemblyName);
    ASSERT_NE(klass, nullptr);
    StageVisualsFields fields;
    const dynamic_array<uint8_t> bytes = FieldBytes(fields);
    ScriptingObjectPtr instance = NewConstructed(klass);
    size_t consumed = 0;
    ASSERT_TRUE(ReadScriptFields(instance, bytes, 0, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_NE(FieldNamed(instance, "ringFont"), nullptr);
    EXPECT_EQ(GetReferenceField(instance, "ringFont"), nullptr);
}
} // namespace
