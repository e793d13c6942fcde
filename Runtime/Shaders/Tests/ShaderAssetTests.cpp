// The shader asset over the Quillan build (no graphics device: the null renderer runs every
// program): failed sources and the shared error shader, name resolution through the dependency
// list and the script mapper, fallback cycles through shaders parsed on demand, failed-shader
// switching, unloading and reloading, and a missing error-shader resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Quillan/Pass.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestClasses.h"

namespace
{
constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";

std::string OnePassShader(const std::string& name, const std::string& tail = "")
{
    return "Shader \"" + name + "\" { SubShader { Pass { Color (1, 1, 1, 1) } } " + tail + "}";
}

int SubShaderCount(Shader* shader)
{
    const Quillan::ParsedShader* parsed = shader->GetParsedShader();
    return parsed != nullptr ? parsed->GetSubShaderCount() : -1;
}

class ShaderAssetTest : public ::testing::Test
{
protected:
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
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        m_Mapper = New<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        // Empties the failed list whatever a test left in it (its shaders are gone).
        Shader::SwitchFailedShadersToErrorShader();
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
    }

    template <class T>
    T* New(int instanceID = 0, ObjectCreationMode mode = kCreationModeMainThread)
    {
        Object* object = Object::Produce(T::kClassID, instanceID, kMemBaseObject, mode);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }
    Shader* NewShader(const std::string& source, const char* mapperName = nullptr)
    {
        Shader* shader = New<Shader>();
        shader->SetScript(source, false);
        if (mapperName != nullptr)
            m_Mapper->AddShader(shader, mapperName);
        return shader;
    }
    // A shader as the loading thread leaves it: text read, parse deferred to its first use.
    Shader* NewDeferredShader(const std::string& source, const char* mapperName)
    {
        Shader* shader = New<Shader>(0, kCreationModeLoadingThread);
        shader->TextAsset::SetScript(source, false);
        shader->AwakeAfterLoadThreaded();
        m_Mapper->AddShader(shader, mapperName);
        return shader;
    }
    // The error shader where the built-in resource table looks for it.
    Shader* MakeErrorShader()
    {
        const int id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        Shader* shader = New<Shader>(id);
        shader->SetScript(kErrorSource, false);
        EXPECT_EQ(Shader::GetErrorShader(), shader);
        return shader;
    }

    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<int> m_Objects;
};

TEST_F(ShaderAssetTest, AFailedSourceKeepsTheRecordedNameAndDrawsWithTheErrorShader)
{
    Shader* errorShader = MakeErrorShader();
    Quillan::ParsedShader* shared = Shader::GetSharedErrorParsedShader();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(errorShader->GetParsedShader(), shared);

    struct Case
    {
        const char* source;
        const char* name;
    };
    const Case cases[] = {
        {"Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }", "Broken"}, // a syntax error after the header
        {"Shader \"Empty\" { }", "Empty"},                                        // parses, but no subshader
        {"Pass { }", ""},                                                        // no header at all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        CapturedReports reports;
        Shader* shader = NewShader(c.source);
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_STREQ(shader->GetName(), c.name);
        EXPECT_EQ(shader->GetParsedShader(), shared) << "draws with the error shader's parsed shader";
        EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);
        EXPECT_TRUE(reports.Contains(std::string("WARNING: Shader Unsupported: '") + c.name + "' - Setting to default shader."))
            << reports.Text();
    }

    // A shader that builds again owns its own parsed shader; deleting it leaves the shared one.
    Shader* fixed = NewShader("Pass { }");
    fixed->SetScript(OnePassShader("Fixed"), false);
    EXPECT_TRUE(fixed->IsSupported());
    EXPECT_NE(fixed->GetParsedShader(), shared);
    Object::DestroySingleObject(fixed);
    EXPECT_EQ(errorShader->GetParsedShader(), shared);
    EXPECT_EQ(shared->GetSubShaderCount(), 1);
}

TEST_F(ShaderAssetTest, ABakedShaderResolvesNamesThroughItsDependencyListAndTheLegacyNames)
{
    Shader* diffuse = NewShader(OnePassShader("Diffuse"), "Diffuse");
    ASSERT_TRUE(diffuse->IsSupported());

    // " Diffuse" (with its blank) is the old name of "Diffuse": a baked shader finds the
    // dependency of the current name, and keeps its list as it is.
    Shader* old = New<Shader>();
    old->SetShaderIsBaked(true);
    old->AddDependency(PPtr<Shader>(diffuse));
    old->SetScript(OnePassShader("Old", "Fallback \" Diffuse\" "), false);
    EXPECT_EQ(SubShaderCount(old), 2) << "the fallback's subshader follows its own";
    EXPECT_EQ(old->GetDependencies().size(), 1u);

    // Baked, the list is the only source: the mapper's "Diffuse" is not looked at.
    CapturedReports reports;
    Shader* unlisted = New<Shader>();
    unlisted->SetShaderIsBaked(true);
    unlisted->SetScript(OnePassShader("Unlisted", "Fallback \"Diffuse\" "), false);
    EXPECT_EQ(SubShaderCount(unlisted), 1);
    EXPECT_TRUE(reports.Contains("Shader 'Unlisted': fallback shader 'Diffuse' not found")) << reports.Text();
    EXPECT_TRUE(unlisted->GetDependencies().empty());
}

TEST_F(ShaderAssetTest, ANonBakedShaderRecordsEachShaderItFoundOnce)
{
    Shader* base = NewShader(OnePassShader("Base"), "Base");
    Shader* twice = NewShader(OnePassShader("Twice", "Dependency \"Extra\" = \"Base\" Fallback \"Base\" "));
    ASSERT_TRUE(twice->IsSupported());
    ASSERT_EQ(twice->GetDependencies().size(), 1u) << "fallback and dependency name one shader";
    EXPECT_EQ(twice->GetDependencies()[0], PPtr<Shader>(base));
    EXPECT_EQ(twice->GetDependency("Extra"), base);
    EXPECT_EQ(twice->GetDependency("Missing"), nullptr);
    EXPECT_EQ(twice->GetDependencies().size(), 1u);

    // A new text rebuilds the list from what the new build finds.
    twice->SetScript(OnePassShader("Twice"), false);
    EXPECT_TRUE(twice->GetDependencies().empty());
}

// A falls back to B, B to C, C to A, all parsed on demand: A's build parses B, whose build parses
// C, whose look-up of A (still being built) finds nothing, so the chain ends and each shader takes
// the subshaders of the ones after it. C names A by the name the mapper knows it under, not its own, so
// only the shader's own in-progress mark can tell; were A found, C would take the error shader's
// subshaders that A points to meanwhile.
TEST_F(ShaderAssetTest, AFallbackCycleThroughShadersParsedOnDemandEnds)
{
    MakeErrorShader();
    Shader* a = NewDeferredShader(OnePassShader("Cycle/A", "Fallback \"Cycle/B\" "), "Cycle/Alias");
    Shader* b = NewDeferredShader(OnePassShader("Cycle/B", "Fallback \"Cycle/C\" "), "Cycle/B");
    Shader* c = NewDeferredShader(OnePassShader("Cycle/C", "Fallback \"Cycle/Alias\" "), "Cycle/C");
    ASSERT_TRUE(a->IsParseDeferred());
    ASSERT_EQ(a->PeekParsedShader(), nullptr);

    CapturedReports reports;
    EXPECT_EQ(SubShaderCount(a), 3);
    EXPECT_FALSE(b->IsParseDeferred()) << "parsed by A's build";
    EXPECT_EQ(SubShaderCount(b), 2);
    EXPECT_EQ(SubShaderCount(c), 1);
    EXPECT_TRUE(reports.Contains("Shader 'Cycle/C': fallback shader 'Cycle/Alias' not found")) << reports.Text();
    EXPECT_STREQ(a->GetName(), "Cycle/A") << "the names of the builds in between do not leak";
    EXPECT_STREQ(c->GetName(), "Cycle/C");
    EXPECT_TRUE(a->IsSupported() && b->IsSupported() && c->IsSupported());
}

TEST_F(ShaderAssetTest, FailedShadersSwitchToTheErrorShaderOnceAfterTheFrame)
{
    Shader* errorShader = MakeErrorShader();
    Shader* failed = NewShader(OnePassShader("Failed"));
    Shader* kept = NewShader(OnePassShader("Kept"));
    Material* material = New<Material>();

    // The runtime's calls: the error shader's first pass, and the record of a failed draw.
    const Quillan::ShaderAssetCalls* calls = Quillan::GetShaderAssetCalls();
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->getErrorShaderPass(), errorShader->GetParsedShader()->GetActiveSubShader().GetPass(0));
    calls->addFailedShader(failed->GetInstanceID());
    calls->addFailedShader(failed->GetInstanceID());
    calls->addFailedShader(errorShader->GetInstanceID());
    calls->addFailedShader(123456789); // no such object
    EXPECT_EQ(Shader::GetFailedShaderCount(), 4u) << "no duplicate check";

    // One of them was unloaded meanwhile (a device reload): switched, it is not parsed again.
    Shader* unloaded = NewShader(OnePassShader("Unloaded"));
    std::vector<Shader*> all;
    Shader::UnloadAllParsedShaders(all);
    calls->addFailedShader(unloaded->GetInstanceID());
    EXPECT_TRUE(failed->IsSupported()) << "parsed again on first use";
    EXPECT_TRUE(kept->IsSupported());

    material->SetPropertiesChanged(true);
    Shader::SwitchFailedShadersToErrorShader();
    EXPECT_FALSE(unloaded->IsSupported());
    EXPECT_EQ(unloaded->GetParsedShader(), Shader::GetSharedErrorParsedShader());
    EXPECT_FALSE(failed->IsSupported());
    EXPECT_EQ(failed->GetParsedShader(), Shader::GetSharedErrorParsedShader());
    EXPECT_TRUE(kept->IsSupported());
    EXPECT_EQ(errorShader->GetParsedShader(), Shader::GetSharedErrorParsedShader()) << "the shared one is never deleted";
    EXPECT_EQ(Shader::GetFailedShaderCount(), 0u);
    EXPECT_FALSE(material->GetPropertiesChanged());

    // The second time the list is empty: nothing happens, not even to materials.
    material->SetPropertiesChanged(true);
    Shader::SwitchFailedShadersToErrorShader();
    EXPECT_TRUE(material->GetPropertiesChanged());
    EXPECT_TRUE(kept->IsSupported());
}

TEST_F(ShaderAssetTest, TheDevicesShaderReloadUnloadsAndParsesEveryShaderAgain)
{
    Shader* errorShader = MakeErrorShader();
    Shader* lit = NewShader("Shader \"Lit\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Tags { \"LightMode\" = "
                            "\"ForwardBase\" } } } SubShader { Pass { Name \"CASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } } "
                            "Pass { Tags { \"LightMode\" = \"shadowcollector\" } } } }");
    ASSERT_TRUE(lit->IsSupported());
    ASSERT_NE(lit->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(lit->GetShadowCasterPass()->GetName(), "CASTER");
    EXPECT_NE(lit->GetShadowCollectorPass(), nullptr) << "light modes compare ignoring case";
    EXPECT_EQ(lit->FindPassWithLightMode(Quillan::kLightModeShadowCaster), lit->GetShadowCasterPass());
    EXPECT_NE(lit->FindPassWithLightMode(Quillan::kLightModeForwardBase), nullptr);
    EXPECT_EQ(lit->FindPassWithLightMode(Quillan::kLightModeVertex), nullptr);
    EXPECT_EQ(lit->GetSubShaderWithTagValue(ShaderTagIDFromName("RenderType"), ShaderTagIDFromName("Opaque")), 0);
    EXPECT_EQ(lit->GetSubShaderWithTagValue(ShaderTagIDFromName("RenderType"), ShaderTagIDFromName("Transparent")), -1);

    Material* material = New<Material>();
    material->SetPropertiesChanged(true);
    std::vector<Shader*> list;
    Shader::UnloadAllParsedShaders(list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(lit->IsParseDeferred());
    EXPECT_EQ(lit->PeekParsedShader(), nullptr);
    EXPECT_EQ(lit->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(errorShader->GetParsedShader(), Shader::GetSharedErrorParsedShader());
    EXPECT_FALSE(material->GetPropertiesChanged());
    EXPECT_EQ(SubShaderCount(lit), 2) << "parsed again on first use";
    EXPECT_NE(lit->GetShadowCasterPass(), nullptr);

    // The device's reload (flag 2) reaches the shaders through the hook their class installed.
    ASSERT_EQ(GetGfxDeviceResourceHooks().reloadAllShaders, &Shader::ReloadAllShaders);
    GetGfxDeviceResourceHooks().reloadAllShaders();
    EXPECT_FALSE(lit->IsParseDeferred());
    EXPECT_TRUE(lit->IsSupported());
    EXPECT_NE(lit->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(errorShader->GetParsedShader(), Shader::GetSharedErrorParsedShader());
}

TEST_F(ShaderAssetTest, WithoutTheErrorShaderResourceFailuresHaveNothingToDrawWith)
{
    CapturedReports reports;
    EXPECT_EQ(Shader::GetErrorShader(), nullptr);
    EXPECT_TRUE(reports.Contains("Internal-ErrorShader.shader")) << reports.Text();
    EXPECT_EQ(Shader::GetSharedErrorParsedShader(), nullptr);

    Shader* broken = NewShader("Shader \"Broken\" { SubShader { Pass { Cull Sideways } } }");
    const Quillan::ShaderAssetCalls* calls = Quillan::GetShaderAssetCalls();
    ASSERT_NE(calls, nullptr) << "installed by the first shader made";
    EXPECT_EQ(calls->getErrorShaderPass(), nullptr);
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(broken->GetParsedShader(), nullptr);
    EXPECT_EQ(New<Material>()->GetShader(), nullptr) << "a material without a shader has none either";

    // Switching a failed shader leaves it with nothing, not with a dangling pointer.
    Shader* failed = NewShader(OnePassShader("Failed"));
    Shader::AddFailedShader(failed->GetInstanceID());
    Shader::SwitchFailedShadersToErrorShader();
    EXPECT_FALSE(failed->IsSupported());
    EXPECT_EQ(failed->GetParsedShader(), nullptr);
}
} // namespace
