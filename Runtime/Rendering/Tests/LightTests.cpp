// The light component: its reset values and repairs, the derived colour, spot values, light
// texture and keyword per type, what it hands the device, its halo and flare through the hook
// tables, the light manager's list, and its stored form (round trip, type tree, remap order,
// damaged data).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Tests/LightTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

namespace
{
// What the halo and flare hooks were told, in order.
struct HookLog
{
    // One entry for each call of the halo update hook. Position and colour arrive by reference and
    // are copied here, so a test can check them after the light has changed again.
    struct HaloUpdate
    {
        int id;
        Vector3f position;
        ColorRGBA32 color;
        float size;
        uint32_t layerMask;
    };
    // One entry for each call of the flare update hook. The flare is kept as an instance ID rather
    // than a pointer, so the entry can still be compared once the flare object itself is gone.
    struct FlareUpdate
    {
        int handle;
        int flareID;
        Vector3f where;
        bool directional;
        float brightness;
        ColorRGBAf color;
        float fadeSpeed;
        uint32_t layerMask;
        uint32_t ignoreLayers;
    };
    // What the halo add hook returns. It does not advance by itself, so every light that asks gets
    // the same id, and a test changes it by hand. For halos 0 means that no halo was given.
    int nextHaloID = 1;
    // What the flare add hook returns, also without advancing. Here 0 is a usable handle, unlike
    // the halo's: a light without a flare holds -1.
    int nextFlareHandle = 0;
    std::vector<HaloUpdate> haloUpdates;
    std::vector<int> deletedHalos;
    std::vector<FlareUpdate> flareUpdates;
    std::vector<int> deletedFlares;
};
// The hook tables below hold lambdas without captures, which leaves them no place for state of
// their own, so they write to this one log. SetUp replaces it with a fresh one for each test.
HookLog s_Hooks;

// The entries are positional: hand out an id, update, delete. The table is a constant at namespace
// scope, so its address stays good for as long as it is installed through SetLightHaloCalls.
const LightHaloCalls kRecordingHaloCalls = {
    [] { return s_Hooks.nextHaloID; },
    [](int id, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask) {
        s_Hooks.haloUpdates.push_back({id, position, color, size, layerMask});
    },
    [](int id) { s_Hooks.deletedHalos.push_back(id); },
};

// Same three positions as the halo table. The flare reference is reduced to its instance ID
// without being resolved, so recording a call does not depend on the flare object being loaded.
const LightFlareCalls kRecordingFlareCalls = {
    [] { return s_Hooks.nextFlareHandle; },
    [](int handle, PPtr<Flare> flare, const Vector3f& where, bool directional, float brightness, const ColorRGBAf& color,
       float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers) {
        s_Hooks.flareUpdates.push_back(
            {handle, flare.GetInstanceID(), where, directional, brightness, color, fadeSpeed, layerMask, ignoreLayers});
    },
    [](int handle) { s_Hooks.deletedFlares.push_back(handle); },
};

// Gives each test a small working engine: message handlers, the light manager, the shader runtime,
// built-in textures and a recording device. Much of that is process-wide state, so TearDown has to
// put back whatever a test may have installed, or it would leak into the next test.
class LightTest : public ::testing::Test
{
protected:
    // Registration lasts for the whole process and guards itself against repeats, so it belongs
    // here and not in the set-up of each test.
    static void SetUpTestSuite() { EnsureLightTestClassesRegistered(); }
    void SetUp() override
    {
        // Taken before any class set-up creates objects. TearDown compares against it after the
        // matching clean-up, so leftovers of a test show up as a difference.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        // The light's "OnTransformChanged" handler, then the light manager.
        Light::InitializeClass();
        // Comes after the class initialisers of GameObject and Light, because those add their
        // handlers to the registry created above and this call then prepares the collected set for
        // use.
        InitializeMessageHandlers();
        RenderSettings::InitializeClass();
        Quillan::InitializeQuillanRuntime();
        // The device must be in place before the built-in textures are made, since they are
        // created on it. TearDown mirrors this and removes the device only after the textures are
        // cleaned up.
        SetGfxDevice(&m_Device);
        InitBuiltinTextures();
        // The global keyword set outlives the fixture, and one test switches its keywords
        // directly, so a copy is kept for TearDown to write back.
        m_SavedKeywords = GetGlobalShaderKeywords();
        s_Hooks = HookLog();
    }
    // Works from the users down to what they use: game objects with their lights go first, while
    // the light manager, hook tables and device still exist for the lights to sign off from. Then
    // come the loose objects, and only then the installed tables and the class-level state.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        SetLightHaloCalls(nullptr);
        SetLightFlareCalls(nullptr);
        SetColorSpaceSources(nullptr);
        // GetGlobalShaderKeywords returns a reference, so this assignment overwrites the live set
        // with the copy taken in SetUp.
        GetGlobalShaderKeywords() = m_SavedKeywords;
        RenderSettings::CleanupClass();
        CleanupBuiltinTextures();
        Quillan::CleanupQuillanRuntime();
        SetGfxDevice(nullptr);
        GameObject::CleanupClass();
        // Checked last, after the class clean-up, so that objects made by SetUp itself are gone as
        // well and only those a test forgot can remain. This is why a test must put whatever it
        // produces into one of the two lists or destroy it.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // The light belongs to its game object, which TearDown destroys, so a test must not delete the
    // light itself. The type is set after creation, when the component is already live and in the
    // manager's list.
    Light& NewLight(LightType type, const char* name = "Light")
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        // Only the light's class was asked for, yet it sits at index 1, because index 0 is taken
        // by the transform that the tests reach through GetTransformPtr.
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(type);
        return light;
    }
    // The class id must be one of the two registered test kinds, since NewLightTestTexture casts
    // the produced object to LightTestTexture without a check. The texture goes into m_Objects and
    // so outlives the lights that use it as a cookie.
    LightTestTexture& NewTexture(int classID, int width, int height)
    {
        LightTestTexture* texture = NewLightTestTexture(classID, width, height);
        m_Objects.push_back(texture);
        return *texture;
    }
    // Makes the settings that lights look up through the manager context, for the scene's spot
    // cookie and the halo and flare values. Tests that do not call this run with no render
    // settings installed.
    RenderSettings& InstallRenderSettings()
    {
        auto* settings =
            static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Reset comes before the installation below, so whoever finds the settings through the
        // context sees default values.
        settings->Reset();
        m_Objects.push_back(settings);
        SetManagerInContext(ManagerContext::kRenderSettings, settings);
        return *settings;
    }
    // Makes the engine report linear colour space until TearDown clears the sources. A test that
    // already has a light calls RecalculateDerivedData afterwards, so that its final colour is
    // worked out again in the new space.
    static void UseLinearColorSpace()
    {
        // Static because only its address is handed over: the table has to stay alive after this
        // function returns.
        static const ColorSpaceSources kLinear = {[](int32_t& space) {
                                                      space = kLinearColorSpace;
                                                      return true;
                                                  },
                                                  [] { return true; }};
        SetColorSpaceSources(&kLinear);
    }
    // Copies the intrusive list into a vector of pointers, so that one comparison checks which
    // lights are listed, how many there are and in what order.
    static std::vector<Light*> ManagerOrder()
    {
        std::vector<Light*> order;
        for (Light& light : GetLightManager())
            order.push_back(&light);
        return order;
    }

    // GoogleTest builds a new fixture object for each test, so the device starts every test with
    // empty call records.
    LightRecordingDevice m_Device;
    // Kept apart from m_Objects because the two kinds are destroyed by different functions. A test
    // that destroys an entry early must also take it out of its list, or TearDown would destroy it
    // twice.
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    ShaderKeywordSet m_SavedKeywords;
    int m_ObjectCountAtStart = 0;
};

TEST(LightAttenuation, FollowsTheCurveAndEndsAtTheRange)
{
    // The expected values follow 1 / (1 + 25 d): d = 0.32 gives 1/9 and d = 0.64 gives 1/17.
    // Beyond 0.64 a linear fade (1 - d) / 0.36 is multiplied in, so d = 0.82 gives 1/21.5 times
    // 0.18 / 0.36 = 0.5. From d = 1 on the result is exactly zero.
    const struct
    {
        float d, expected;
    } cases[] = {
        {0.0f, 1.0f},
        {0.32f, 1.0f / 9.0f},
        {0.64f, 1.0f / 17.0f},
        {0.82f, 1.0f / 21.5f * 0.5f}, // half way through the fade
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CalculateLightAttenuation(c.d), c.expected, 1e-6f) << "d " << c.d;
}

TEST_F(LightTest, AResetLightIsAWhitePointLightWithTheDefaultValues)
{
    // Starts as a spot light with changed values, because a light that already held the reset
    // values could not show that Reset writes them.
    Light& light = NewLight(kLightSpot);
    light.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    light.SetIntensity(3.0f);
    light.SetSpotAngle(90.0f);
    light.GetWritableShadowSettings().m_Bias = 2.0f;
    light.SetActuallyLightmapped(true);
    light.Reset();
    // The final colour and the two half-angle values are derived, so they are recomputed from the
    // reset fields before being checked.
    light.RecalculateDerivedData();

    EXPECT_EQ(light.GetType(), kLightPoint);
    EXPECT_EQ(light.GetColor(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(light.GetFinalColor(), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(light.GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(light.GetRenderMode(), kLightRenderModeAuto);
    EXPECT_EQ(light.GetLightmappingMode(), kLightmappingAuto);
    EXPECT_FALSE(light.GetDrawHalo());
    EXPECT_TRUE(light.GetActuallyLightmapped()) << "reset leaves the baking tool's flag alone";
    // The two half-angle values belong to the default 30 degree cone: cot 15 degrees = 3.7320507
    // and 1 / cos 15 degrees = 1.0352762. The shadow resolution is an integer, cast so that it
    // fits the same table; -1 means that the quality level decides.
    const struct
    {
        const char* what;
        float actual, expected;
    } values[] = {
        {"intensity", light.GetIntensity(), 1.0f},
        {"range", light.GetRange(), 10.0f},
        {"spot angle", light.GetSpotAngle(), 30.0f},
        {"cookie size", light.GetCookieSize(), 10.0f},
        {"cot half spot angle", light.GetCotanHalfSpotAngle(), 3.7320507f},
        {"sec half spot angle", light.GetInvCosHalfSpotAngle(), 1.0352762f},
        {"shadow resolution", static_cast<float>(light.GetShadowSettings().m_Resolution), -1.0f},
        {"shadow strength", light.GetShadowSettings().m_Strength, 1.0f},
        {"shadow bias", light.GetShadowSettings().m_Bias, 0.05f},
        {"shadow softness", light.GetShadowSettings().m_Softness, 4.0f},
        {"shadow softness fade", light.GetShadowSettings().m_SoftnessFade, 1.0f},
    };
    for (const auto& v : values)
        EXPECT_NEAR(v.actual, v.expected, 1e-6f) << v.what;
    EXPECT_EQ(light.GetShadows(), 0);
}

TEST_F(LightTest, SettersAndTheConsistencyCheckKeepValuesInTheirRanges)
{
    Light& light = NewLight(kLightSpot);
    // Each row carries its own setter and getter as plain function pointers, which lambdas without
    // captures convert to. The shadow rows write through the writable reference, which cannot
    // clamp, so they need CheckConsistency to bring the value into range. The other rows rely on
    // the setter alone.
    const struct
    {
        const char* what;
        void (*set)(Light&);
        float (*get)(const Light&);
        float expected;
    } cases[] = {
        {"intensity -1", [](Light& l) { l.SetIntensity(-1.0f); }, [](const Light& l) { return l.GetIntensity(); }, 0.0f},
        {"intensity 9", [](Light& l) { l.SetIntensity(9.0f); }, [](const Light& l) { return l.GetIntensity(); }, 8.0f},
        {"intensity 2.5", [](Light& l) { l.SetIntensity(2.5f); }, [](const Light& l) { return l.GetIntensity(); }, 2.5f},
        {"range -1", [](Light& l) { l.SetRange(-1.0f); }, [](const Light& l) { return l.GetRange(); }, 0.0f},
        {"spot angle 200", [](Light& l) { l.SetSpotAngle(200.0f); }, [](const Light& l) { return l.GetSpotAngle(); }, 179.0f},
        {"spot angle 0", [](Light& l) { l.SetSpotAngle(0.0f); }, [](const Light& l) { return l.GetSpotAngle(); }, 1.0f},
        {"bias -1",
         [](Light& l) { l.GetWritableShadowSettings().m_Bias = -1.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_Bias; }, 0.0f},
        {"bias 20",
         [](Light& l) { l.GetWritableShadowSettings().m_Bias = 20.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_Bias; }, 10.0f},
        {"softness 0",
         [](Light& l) { l.GetWritableShadowSettings().m_Softness = 0.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_Softness; }, 1.0f},
        {"softness 9",
         [](Light& l) { l.GetWritableShadowSettings().m_Softness = 9.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_Softness; }, 8.0f},
        {"softness fade 0",
         [](Light& l) { l.GetWritableShadowSettings().m_SoftnessFade = 0.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_SoftnessFade; }, 0.1f},
        {"softness fade 6",
         [](Light& l) { l.GetWritableShadowSettings().m_SoftnessFade = 6.0f; l.CheckConsistency(); },
         [](const Light& l) { return l.GetShadowSettings().m_SoftnessFade; }, 5.0f},
        {"cookie size -3", [](Light& l) { l.SetCookieSize(-3.0f); }, [](const Light& l) { return l.GetCookieSize(); }, 0.0f},
    };
    // All rows share one light. That works because each row writes the field it then reads, so no
    // row depends on what an earlier one left behind.
    for (const auto& c : cases)
    {
        c.set(light);
        EXPECT_FLOAT_EQ(c.get(light), c.expected) << c.what;
    }

    // The spot values follow the clamped angle: 1 degree gives cot and sec of half a degree.
    const float half = 0.5f * 3.14159265f / 180.0f;
    // -5 is clamped to 1 degree, so the derived values must come from the clamped angle and not
    // from the argument. They are read without a call to RecalculateDerivedData, which shows that
    // the setter refreshes them.
    light.SetSpotAngle(-5.0f);
    // The cotangent of half a degree is about 114.6, where a float carries far fewer decimals than
    // near 1, hence the wider tolerance than for the secant, which is about 1.00004.
    EXPECT_NEAR(light.GetCotanHalfSpotAngle(), std::cos(half) / std::sin(half), 1e-2f);
    EXPECT_NEAR(light.GetInvCosHalfSpotAngle(), 1.0f / std::cos(half), 1e-6f);
}

TEST_F(LightTest, OnlySpotAndPointLightsNeedARangeToRender)
{
    // The two limits differ. A spot light is refused at 0.0005 and accepted at 0.001, while a
    // point light needs only a range above zero, so 1e-7 passes. Directional and area lights pass
    // even with range 0.
    const struct
    {
        LightType type;
        float range;
        bool valid;
    } cases[] = {
        {kLightSpot, 0.0005f, false}, {kLightSpot, 0.001f, true},   {kLightPoint, 0.0f, false},
        {kLightPoint, 1e-7f, true},   {kLightDirectional, 0.0f, true}, {kLightArea, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        Light& light = NewLight(c.type);
        light.SetRange(c.range);
        EXPECT_EQ(light.IsValidToRender(), c.valid) << "type " << c.type << " range " << c.range;
    }
    Light& light = NewLight(kLightPoint);
    EXPECT_EQ(light.GetShadowResolution(), 0) << "-1 follows the quality level (none here: 0)";
    // A stored value other than -1 is returned as it is, without asking the quality level.
    light.GetWritableShadowSettings().m_Resolution = 2;
    EXPECT_EQ(light.GetShadowResolution(), 2);
}

TEST_F(LightTest, CookiesOfTheWrongKindAreDroppedAndOnlyANonSquareSpotCookieIsReported)
{
    // A point light takes a cube map, spot and directional lights take a 2D texture, and only the
    // spot light also demands equal sides: 64x32 is dropped there but kept on the directional
    // light.
    const struct
    {
        LightType type;
        int cookieClass;
        int width, height;
        bool kept;
        bool reported;
    } cases[] = {
        {kLightPoint, kTexture2DClassID, 32, 32, false, false},
        {kLightPoint, kCubemapClassID, 32, 32, true, false},
        {kLightSpot, kCubemapClassID, 32, 32, false, false},
        {kLightSpot, kTexture2DClassID, 64, 32, false, true},
        {kLightSpot, kTexture2DClassID, 64, 64, true, false},
        {kLightDirectional, kTexture2DClassID, 64, 32, true, false},
        {kLightDirectional, kCubemapClassID, 16, 16, false, false},
    };
    for (const auto& c : cases)
    {
        Light& light = NewLight(c.type);
        LightTestTexture& cookie = NewTexture(c.cookieClass, c.width, c.height);
        // Created after the light and the texture and renewed for each row, so it holds only what
        // SetCookie reports for this row.
        CapturedReports reports;
        light.SetCookie(PPtr<Texture>(&cookie));
        const std::string label = "type " + std::to_string(c.type) + " cookie class " + std::to_string(c.cookieClass) + " " +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(light.GetCookiePtr() == &cookie, c.kept) << label;
        EXPECT_EQ(reports.Contains("Spotlight cookies must be square (width and height must be equal)"), c.reported)
            << label << ": " << reports.Text();
        // A cookie of the wrong kind is dropped without a word, so every row that expects no
        // report must leave the console completely empty, not merely free of the one message.
        if (!c.reported)
        {
            EXPECT_TRUE(reports.Console().empty()) << label << ": " << reports.Text();
        }
    }
}

TEST_F(LightTest, EachTypeBindsItsLightTextureAndKeyword)
{
    // An id of 0 stands for no built-in texture in the rows below. If the attenuation texture were
    // 0 as well, the point light row would pass without proving anything, so the test stops here.
    ASSERT_NE(GetLightAttenuationTexture(), 0) << "the built-in textures are made on the test device";
    RenderSettings& settings = InstallRenderSettings();
    // A different object from the light's own cookie, so the last row can show that a spot light's
    // own cookie wins over the scene's.
    LightTestTexture& sceneSpotCookie = NewTexture(kTexture2DClassID, 16, 16);
    LightTestTexture& square = NewTexture(kTexture2DClassID, 32, 32);
    LightTestTexture& cube = NewTexture(kCubemapClassID, 8, 8);
    const int lightTexture0 = FastPropertyName("_LightTexture0").index;

    struct LightTextureCase
    {
        const char* what;
        LightType type;
        Texture* cookie;
        bool sceneCookie;
        Texture* expectedTexture;
        // The built-in device texture bound without a texture object: none, the attenuation
        // lookup, or the falloff texture standing in for a missing spot cookie.
        enum { kNoBuiltin, kAttenuation, kFalloff } builtin;
        LightTextureMode mode;
        int keyword;
    };
    const LightTextureCase cases[] = {
        {"point", kLightPoint, nullptr, false, nullptr, LightTextureCase::kAttenuation, kLightTexturePoint, kKeywordPoint},
        {"point with cookie", kLightPoint, &cube, false, &cube, LightTextureCase::kNoBuiltin, kLightTexturePoint, kKeywordPointCookie},
        {"directional", kLightDirectional, nullptr, false, nullptr, LightTextureCase::kNoBuiltin, kLightTextureNone, kKeywordDirectional},
        {"directional with cookie", kLightDirectional, &square, false, &square, LightTextureCase::kNoBuiltin,
         kLightTextureDirectionalCookie, kKeywordDirectionalCookie},
        {"spot", kLightSpot, nullptr, false, nullptr, LightTextureCase::kFalloff, kLightTextureSpot, kKeywordSpot},
        {"spot with the scene's cookie", kLightSpot, nullptr, true, &sceneSpotCookie, LightTextureCase::kNoBuiltin, kLightTextureSpot,
         kKeywordSpot},
        {"spot with cookie", kLightSpot, &square, true, &square, LightTextureCase::kNoBuiltin, kLightTextureSpot, kKeywordSpot},
    };
    // Turns a row's choice into a device texture id when the row is checked; 0 means that no
    // built-in texture is expected.
    const auto expectedBuiltin = [](const LightTextureCase& c) {
        return c.builtin == LightTextureCase::kAttenuation ? GetLightAttenuationTexture()
               : c.builtin == LightTextureCase::kFalloff   ? GetBuiltinFalloffTexture()
                                              : 0;
    };
    for (const auto& c : cases)
    {
        // The reference is built from the instance ID because the test texture is not a C++
        // Texture2D; it only carries that class id. It is set before the light exists, so the
        // light chooses its texture with this row's scene cookie in place.
        settings.SetSpotCookie(c.sceneCookie ? PPtr<Texture2D>(sceneSpotCookie.GetInstanceID()) : PPtr<Texture2D>());
        Light& light = NewLight(c.type);
        light.SetCookie(PPtr<Texture>(c.cookie));
        // A light texture is either a texture object or a built-in device id, and the rows check
        // both sides: where one is expected, the other must be null or 0. The plain directional
        // light has neither.
        const LightTextureRef& texture = light.GetLightTexture();
        EXPECT_EQ(texture.texture.Get(), c.expectedTexture) << c.what;
        EXPECT_EQ(texture.builtinTextureID, expectedBuiltin(c)) << c.what;
        EXPECT_EQ(light.GetLightTextureMode(), c.mode) << c.what;
        EXPECT_EQ(light.GetLightKeyword(), c.keyword) << c.what;

        // The keyword set: this light's kind alone among the five, other keywords untouched.
        ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
        for (int k = 0; k < 5; ++k)
            keywords.Enable(k);
        // Lies outside the five light kinds with indices 0 to 4. All five are switched on
        // beforehand so that SetLightKeyword must turn four of them off, while this one must
        // survive.
        keywords.Enable(kKeywordShadowsSoft);
        light.SetLightKeyword();
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(keywords.IsEnabled(k), k == c.keyword) << c.what << " keyword " << k;
        EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSoft)) << c.what;

        // "_LightTexture0" in the global sheet: the texture object, or the built-in device texture.
        Quillan::PropertySheet& global = *Quillan::PropertySheet::GetGlobal();
        // Puts id 0 into the property first. This makes sure the entry exists and removes what the
        // previous row bound, so a light without a texture can be told from one that binds
        // something.
        global.SetTextureWithID(lightTexture0, 0, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
        light.SetLightColorAndTexture(0.5f);
        const auto entry = global.GetTexEnvs().find(lightTexture0);
        ASSERT_NE(entry, global.GetTexEnvs().end()) << c.what;
        if (c.expectedTexture != nullptr)
            EXPECT_EQ(entry->second.texEnv->GetTexture(), c.expectedTexture) << c.what;
        else
            EXPECT_EQ(entry->second.texEnv->GetTextureID(), expectedBuiltin(c))
                << c.what << ": a light without texture leaves the property as it was";
    }
}

TEST_F(LightTest, TheFinalColourIsLinearisedInLinearSpaceAndScaledForTheDevice)
{
    Light& light = NewLight(kLightPoint);
    light.SetIntensity(2.0f);
    // One channel for each branch of the linear conversion tested below: 0.5 lies on the curved
    // part, 2.0 is above one and 0.02 is on the straight part near black. With intensity 2 in
    // gamma space they simply double, and so does alpha, from 0.5 to 1.
    light.SetColor(ColorRGBAf(0.5f, 2.0f, 0.02f, 0.5f));
    EXPECT_EQ(light.GetFinalColor(), ColorRGBAf(1.0f, 4.0f, 0.04f, 1.0f)) << "gamma space: colour times intensity";

    UseLinearColorSpace();
    light.RecalculateDerivedData();
    const ColorRGBAf final = light.GetFinalColor();
    // The colour is converted first and multiplied by the intensity afterwards: 0.5 becomes about
    // 0.214 and then 0.428. Scaling before the conversion would give 1.0 instead.
    EXPECT_NEAR(final.r, std::pow((0.5f + 0.055f) / 1.055f, 2.4f) * 2.0f, 1e-5f);
    // Above one the expected conversion is a plain power of 2.4, without the offset and divisor of
    // the curved part: 2.0 becomes about 5.28, then 10.56 after the intensity.
    EXPECT_NEAR(final.g, std::pow(2.0f, 2.4f) * 2.0f, 1e-4f);
    EXPECT_NEAR(final.b, 0.02f / 12.92f * 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(final.a, 1.0f) << "alpha is never converted";

    // The factor is applied on top of the final colour only for what goes to the device. The value
    // is read back from the null device's built-in parameters, where SetLightColorAndTexture has
    // put it.
    light.SetLightColorAndTexture(0.25f);
    const BuiltinVector& onDevice = m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0Forward);
    EXPECT_FLOAT_EQ(onDevice.x, final.r * 0.25f);
    EXPECT_FLOAT_EQ(onDevice.y, final.g * 0.25f);
    EXPECT_FLOAT_EQ(onDevice.z, final.b * 0.25f);
    EXPECT_FLOAT_EQ(onDevice.w, final.a * 0.25f) << "all four channels are scaled";
}

TEST_F(LightTest, TheDeviceRecordFollowsTheTypeAndIsRebuiltAfterAChange)
{
    // Each light at (1, 2, 3) turned a quarter about +Y: its forward axis is +X.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f);
    // Spot and point lights give their world position with w = 1; a directional light gives its
    // forward axis with w = 0 in the same slot. The attenuation is 25 / range squared, so range 4
    // gives 25/16, and 0 for a directional light. A spot angle of -1 marks a light without a cone.
    const struct
    {
        LightType type;
        float position[4];
        float spotDirection[4];
        float quadAtten;
        float spotAngle;
    } cases[] = {
        {kLightSpot, {1, 2, 3, 1}, {1, 0, 0, 0}, 25.0f / 16.0f, 40.0f},
        {kLightDirectional, {1, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, -1.0f},
        {kLightPoint, {1, 2, 3, 1}, {1, 0, 0, 0}, 25.0f / 16.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        Light& light = NewLight(c.type);
        Transform& transform = *light.GetGameObjectPtr()->GetTransformPtr();
        transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        transform.SetRotation(turn);
        light.SetRange(4.0f);
        light.SetSpotAngle(40.0f);
        light.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        VertexLightDesc record;
        light.GetVertexLight(record);
        EXPECT_EQ(record.type, c.type);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(record.position[i], c.position[i], 1e-5f) << "type " << c.type << " position " << i;
            EXPECT_NEAR(record.spotDirection[i], c.spotDirection[i], 1e-5f) << "type " << c.type << " direction " << i;
        }
        EXPECT_FLOAT_EQ(record.quadAtten, c.quadAtten) << "type " << c.type;
        EXPECT_FLOAT_EQ(record.spotAngle, c.spotAngle) << "type " << c.type;
        EXPECT_FLOAT_EQ(record.range, 4.0f);
        EXPECT_FLOAT_EQ(record.color[1], 0.25f);

        // The vector is emptied first, so that the size check below proves this one
        // SetupVertexLight call reached the device exactly once.
        m_Device.setLightCalls.clear();
        // With factor 0.5 the red channel goes from 0.5 to 0.25 and blue from 1 to 0.5, while
        // alpha stays at 0.5. This differs from SetLightColorAndTexture, which scales alpha too.
        light.SetupVertexLight(2, 0.5f);
        ASSERT_EQ(m_Device.setLightCalls.size(), 1u);
        EXPECT_EQ(m_Device.setLightCalls[0].index, 2);
        // Refers into the recorded vector, so it must not be used after the vector is cleared
        // further down.
        const VertexLightDesc& sent = m_Device.setLightCalls[0].light;
        EXPECT_FLOAT_EQ(sent.color[0], 0.25f);
        EXPECT_FLOAT_EQ(sent.color[2], 0.5f);
        EXPECT_FLOAT_EQ(sent.color[3], 0.5f) << "alpha is not scaled";
        EXPECT_FLOAT_EQ(sent.quadAtten, c.quadAtten);

        // A new range invalidates the cached record.
        light.SetRange(5.0f);
        m_Device.setLightCalls.clear();
        // Would still deliver range 4 if SetRange left the record built for the previous call in
        // place.
        light.SetupVertexLight(0, 1.0f);
        ASSERT_EQ(m_Device.setLightCalls.size(), 1u);
        EXPECT_FLOAT_EQ(m_Device.setLightCalls[0].light.range, 5.0f) << "type " << c.type;
    }
}

TEST_F(LightTest, TheLightMatrixMapsIntoTheLightTextureOfEachMode)
{
    // A light at z = 5 looking along +Z; a world point 4 ahead of it and 2 to the side.
    const Vector3f point(2.0f, 0.0f, 9.0f);
    // Multiplies the matrix by the point with an implied fourth component of 1 and does not divide
    // by w, so the tests can check w itself.
    const auto transformed = [](const Matrix4x4f& m, const Vector3f& p) {
        float out[4];
        for (int row = 0; row < 4; ++row)
            out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
        return std::vector<float>(out, out + 4);
    };

    Light& point8 = NewLight(kLightPoint);
    point8.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // Relative to the light the point is (2, 0, 4). Divided by range 8 this is (0.25, 0, 0.5), and
    // powers of two keep it exact, so the comparison needs no tolerance.
    point8.SetRange(8.0f);
    Matrix4x4f out;
    point8.GetLightMatrix(point8.GetWorldToLocalMatrix(), out);
    EXPECT_EQ(transformed(out, point), (std::vector<float>{0.25f, 0.0f, 0.5f, 1.0f})) << "point: light space over the range";

    Light& spot = NewLight(kLightSpot);
    spot.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    spot.SetRange(8.0f);
    spot.SetSpotAngle(90.0f); // cot 45 degrees = 1: w = 2 z
    spot.GetLightMatrix(spot.GetWorldToLocalMatrix(), out);
    // The scaled point is again (0.25, 0, 0.5), and w = 2 z / cot = 2 * 0.5 / 1 = 1. On the edge
    // of this cone x equals z, so x / w is 0.5 there, which puts the cone's edge half a texture
    // from the centre.
    const std::vector<float> spotOut = transformed(out, point);
    EXPECT_NEAR(spotOut[0], 0.25f, 1e-6f);
    EXPECT_NEAR(spotOut[2], 0.5f, 1e-6f);
    EXPECT_NEAR(spotOut[3], 1.0f, 1e-5f) << "spot: the projection's w is 2 / cot(half angle) times z";

    Light& directional = NewLight(kLightDirectional);
    // The cookie is needed for the case itself: without one a directional light has no light
    // texture and GetLightMatrix would leave the matrix alone, as the last part of this test
    // shows.
    directional.SetCookie(PPtr<Texture>(&NewTexture(kTexture2DClassID, 16, 16)));
    // The light stands unrotated at the origin, so the world point (2, 0, 9) is also its local
    // one. Dividing by size 4 and moving by half a tile gives 2 / 4 + 0.5 = 1 and 0 / 4 + 0.5 =
    // 0.5; depth is flattened to 0.
    directional.SetCookieSize(4.0f);
    directional.GetLightMatrix(directional.GetWorldToLocalMatrix(), out);
    EXPECT_EQ(transformed(out, point), (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f})) << "directional cookie: tiles of the cookie size";

    Light& plain = NewLight(kLightDirectional);
    Matrix4x4f untouched;
    // A translation that none of the cases above would produce, so that any write to the matrix
    // shows up in the byte comparison.
    untouched.SetTranslate(Vector3f(7.0f, 7.0f, 7.0f));
    out = untouched;
    plain.GetLightMatrix(plain.GetWorldToLocalMatrix(), out);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof(out)), 0) << "no light texture: the matrix is left as it was";
}

TEST_F(LightTest, TheManagerListsEnabledLightsInOrderAndFiltersByTypeAndLayer)
{
    Light& a = NewLight(kLightPoint, "A");
    Light& b = NewLight(kLightSpot, "B");
    Light& c = NewLight(kLightPoint, "C");
    // Limits C to layer 3, while A and B keep the default mask with all layers. Changing the mask
    // does not move C within the list.
    c.SetCullingMask(1u << 3);
    EXPECT_EQ(ManagerOrder(), (std::vector<Light*>{&a, &b, &c}));
    EXPECT_EQ(GetLightManager().size(), 3u);

    a.SetEnabled(false);
    EXPECT_EQ(ManagerOrder(), (std::vector<Light*>{&b, &c}));
    a.SetEnabled(true);
    EXPECT_EQ(ManagerOrder(), (std::vector<Light*>{&b, &c, &a})) << "re-enabled lights go to the tail";
    // A light can be in the list only once: adding B again unlinks it from the front and links it
    // at the end, so no duplicate appears.
    GetLightManager().AddLight(b);
    EXPECT_EQ(ManagerOrder(), (std::vector<Light*>{&c, &a, &b})) << "adding a listed light moves it to the tail";

    // The results keep the list order, which is now C, A, B. Layer 3 finds both point lights,
    // layer 0 only A. Layers 32 and -1 lie outside the 32 bits of the mask and must match nothing,
    // even for A, whose mask has every bit set.
    const struct
    {
        LightType type;
        int layer;
        std::vector<Light*> expected;
    } queries[] = {
        {kLightPoint, 3, {&c, &a}},
        {kLightPoint, 0, {&a}},
        {kLightSpot, 31, {&b}},
        {kLightDirectional, 0, {}},
        {kLightPoint, 32, {}},
        {kLightPoint, -1, {}},
    };
    for (const auto& q : queries)
    {
        dynamic_array<Light*> found(kMemTempAlloc);
        GetLightManager().GetLights(q.type, q.layer, found);
        EXPECT_EQ(std::vector<Light*>(found.begin(), found.end()), q.expected) << "type " << q.type << " layer " << q.layer;
    }

    // A destroyed light leaves the list; destroying the manager unlinks the rest.
    DestroyObjectChecked(m_GameObjects[2]);
    // Index 2 is C's game object, which was just destroyed. It is erased so that TearDown does not
    // destroy it a second time, and the reference to C must not be used from here on.
    m_GameObjects.erase(m_GameObjects.begin() + 2);
    EXPECT_EQ(ManagerOrder(), (std::vector<Light*>{&a, &b}));
    // Done while A and B are still alive, to show that the manager unlinks its lights and does not
    // leave them pointing into a dead list.
    DestroyLightManager();
    EXPECT_FALSE(a.GetListNode().IsLinked());
    EXPECT_FALSE(b.GetListNode().IsLinked());
    // A and B are destroyed later, in TearDown, and the class clean-up follows. Both expect a
    // manager to be there, so a new one takes the place of the destroyed one.
    CreateLightManager();
}

TEST_F(LightTest, MovingALightUpdatesItsCachedPositionAndMatrix)
{
    Light& light = NewLight(kLightPoint);
    Transform& transform = *light.GetGameObjectPtr()->GetTransformPtr();
    transform.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // No update is called by hand: the transform's change message has to reach the light and
    // refresh its cached position.
    EXPECT_EQ(light.GetWorldPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    // The matrix leads from the world into the light's space, so a light at x = 3 has -3 in its
    // translation column.
    EXPECT_FLOAT_EQ(light.GetWorldToLocalMatrix().Get(0, 3), -3.0f);
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(light.GetWorldToLocalMatrix().Get(0, 0), 1.0f) << "scale is ignored";

    // A disabled light does not follow until it is enabled again.
    light.SetEnabled(false);
    transform.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(light.GetWorldPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    // Enabling reads the transform afresh, so the move that was missed while the light was off is
    // caught up here.
    light.SetEnabled(true);
    EXPECT_EQ(light.GetWorldPosition(), Vector3f(0.0f, 1.0f, 0.0f));
}

TEST_F(LightTest, TheHaloFollowsTheHaloStrengthAndGoesWithTheLight)
{
    SetLightHaloCalls(&kRecordingHaloCalls);
    RenderSettings& settings = InstallRenderSettings();
    // The expected bytes are the colour times k, where k = strength * intensity * alpha, and the
    // size is strength times the default range of 10. Row two has k = 1 * 1 * 0.5, so red is
    // 127.5, rounded to 128, and alpha is 0.5 * 0.5 * 255, rounded to 64. Row four has k = 4 and
    // stops at 255.
    const struct
    {
        float strength;
        ColorRGBAf color;
        float intensity;
        ColorRGBA32 expectedColor;
        float expectedSize;
    } cases[] = {
        {0.5f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 2.0f, ColorRGBA32(255, 128, 64, 255), 5.0f},
        {1.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 0.5f), 1.0f, ColorRGBA32(128, 64, 32, 64), 10.0f}, // k = 0.5
        {0.0f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, ColorRGBA32(0, 0, 0, 0), 0.0f},
        {1.0f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 4.0f, ColorRGBA32(255, 255, 255, 255), 10.0f}, // clamped
    };
    for (const auto& c : cases)
    {
        settings.SetHaloStrength(c.strength);
        Light& light = NewLight(kLightPoint);
        light.GetGameObjectPtr()->SetLayer(4);
        light.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        light.SetColor(c.color);
        light.SetIntensity(c.intensity);
        // Emptied just before the halo is switched on, so that the check for a non-empty log
        // proves this light sent an update.
        s_Hooks.haloUpdates.clear();
        light.SetDrawHalo(true);
        EXPECT_EQ(light.GetHaloHandle(), 1);
        ASSERT_FALSE(s_Hooks.haloUpdates.empty());
        const HookLog::HaloUpdate& update = s_Hooks.haloUpdates.back();
        EXPECT_EQ(update.id, 1);
        EXPECT_EQ(update.color.r, c.expectedColor.r) << "strength " << c.strength;
        EXPECT_EQ(update.color.g, c.expectedColor.g) << "strength " << c.strength;
        EXPECT_EQ(update.color.b, c.expectedColor.b) << "strength " << c.strength;
        EXPECT_EQ(update.color.a, c.expectedColor.a) << "strength " << c.strength;
        EXPECT_FLOAT_EQ(update.size, c.expectedSize);
        EXPECT_EQ(update.position, Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(update.layerMask, 1u << 4);

        // Every light receives id 1 from the hook, so the log is cleared for each row to tie the
        // single deletion to the light being disabled.
        s_Hooks.deletedHalos.clear();
        light.SetEnabled(false);
        EXPECT_EQ(s_Hooks.deletedHalos, std::vector<int>{1});
        EXPECT_EQ(light.GetHaloHandle(), 0);
    }

    // A manager that hands out id 0 leaves the light without a halo; no manager at all likewise.
    s_Hooks.nextHaloID = 0;
    s_Hooks.haloUpdates.clear();
    Light& refused = NewLight(kLightPoint);
    refused.SetDrawHalo(true);
    EXPECT_EQ(refused.GetHaloHandle(), 0);
    EXPECT_TRUE(s_Hooks.haloUpdates.empty());
    // The hook would now hand out 5, but with the table removed nobody can ask it, so the light
    // must stay at 0 and the update must get by without a table.
    SetLightHaloCalls(nullptr);
    s_Hooks.nextHaloID = 5;
    refused.UpdateHalo();
    EXPECT_EQ(refused.GetHaloHandle(), 0);
}

TEST_F(LightTest, TheFlareIsAddedWhileTheFlareResolvesAndTheLightIsOn)
{
    SetLightFlareCalls(&kRecordingFlareCalls);
    RenderSettings& settings = InstallRenderSettings();
    // Strength and fade speed come from the scene's settings rather than from the light. They are
    // set before the light gets its flare, so the first update already carries them.
    settings.SetFlareStrength(0.75f);
    settings.SetFlareFadeSpeed(6.0f);
    // Produced by class id and held as a plain Object, since the test needs only its instance ID
    // and the fact that it is loaded.
    Object* flare = Object::Produce(kFlareClassID, 0, kMemBaseObject, kCreationModeMainThread);
    m_Objects.push_back(flare);

    Light& light = NewLight(kLightDirectional);
    light.GetGameObjectPtr()->GetTransformPtr()->SetRotation(
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(light.GetFlareHandle(), -1);
    light.SetFlare(PPtr<Flare>(flare->GetInstanceID()));
    EXPECT_EQ(light.GetFlareHandle(), 0);
    ASSERT_FALSE(s_Hooks.flareUpdates.empty());
    // A copy, not a reference: the changes of type and position below add more entries, which may
    // move the vector's storage.
    const HookLog::FlareUpdate update = s_Hooks.flareUpdates.back();
    EXPECT_EQ(update.flareID, flare->GetInstanceID());
    EXPECT_TRUE(update.directional);
    EXPECT_NEAR(update.where.x, 1.0f, 1e-5f) << "a directional flare gets the forward direction";
    EXPECT_FLOAT_EQ(update.brightness, 0.75f);
    EXPECT_FLOAT_EQ(update.fadeSpeed, 6.0f);
    EXPECT_EQ(update.color, light.GetFinalColor());
    EXPECT_EQ(update.layerMask, 1u);
    EXPECT_EQ(update.ignoreLayers, 6u);

    light.SetType(kLightPoint);
    light.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 4.0f, 0.0f));
    EXPECT_FALSE(s_Hooks.flareUpdates.back().directional);
    EXPECT_EQ(s_Hooks.flareUpdates.back().where, Vector3f(0.0f, 4.0f, 0.0f));

    // A reference that no longer resolves counts as no flare.
    Object::DestroySingleObject(flare);
    // The flare was the last object added to m_Objects, so this removes exactly its entry.
    // NewLight does not disturb that, because it adds to the other list.
    m_Objects.pop_back();
    // Has the light look up its flare again. The stored reference is still set, but its object is
    // gone, so the light must give back handle 0 and return to -1.
    light.UpdateFlare();
    EXPECT_EQ(s_Hooks.deletedFlares, std::vector<int>{0});
    EXPECT_EQ(light.GetFlareHandle(), -1);
}

TEST_F(LightTest, StoredFormRoundTripsEveryFieldWithItsFlagsAndRemapOrder)
{
    // The values set below differ from those of a reset light, so a field that is skipped when
    // writing or reading shows up as its default.
    Light& written = NewLight(kLightSpot);
    LightTestTexture& cookie = NewTexture(kTexture2DClassID, 32, 32);
    written.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    written.SetIntensity(2.0f);
    written.SetRange(12.0f);
    written.SetSpotAngle(45.0f);
    written.SetCookieSize(3.0f);
    written.SetCookie(PPtr<Texture>(&cookie));
    // No object in this test has this id. The reference is compared only by its instance ID, so
    // the round trip and the remap order can be checked without a real flare.
    written.SetFlare(PPtr<Flare>(4242));
    written.SetShadows(2);
    written.GetWritableShadowSettings().m_Resolution = 3;
    written.GetWritableShadowSettings().m_Bias = 0.5f;
    written.SetDrawHalo(true);
    written.SetActuallyLightmapped(true);
    written.SetRenderMode(kLightRenderModeNotImportant);
    written.SetCullingMask(0x30u);
    written.SetLightmappingMode(kLightmappingBakedOnly);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);

    auto* read = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read);
    // The returned position must be the end of the data: a reader that stops early or runs past it
    // disagrees with the writer about the layout, even if the checked fields happen to match.
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetType(), kLightSpot);
    EXPECT_EQ(read->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(read->GetIntensity(), 2.0f);
    EXPECT_EQ(read->GetRange(), 12.0f);
    EXPECT_EQ(read->GetSpotAngle(), 45.0f);
    EXPECT_EQ(read->GetCookieSize(), 3.0f);
    // The stored reference is looked up among the loaded objects, so it leads back to the very
    // same cookie, which is still alive.
    EXPECT_EQ(read->GetCookiePtr(), &cookie);
    EXPECT_EQ(read->GetFlare().GetInstanceID(), 4242);
    EXPECT_EQ(read->GetShadows(), 2);
    EXPECT_EQ(read->GetShadowSettings().m_Resolution, 3);
    EXPECT_EQ(read->GetShadowResolution(), 3);
    EXPECT_EQ(read->GetShadowSettings().m_Bias, 0.5f);
    EXPECT_TRUE(read->GetDrawHalo());
    EXPECT_TRUE(read->GetActuallyLightmapped());
    EXPECT_EQ(read->GetRenderMode(), kLightRenderModeNotImportant);
    EXPECT_EQ(read->GetCullingMask(), 0x30u);
    EXPECT_EQ(read->GetLightmappingMode(), kLightmappingBakedOnly);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Light");
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    const std::vector<std::string> lightFields = {"m_Type",     "m_Color",     "m_Intensity", "m_Range",
                                                  "m_SpotAngle", "m_CookieSize", "m_Shadows",   "m_Cookie",
                                                  "m_DrawHalo", "m_ActuallyLightmapped", "m_Flare", "m_RenderMode",
                                                  "m_CullingMask", "m_Lightmapping"};
    // Guards the subtraction from the end just below, which would step before the beginning if
    // there were fewer names.
    ASSERT_GE(names.size(), lightFields.size());
    // Only the tail is compared, because the fields of the base classes come first in the tree and
    // are not this test's concern.
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(lightFields.size()), names.end()), lightFields);
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } fields[] = {
        {"m_Type", "int", 0x800},           {"m_Color", "ColorRGBA", 0x800}, {"m_Intensity", "float", 0},
        {"m_Range", "float", 0x800},        {"m_SpotAngle", "float", 0x800}, {"m_Shadows", "ShadowSettings", 0},
        {"m_Shadows.m_Type", "int", 0x800}, {"m_Shadows.m_SoftnessFade", "float", 0},
        {"m_Cookie", "PPtr<Texture>", 0},   {"m_DrawHalo", "bool", 0x800},  {"m_ActuallyLightmapped", "bool", 0x800000},
        {"m_Flare", "PPtr<Flare>", 0},      {"m_CullingMask", "BitField", 0}, {"m_Lightmapping", "int", 0},
    };
    // A path with a dot steps into a nested field, as m_Shadows.m_Type does; this tells the shadow
    // type apart from the light's own m_Type.
    for (const auto& f : fields)
    {
        const TypeTree* field = FindTypeTreeByPath(tree, f.path);
        ASSERT_NE(field, nullptr) << f.path;
        EXPECT_STREQ(field->m_TypeName.c_str(), f.type) << f.path;
        // Only the two bits 0x800 and 0x800000 are compared. Other flags a field may carry do not
        // make the test fail.
        EXPECT_EQ(field->m_MetaFlags & 0x800800u, f.flags) << f.path;
    }

    // Notes each reference in the order the transfer visits it and returns the id unchanged, so
    // the light is not altered by the pass.
    struct Remapper : GenerateIDFunctor
    {
        std::vector<int> seen;
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID;
        }
    } remapper;
    PPtrRemapTransfer remap(0, &remapper, true);
    read->RunTransfer(remap);
    ASSERT_GE(remapper.seen.size(), 2u);
    // Only the last two ids are compared, since references held by the base classes are visited
    // earlier. The order matters because ids handed out during a remap depend on it.
    EXPECT_EQ(std::vector<int>(remapper.seen.end() - 2, remapper.seen.end()),
              (std::vector<int>{cookie.GetInstanceID(), 4242}))
        << "the cookie, then the flare";
}

TEST_F(LightTest, DamagedStoredLightsLoadAsUsableLightsWithAClearReport)
{
    // A light without game object, so that the lights read from its data belong to none either.
    auto* standalone = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(standalone);
    Light& written = *standalone;
    // This light is made directly and not as part of a game object, so it is brought to its
    // default values first. The white colour set here is what the checks on the record expect
    // later.
    written.Reset();
    written.SetType(kLightSpot);
    written.SetRange(6.0f);
    written.SetSpotAngle(50.0f);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);
    // The light's part begins with m_Type: find it right after the Behaviour part by rewriting
    // the type of a second write and comparing.
    written.SetType(kLightDirectional);
    const dynamic_array<uint8_t> other = WriteObjectBytes(written);
    // The two writes differ only in the light type, so equal lengths are needed for a comparison
    // byte by byte to make sense.
    ASSERT_EQ(bytes.size(), other.size());
    // Finds the start of m_Type as the first byte that differs. This relies on the low byte of the
    // integer being stored first, because two small type values differ only there.
    size_t typeOffset = 0;
    while (typeOffset < bytes.size() && bytes[typeOffset] == other[typeOffset])
        ++typeOffset;
    // Fails both when no difference was found and when the four bytes of the type would not fit
    // before the end, so the overwrite below stays within the data.
    ASSERT_LT(typeOffset + 4, bytes.size());

    // 7 and -3 lie outside the known types and must be reported when the device record is built; 3
    // is a known type that passes without a report.
    const struct
    {
        int32_t storedType;
        bool reported;
    } cases[] = {{7, true}, {-3, true}, {3, false}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> damaged(bytes);
        std::memcpy(damaged.data() + typeOffset, &c.storedType, sizeof(c.storedType));
        auto* read = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        // Only a value is damaged, not the layout, so the reader must still consume all of the
        // data.
        ASSERT_EQ(ReadObjectBytes(*read, damaged), damaged.size());
        read->CheckConsistency();
        read->AwakeAfterLoad(kAwakeReadOnMainThread);
        // The unknown type is kept as it was stored: neither the consistency check nor the awake
        // step replaces it. Code that branches on the type therefore has to cope with values
        // outside the enumeration.
        EXPECT_EQ(static_cast<int>(read->GetType()), c.storedType);
        EXPECT_TRUE(read->IsValidToRender());

        // Capturing starts only after loading, so the report must come from GetVertexLight and not
        // from the reading before it.
        CapturedReports reports;
        VertexLightDesc record;
        read->GetVertexLight(record);
        EXPECT_EQ(reports.Contains("Unsupported light type"), c.reported) << c.storedType << ": " << reports.Text();
        EXPECT_FLOAT_EQ(record.range, 6.0f) << "colour and range are still written";
        EXPECT_FLOAT_EQ(record.color[0], 1.0f);
    }

    // A stream cut inside the light's part reads what it holds; the rest keeps its defaults and the
    // repairs still apply.
    dynamic_array<uint8_t> cut(bytes);
    // Keeps the four bytes of m_Type and the first four of m_Color. Everything after that,
    // including range and spot angle, is missing from the stream.
    cut.resize_uninitialized(typeOffset + 8);
    auto* partial = static_cast<Light*>(Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(partial);
    {
        CapturedReports reports;
        ReadObjectBytes(*partial, cut);
        EXPECT_TRUE(reports.Contains("is corrupted")) << reports.Text();
        // The same two steps as for a complete light: repair the values first, then let the light
        // derive its data from them. They run although the read reported damage.
        partial->CheckConsistency();
        partial->AwakeAfterLoad(kAwakeReadOnMainThread);
    }
    // The type lies before the cut and must have been read. Range and angle lie behind it, so they
    // are only required to be within their permitted limits, not to have a certain value.
    EXPECT_EQ(partial->GetType(), kLightSpot);
    EXPECT_GE(partial->GetRange(), 0.0f);
    EXPECT_GE(partial->GetSpotAngle(), 1.0f);
    EXPECT_LE(partial->GetSpotAngle(), 179.0f);
}
} // namespace
