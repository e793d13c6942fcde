// The managed Shader, Material and Gradient through the runtime: every entry of the tables names
// an internal call of the engine module, and the test script module (OrvelMaterialTests.dll)
// makes materials and gradients, reads and writes their values and feeds them bad input as a
// script does. Materials draw through the recording device over real Quillan shaders.
#include "Runtime/Shaders/Bindings/MaterialBindings.h"
#include "Runtime/Shaders/Bindings/ShaderBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Bindings/RendererBindings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestClasses.h"

namespace
{
// A single pass in plain magenta. SetUp registers it under the error shader's id, so text that
// fails to compile or a material without a shader has something to draw with.
constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";
// The defaults here are what the probes' expected texts rest on: _Color is (1, 0.5, 0.25, 1),
// _Shine is 0.5, and there is one subshader with one pass. Changing any of them changes expected
// values further down.
constexpr const char* kProbeSource = "Shader \"Test/Probe\" { Properties { _Color (\"Tint\", Color) = (1, 0.5, 0.25, 1) "
                                     "_Shine (\"Shine\", Float) = 0.5 _MainTex (\"Base\", 2D) = \"white\" { } } "
                                     "SubShader { Pass { Color [_Color] } } }";

// Loads the modules once per process and keeps the image for later tests. If the test module fails
// to load, the static stays null and the next call goes through the whole sequence again.
ScriptingImagePtr TestModule()
{
    static ScriptingImagePtr s_Image = nullptr;
    if (s_Image == nullptr)
    {
        // The tables go in before the engine module is loaded, so that its internal calls have
        // their functions by the time a managed method runs.
        for (const ScriptingInternalCallTable& table : {GetShaderInternalCalls(), GetMaterialInternalCalls(), GetGradientInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelMaterialTests.dll");
    }
    return s_Image;
}

// A probe method's text (empty when it threw, which the runtime logs).
std::string Probe(const char* probeClass, const char* method, void** arguments = nullptr)
{
    ScriptingImagePtr image = TestModule();
    EXPECT_NE(image, nullptr);
    // The arguments follow Mono's invoke convention: a value type is passed as the address of its
    // value, an object or string as the reference itself.
    ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(image, "OrvelMaterialTests", probeClass), method, arguments);
    // A method that returns null gives the same empty text as one that threw, so a failed probe
    // shows up as a mismatch against the expected text.
    return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
}

// Allocates an instance of an engine class without running its constructor. The gradient test
// below depends on this to get an object that has no native record yet.
MonoObject* EngineObject(const char* className)
{
    return ToMonoObject(ScriptingInstantiateObject(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", className)));
}

// The exception's Message.
std::string ExceptionMessage(MonoObject* exception)
{
    MonoProperty* property = nullptr;
    // Starts at the exception's own class and climbs through its parents until Message is found,
    // since a derived exception may only inherit it. With no match, property stays null and the
    // result is an empty string.
    for (MonoClass* klass = mono_object_get_class(exception); klass != nullptr && property == nullptr; klass = mono_class_get_parent(klass))
        property = mono_class_get_property_from_name(klass, "Message");
    MonoObject* ignored = nullptr;
    // An exception raised by the getter itself is caught in ignored and does not spread into the
    // native caller.
    auto* text = property != nullptr ? reinterpret_cast<MonoString*>(mono_property_get_value(property, exception, nullptr, &ignored)) : nullptr;
    return text != nullptr ? MonoStringToStdString(text) : "";
}

// Covers the three tables that TestModule registers. The renderer table, which the last test adds
// for itself, is not checked here.
TEST(ShaderBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetShaderInternalCalls());
    ExpectEngineInternalCalls(GetMaterialInternalCalls());
    ExpectEngineInternalCalls(GetGradientInternalCalls());
}

// --- Gradients ---

TEST(GradientScriptTest, ANewGradientHasTwoOpaqueWhiteKeysOfEachKind)
{
    // The probe writes colour keys as c(r g b a @time) and then alpha keys as a(alpha @time); the
    // other key tests read the same format.
    EXPECT_EQ(Probe("GradientProbe", "NewKeys"), "c(1 1 1 1 @0)c(1 1 1 1 @1)a(1 @0)a(1 @1)");
}

TEST(GradientScriptTest, EvaluateBlendsTheKeysInIntegerStepsAndClampsTheTime)
{
    struct Case
    {
        float time;
        const char* colour;
    };
    // T = 32768 at 0.5, w = 128: 255 * 128 / 256 rounded down is 127.
    const std::string half = "0.498039 0.498039 0.498039 1";
    // Times below 0 take the first key and times above 1 the last. NaN has to be handled as well,
    // since it fails every comparison; it reads as time 0.
    const Case cases[] = {
        {0.5f, half.c_str()},
        {0.0f, "0 0 0 1"},
        {-3.0f, "0 0 0 1"},
        {1.0f, "1 1 1 1"},
        {7.0f, "1 1 1 1"},
        {NAN, "0 0 0 1"},
    };
    for (const Case& c : cases)
    {
        // The float is passed by address, and the cast only removes const to fit the void* array.
        void* arguments[] = {const_cast<float*>(&c.time)};
        EXPECT_EQ(Probe("GradientProbe", "Evaluate", arguments), c.colour) << c.time;
    }
    // Ties the printed text to the number: 127 / 255 is 0.498039216, which is 0.498039 at six
    // digits.
    EXPECT_EQ(127.0f / 255.0f, 0.498039216f);
}

// Each probe makes a refused call and then returns the gradient's keys, so one text shows that
// nothing was changed. Nine colour keys is the first count above the limit of eight.
TEST(GradientScriptTest, BadKeyArraysAreRefusedWithTheirMessageAndChangeNothing)
{
    struct Case
    {
        const char* method;
        const char* message;
        const char* keys;
    };
    const char* blackToWhite = "c(0 0 0 1 @0)c(1 1 1 1 @1)a(1 @0)a(1 @1)";
    const Case cases[] = {
        {"NineColorKeys", "Max number of color keys is 8 (given 9)", blackToWhite},
        {"NullAlphaKeys", "SetKeys: Invalid input AlphaKey array", blackToWhite},
        {"NullColorKeys", "SetKeys: Invalid input ColorKey array", blackToWhite},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so that a message from an earlier case cannot satisfy a later
        // one.
        CapturedReports reports;
        EXPECT_EQ(Probe("GradientProbe", c.method), c.keys) << c.method;
        EXPECT_TRUE(reports.Contains(c.message)) << c.method << ": " << reports.Text();
    }
}

TEST(GradientScriptTest, TheBindingReturnsTheNativeEvaluationBitForBit)
{
    // The managed gradient comes from the probe class, so its constructor has run and the native
    // record exists.
    MonoObject* gradient =
        ToMonoObject(ScriptingCallMethodByName(GetTestClass(TestModule(), "OrvelMaterialTests", "GradientProbe"), "BlackToWhite", nullptr));
    ASSERT_NE(gradient, nullptr);
    Gradient* native = GetScriptGradientNative(gradient);
    ASSERT_NE(native, nullptr);
    const GradientColorKey colors[] = {{ColorRGBAf(0.9f, 0.1f, 0.3f), 0.0f}, {ColorRGBAf(0.2f, 0.8f, 0.6f), 0.35f}, {ColorRGBAf(0.5f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.1f, 0.6f}, {0.7f, 1.0f}};
    // The keys are set on the native record directly, without the managed setter. Their uneven
    // colours and times make a swapped channel or a wrong segment visible.
    native->SetKeys(colors, 3, alphas, 3);
    using Evaluate = ColorRGBAf (*)(MonoObject*, float);
    // Calls the registered function itself, so the floats are compared without passing through
    // printed text. The pointer type must match the registered function's signature exactly, as
    // the cast hides any difference.
    auto evaluate = reinterpret_cast<Evaluate>(FindRegisteredInternalCall("OrvelEngine.Gradient::Evaluate"));
    ASSERT_NE(evaluate, nullptr);
    // 1001 times from 0 to 1 in steps of 0.001, which include the inner keys at 0.35 (step 350)
    // and 0.6 (step 600).
    for (int step = 0; step <= 1000; ++step)
    {
        const float t = step / 1000.0f;
        const ColorRGBA32 expected = native->Evaluate(t);
        const ColorRGBAf got = evaluate(gradient, t);
        // Exact equality is right here: the native result has 8-bit channels, and dividing the
        // same integer by 255 gives the same float on both sides.
        ASSERT_EQ(got.r, expected.r / 255.0f) << t;
        ASSERT_EQ(got.g, expected.g / 255.0f) << t;
        ASSERT_EQ(got.b, expected.b / 255.0f) << t;
        ASSERT_EQ(got.a, expected.a / 255.0f) << t;
    }
}

TEST(GradientScriptTest, AGradientWithoutItsNativeRecordRaisesAndCleanupFreesOnce)
{
    // Called for its effect alone: the tables and the engine module must be in place before
    // EngineObject makes an instance.
    TestModule();
    // An object whose constructor never ran: every body but Init and Cleanup refuses it.
    MonoObject* bare = EngineObject("Gradient");
    ASSERT_NE(bare, nullptr);
    // Mono finds the method by its name and its number of parameters, here the single time.
    MonoMethod* evaluate = mono_class_get_method_from_name(mono_object_get_class(bare), "Evaluate", 1);
    float time = 0.5f;
    void* arguments[] = {&time};
    MonoObject* exception = nullptr;
    // With an exception slot given, mono_runtime_invoke stores the managed exception there, where
    // the test can examine its class and message.
    mono_runtime_invoke(evaluate, bare, arguments, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    EXPECT_EQ(ExceptionMessage(exception), "GetRef");

    // Init makes the record (once), Cleanup frees it (a second Cleanup does nothing).
    MonoMethod* init = mono_class_get_method_from_name(mono_object_get_class(bare), "Init", 0);
    MonoMethod* cleanup = mono_class_get_method_from_name(mono_object_get_class(bare), "Cleanup", 0);
    // Compared as a difference, because gradients made by earlier tests may still be held.
    const int before = CountScriptGradientsHeld();
    mono_runtime_invoke(init, bare, nullptr, &exception);
    Gradient* made = GetScriptGradientNative(bare);
    mono_runtime_invoke(init, bare, nullptr, &exception);
    // The same pointer after the second Init shows that the first record was kept. A replacement
    // would have left the first one without an owner.
    EXPECT_EQ(GetScriptGradientNative(bare), made);
    EXPECT_EQ(CountScriptGradientsHeld(), before + 1);
    mono_runtime_invoke(cleanup, bare, nullptr, &exception);
    mono_runtime_invoke(cleanup, bare, nullptr, &exception);
    // The slot held Evaluate's exception earlier, so null here also relies on the invoke clearing
    // it when a call returns normally.
    EXPECT_EQ(exception, nullptr);
    // The object no longer points at its record after Cleanup, which is what lets a second Cleanup
    // do nothing.
    EXPECT_EQ(GetScriptGradientNative(bare), nullptr);
    EXPECT_EQ(CountScriptGradientsHeld(), before);
}

// --- Materials and shaders ---

class MaterialScriptTest : public ::testing::Test
{
protected:
    // The static flag keeps the classes from being registered twice when the suite is run again in
    // the same process, as with --gtest_repeat.
    static void SetUpTestSuite()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterShaderClassesForTests();
    }
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so the tests can use the fixture's objects
        // without checking them again.
        ASSERT_NE(TestModule(), nullptr);
        m_SavedBaseFolder = GetBaseFolder();
        // The base folder is switched to this test's own folder before the managers below are
        // created.
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        // A copy, not a reference: the global set is shared by the whole process, and a probe that
        // switches global keywords would otherwise affect later tests.
        m_SavedKeywords = GetGlobalShaderKeywords();
        // The error shader, which materials without a shader draw with.
        const int errorID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        Shader* error = NewShader(kErrorSource, errorID);
        ASSERT_EQ(Shader::GetErrorShader(), error);
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Mapper->Reset();
        m_Objects.push_back(m_Mapper->GetInstanceID());
        // Puts the mapper where the name lookup finds it; the probe shader is then added to it
        // under "Test/Probe".
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Shader = NewShader(kProbeSource, 0);
        m_Mapper->AddShader(m_Shader, "Test/Probe");
        ScriptingClass* managedShader = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Shader");
        // The managed Shader is allocated without its constructor and bound to m_Shader, so the
        // probes receive a script object that stands for the native one.
        m_ShaderWrapper = ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(managedShader), m_Shader));
        ASSERT_NE(m_ShaderWrapper, nullptr);
    }
    void TearDown() override
    {
        // The mapper is among the objects destroyed next, so it leaves the context first;
        // otherwise the context would keep a pointer to a deleted object.
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        GetGlobalShaderKeywords() = m_SavedKeywords;
        Shader::SwitchFailedShadersToErrorShader();
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        // m_Folder lives until the fixture is destroyed, after TearDown, so the base folder moves
        // away from it while it still exists.
        SetBaseFolder(m_SavedBaseFolder);
    }
    // Makes a shader from source text. With an id of 0 the object's id is read back after
    // creation; a given id, as for the error shader, is used as it is.
    Shader* NewShader(const char* source, int instanceID)
    {
        Object* object = Object::Produce(Shader::kClassID, instanceID, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        // Recorded before the text is set, so that TearDown destroys the shader however the
        // compilation goes.
        m_Objects.push_back(object->GetInstanceID());
        static_cast<Shader*>(object)->SetScript(source, false);
        return static_cast<Shader*>(object);
    }
    // Runs a MaterialProbe method whose only argument is the wrapper of the probe shader.
    std::string WithShader(const char* method)
    {
        void* arguments[] = {m_ShaderWrapper};
        return Probe("MaterialProbe", method, arguments);
    }

    QuillanTestDevice m_Device;
    // Declared after m_Device, which it refers to. Members are destroyed in reverse order, so the
    // device outlives its scope.
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    ShaderKeywordSet m_SavedKeywords;
    // Instance ids of everything the test made, destroyed by TearDown in the order they were
    // added.
    std::vector<int> m_Objects;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
    MonoObject* m_ShaderWrapper = nullptr;
};

TEST_F(MaterialScriptTest, MaterialsFromSourceShaderAndMaterialCarryTheShadersValues)
{
    // The material gets its shader from this text alone; the fixture's own wrapper is not passed.
    void* source[] = {ScriptingStringNew(kProbeSource)};
    EXPECT_EQ(Probe("MaterialProbe", "FromSource", source), "0.5 0.5 True");
    // Copies keep the shader, the name and the saved values; CopyPropertiesFromMaterial the values.
    EXPECT_EQ(WithShader("Copies"), "3 3 True Lamp");
}

TEST_F(MaterialScriptTest, NamesAndTheirIdsReachTheSamePropertiesAndUnknownNamesReadAsNothing)
{
    EXPECT_EQ(WithShader("NameAndId"), "0.75 0.125 2 True False 0 0 True True");
    // The closing 0,0 and 1,1 are the offset and scale that leave texture coordinates unchanged.
    EXPECT_EQ(WithShader("TextureOffsetAndScale"), "0.25,0.5 2,3 0,0 1,1");
}

TEST_F(MaterialScriptTest, LerpBlendsFloatsAndColoursWithTheBlendKeptWithinZeroAndOne)
{
    struct Case
    {
        float t;
        const char* values;
    };
    // The ends are 0 and 4 for the float and 0 and 1 for the colour, so 0.25 gives 1 and 0.25. A
    // blend of 2 is held at 1 and gives 4 and 1, where an unlimited one would give 8 and 2.
    const Case cases[] = {{0.25f, "1 0.25"}, {0.0f, "0 0"}, {2.0f, "4 1"}, {-1.0f, "0 0"}};
    for (const Case& c : cases)
    {
        void* arguments[] = {m_ShaderWrapper, const_cast<float*>(&c.t)};
        EXPECT_EQ(Probe("MaterialProbe", "Lerp", arguments), c.values) << c.t;
    }
}

// The probe shader has one pass, so 0 is the only valid index. Both sides of the range are tried:
// 1, which equals the count, and -1.
TEST_F(MaterialScriptTest, APassOutOfRangeIsLoggedAndRefused)
{
    CapturedReports reports;
    EXPECT_EQ(WithShader("Passes"), "1 False False");
    EXPECT_TRUE(reports.Contains("Trying to access pass 1, but material 'Probe' subshader (0) has only 1 valid passes."))
        << reports.Text();
    EXPECT_TRUE(reports.Contains("Trying to access pass -1")) << reports.Text();
}

TEST_F(MaterialScriptTest, KeywordsOfTheMaterialAndOfTheGlobalSet)
{
    // The probe works on the global set too; TearDown puts that set back from m_SavedKeywords.
    EXPECT_EQ(WithShader("Keywords"), "PROBE_ON True False True False");
}

TEST_F(MaterialScriptTest, ShadersAreFoundByNameAndNullArgumentsRaise)
{
    // The name is found through the mapper filled in SetUp. The closing -1 is the property id that
    // a null name gives.
    EXPECT_EQ(WithShader("FindAndSupport"), "True True True -1");
    EXPECT_EQ(WithShader("NullArguments"), "NullReferenceException NullReferenceException");
}
TEST_F(MaterialScriptTest, GlobalValuesReachTheGlobalSheet)
{
    // The runtime is started before the global sheet is fetched; TearDown cleans it up again.
    Quillan::InitializeQuillanRuntime();
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    ASSERT_NE(global, nullptr);
    // The returned text is not used, since the results are read from the native sheet.
    Probe("MaterialProbe", "Globals");
    const auto floats = global->GetFloats().find(FastPropertyName("_ProbeGlobalFloat").index);
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(floats, global->GetFloats().end());
    EXPECT_EQ(floats->second, 2.5f);
    const auto vector = global->GetVectors().find(FastPropertyName("_ProbeGlobalVector").index);
    ASSERT_NE(vector, global->GetVectors().end());
    EXPECT_EQ(vector->second.v[3], 4.0f);
    const int colorID = FastPropertyName("_ProbeGlobalColor").index;
    // Colours are stored among the vectors, and IsColorProperty tells them apart from plain ones.
    const auto color = global->GetVectors().find(colorID);
    ASSERT_NE(color, global->GetVectors().end());
    // A conversion from gamma to linear would have turned 0.25 into about 0.051.
    EXPECT_EQ(color->second.v[1], 0.25f) << "gamma space: as given";
    EXPECT_TRUE(global->IsColorProperty(colorID));
}

TEST_F(MaterialScriptTest, TheLevelOfDetailLimitsSelectTheSubshaderAgain)
{
    // The subshaders differ in their number of passes, so the pass count tells which one is
    // selected: 2 for LOD 200, 1 for LOD 100. A limit of 150 rules out the first, and raising the
    // limit brings it back.
    Shader* shader = NewShader("Shader \"Test/Levels\" { SubShader { LOD 200 Pass { } Pass { } } SubShader { LOD 100 Pass { } } }", 0);
    ScriptingClass* managedShader = GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "Shader");
    void* arguments[] = {BindManagedWrapper(ScriptingInstantiateObject(managedShader), shader)};
    EXPECT_EQ(Probe("MaterialProbe", "LevelsOfDetail", arguments), "2 1 150 1 150 2");
}
// Renderer.material and sharedMaterial with Material.color and SetColor: the renderer's own copy
// takes the tint, the shared material is left alone until tinted itself. (The copy is made here
// first, as the renderer makes it on a script's first read, since this world has no class map to
// give a new material its wrapper.)
TEST_F(MaterialScriptTest, AScriptTintsARenderersOwnMaterialAndLeavesTheSharedOne)
{
    RegisterMissingClassIDs({{GameObject::kClassID, &GameObject::RegisterClassID}, {Component::kClassID, &Component::RegisterClassID},
                             {Renderer::kClassID, &Renderer::RegisterClassID}, {MeshRenderer::kClassID, &MeshRenderer::RegisterClassID}});
    // TestModule does not add this table, and the probe below needs the renderer's internal calls.
    AddInternalCallTable(GetRendererInternalCalls().calls, GetRendererInternalCalls().count);
    auto* shared = static_cast<Material*>(Object::Produce(Material::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    shared->Reset();
    shared->SetShader(m_Shader);
    m_Objects.push_back(shared->GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(Object::Produce(MeshRenderer::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    renderer->Reset();
    m_Objects.push_back(renderer->GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(shared), 0);
    // The shared material is in slot 0 already, so the copy starts with its shader and values.
    Material* own = renderer->GetOrCreateMaterialInstance(0, false);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, shared);
    m_Objects.push_back(own->GetInstanceID());
    ScriptingImagePtr engine = LoadEngineModuleForTests();
    MonoObject* rendererWrapper =
        ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(GetTestClass(engine, "OrvelEngine", "MeshRenderer")), renderer));
    MonoObject* sharedWrapper =
        ToMonoObject(BindManagedWrapper(ScriptingInstantiateObject(GetTestClass(engine, "OrvelEngine", "Material")), shared));
    // The copy's wrapper is bound but not passed on, because the script is to reach it through the
    // renderer.
    BindManagedWrapper(ScriptingInstantiateObject(GetTestClass(engine, "OrvelEngine", "Material")), own);

    void* arguments[] = {rendererWrapper, sharedWrapper};
    // The shader's default _Color has green 0.5 and blue 0.25, so the 0.75 and the 1 can only come
    // from the tints.
    EXPECT_EQ(Probe("MaterialProbe", "TintThroughRenderer", arguments), "True True True 0.75 0.25 | True 1 0.5");
    const int colorID = FastPropertyName("_Color").index;
    EXPECT_EQ(own->GetColor(colorID).b, 0.75f) << "the renderer's copy took the tint";
    EXPECT_EQ(shared->GetColor(colorID).g, 1.0f);
    // Compared by instance id, which shows that the slot holds the shared material again and not
    // the copy.
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), shared->GetInstanceID()) << "sharedMaterial set back";
}
} // namespace
