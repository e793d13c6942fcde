// Shader property names, shader assets, the script mapper and the default material.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestClasses.h"

namespace
{
TEST(FastPropertyNameTest, NamesGetStableIdsAndBuiltinNamesGetTheirRanges)
{
    FastPropertyName color("_ColorForIdTest");
    FastPropertyName again("_ColorForIdTest");
    FastPropertyName other("_OtherForIdTest");
    EXPECT_EQ(color.index, again.index);
    // This holds only if both names are new to the process and nothing registers another name
    // between the two constructions.
    EXPECT_EQ(other.index, color.index + 1) << "ordinary ids count the names in the order first seen";
    EXPECT_STREQ(FastPropertyName::GetName(color.index), "_ColorForIdTest");
    EXPECT_STREQ(FastPropertyName::GetName(-1), "<noninit>");
    EXPECT_STREQ(FastPropertyName::GetName(0x3FFFFFF0), "<noninit>") << "never handed out";

    BuiltinShaderParameters builtins;
    // Stands in for the device's table of built-in matrices, with a single entry numbered 3. The
    // two callbacks must agree, since one maps the name to the number and the other maps it back.
    builtins.findMatrix = [](const char* name) { return std::string(name) == "orvel_ObjectToWorld" ? 3 : -1; };
    builtins.matrixName = [](int number) { return number == 3 ? "orvel_ObjectToWorld" : static_cast<const char*>(nullptr); };
    SetBuiltinShaderParameters(&builtins);
    const int matrix = FastPropertyName().Init("orvel_ObjectToWorld");
    // A built-in matrix id is its number with the top bit set, so 3 gives 0x80000003. As an int
    // that is negative, hence the cast, and it cannot collide with the ordinary ids that count
    // upwards.
    EXPECT_EQ(static_cast<uint32_t>(matrix), 0x80000003u);
    EXPECT_STREQ(FastPropertyName::GetName(matrix), "orvel_ObjectToWorld");
    // The table is a local of this test, so it is taken out while it still exists.
    SetBuiltinShaderParameters(nullptr);

    // 0xCBF43926 with its top four bits cleared is 0x0BF43926.
    EXPECT_EQ(ComputePropertyNameHash("123456789"), 0xCBF43926u & 0x0FFFFFFFu) << "CRC-32 check value, top bits cleared";
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("_OtherForIdTest")), other.index);
    // A hash that belongs to no registered name gives -1, the same index that GetName reports as
    // not initialised.
    EXPECT_EQ(FastPropertyName::InitByHash(ComputePropertyNameHash("never seen")), -1);

    // A clean-up keeps the counter: a name seen again gets a fresh id, never an old one.
    FastPropertyName::CleanupNameMap();
    EXPECT_GT(FastPropertyName().Init("_ColorForIdTest"), other.index);
}

// Objects are remembered by instance id, not by pointer, because some tests destroy their objects
// themselves. TearDown then meets ids whose object is already gone, which a stored pointer could
// not survive.
class ShaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // googletest calls the suite set-up again when the tests are repeated in one process,
        // while the class registry lives as long as the process.
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterShaderClassesForTests();
        Object::CallClassCleanupFunctions();
    }
    void TearDown() override
    {
        // The context is emptied first, so that it does not keep pointing at a mapper destroyed by
        // the loop below.
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
    }
    template <class T>
    T* New()
    {
        Object* object = Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        // The id is read back from the object, since Produce was given 0 rather than a particular
        // id.
        m_Objects.push_back(object->GetInstanceID());
        return static_cast<T*>(object);
    }
    Shader* NewShader(const char* source, int hideFlags = 0)
    {
        Shader* shader = New<Shader>();
        shader->SetScript(source, false);
        shader->SetHideFlags(hideFlags);
        return shader;
    }

    std::vector<int> m_Objects;
};

TEST_F(ShaderTest, TheSourceNamesTheShaderAndABrokenSourceIsUnsupported)
{
    // The brace inside the property's display name has no partner, so counting braces without
    // regard to strings would find this text unbalanced. The leading comment checks that the
    // header need not be the first thing in the text.
    Shader* good = NewShader("// comment\nShader \"Custom/Glow\" { Properties { _Color (\"Tint {\", Color) = (1,1,1,1) } "
                             "SubShader { Pass { Color [_Color] } } }\n");
    EXPECT_TRUE(good->IsSupported());
    EXPECT_STREQ(good->GetName(), "Custom/Glow");
    EXPECT_EQ(good->GetScriptClassName(), "Custom/Glow");
    EXPECT_TRUE(IsDerivedFrom(Shader::kClassID, TextAsset::kClassID));

    CapturedReports reports;
    // Two of the three opened braces are never closed, so the failure comes only after the header
    // has been read.
    Shader* unbalanced = NewShader("Shader \"Broken\" { SubShader { Pass { }\n");
    EXPECT_FALSE(unbalanced->IsSupported());
    EXPECT_STREQ(unbalanced->GetName(), "Broken") << "the name read before the failure";
    EXPECT_TRUE(reports.Contains("WARNING: Shader Unsupported: 'Broken' - Setting to default shader.")) << reports.Text();
    Shader* headless = NewShader("Pass { }");
    EXPECT_FALSE(headless->IsSupported());
    EXPECT_STREQ(headless->GetName(), "");
}

TEST_F(ShaderTest, TextThatIsNotUTF8KeepsOnlyItsLowBytesUnlessKeptAsIs)
{
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the c would become part of the \xfe escape. The bytes 0xFF and 0xFE occur nowhere
    // in valid UTF-8.
    const std::string invalid = std::string("ab\xff\xfe") + "c\n";
    TextAsset* text = New<TextAsset>();
    text->SetScriptDefault(invalid);
    EXPECT_EQ(text->GetScript(), "abc\n");
    text->SetScript(invalid, true);
    EXPECT_EQ(text->GetScript(), invalid);
    // The two bytes of the last letter are both above 0x7F and still stay: bytes are dropped only
    // when the text as a whole is not valid UTF-8.
    text->SetScriptDefault("caf\xc3\xa9");
    EXPECT_EQ(text->GetScript(), "caf\xc3\xa9") << "valid UTF-8 is kept";
}

TEST_F(ShaderTest, ScriptMapperPrefersVisibleShadersAndKnowsLegacyNames)
{
    ScriptMapper* mapper = New<ScriptMapper>();
    Shader* first = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }");
    // Hide flags of 13 mark this one as a hidden engine shader; it has the same name as the
    // visible one and is added after it.
    Shader* hidden = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }", 13);
    mapper->AddShader(first, "Diffuse");
    mapper->AddShader(hidden, "Diffuse");
    EXPECT_EQ(mapper->FindShader("Diffuse"), first) << "a later hidden engine shader does not replace a visible one";
    EXPECT_EQ(mapper->FindShader(" Diffuse"), first) << "the old name with its leading blank";
    EXPECT_EQ(mapper->FindShader("diffuse"), nullptr) << "names are case-sensitive";

    // The index keeps equal names in reference order (by instance id): of two visible shaders the
    // one with the higher id is the later one.
    Shader* second = NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }");
    mapper->AddShader(second, "Diffuse");
    // The test does not assume that a shader made later has the higher id, so it works out from
    // the ids which of the two should win.
    Shader* later = first->GetInstanceID() > second->GetInstanceID() ? first : second;
    Shader* earlier = later == first ? second : first;
    EXPECT_EQ(mapper->FindShader("Diffuse"), later) << "the last visible one in index order";
    // The mapper is not told of the destruction and still holds the reference, so the look-up has
    // to pass over it and go on to the other visible shader.
    Object::DestroySingleObject(later);
    EXPECT_EQ(mapper->FindShader("Diffuse"), earlier) << "dead references are skipped";
    EXPECT_STREQ(ScriptMapper::FindLegacyShaderName("Alpha/Glossy"), "Transparent/Specular");
    // Null means that the name is not an old one: "Diffuse" is itself a current name.
    EXPECT_EQ(ScriptMapper::FindLegacyShaderName("Diffuse"), nullptr);
}

TEST_F(ShaderTest, DefaultDiffuseIsMadeOnceAndAgainAfterItWasDestroyed)
{
    // This has to come before the mapper is put in the context, as the material needs a shader
    // found through it.
    EXPECT_EQ(Material::GetDefaultDiffuseMaterial(), nullptr) << "no script mapper and no built-in error shader";

    ScriptMapper* mapper = New<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(NewShader("Shader \"Diffuse\" { SubShader { Pass { } } }"), "Diffuse");
    Material* material = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(material, nullptr);
    // The material was made inside Material, not by New, so its id is entered by hand for TearDown
    // to destroy it.
    m_Objects.push_back(material->GetInstanceID());
    EXPECT_EQ(material->GetHideFlags(), 13);
    EXPECT_STREQ(material->GetName(), "Diffuse");
    EXPECT_EQ(material->GetShader(), mapper->FindShader("Diffuse"));
    EXPECT_EQ(Material::GetDefaultDiffuseMaterial(), material) << "made once";

    // Saved before the destruction, after which the pointer may not be read. Ids are compared
    // rather than addresses, because the new material could be allocated where the old one was.
    const int oldID = material->GetInstanceID();
    Object::DestroySingleObject(material);
    Material* remade = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(remade, nullptr);
    m_Objects.push_back(remade->GetInstanceID());
    EXPECT_NE(remade->GetInstanceID(), oldID);
}
} // namespace
