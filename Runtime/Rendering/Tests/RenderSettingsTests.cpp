// The render settings: reset values and repairs, fog and ambient as the device receives them (in
// gamma and linear colour space), the fog factor, the halo and attenuation textures bound on load,
// the default spot cookie, the class set-up of the light manager, and the stored form with its
// older field name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Tests/LightTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

namespace
{
// As a vector the four components compare in one EXPECT_EQ, and a failure prints all of them.
std::vector<float> Vector4(const BuiltinVector& v) { return {v.x, v.y, v.z, v.w}; }

// The offset of the first byte in which two writes of the same object differ.
size_t FirstDifference(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // If one write is a prefix of the other, or both are equal, this ends at the shorter size, so
    // a caller must check the result against the size before using it.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

// A global, because the callbacks below are plain functions without captures.
int s_HaloUpdates = 0;
// Only the second callback counts. The first returns a fixed 1 and the third does nothing, so
// s_HaloUpdates is the number of halo updates since a test last set it to 0.
const LightHaloCalls kCountingHaloCalls = {
    [] { return 1; },
    [](int, const Vector3f&, const ColorRGBA32&, float, uint32_t) { ++s_HaloUpdates; },
    [](int) {},
};

// Gives each test a fresh RenderSettings, installed in the manager context, with a recording
// device whose built-in parameters show what the settings sent. Changes to process-wide state,
// such as the colour space, the fog mode and the halo calls, are undone in TearDown.
class RenderSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureLightTestClassesRegistered(); }
    void SetUp() override
    {
        // Taken before anything is created, so TearDown can compare against it.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Light::InitializeClass();
        InitializeMessageHandlers();
        Quillan::InitializeQuillanRuntime();
        SetGfxDevice(&m_Device);
        // The light manager, then the built-in textures, as the class set-up makes them.
        RenderSettings::InitializeClass();
        RenderSettings::PostInitializeClass();
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
        // Zeroed last, so nothing done during the set-up is counted.
        s_HaloUpdates = 0;
    }
    // The lights go first, while the settings and the light manager still exist. The settings
    // leave the context before they are destroyed, so the context never points at a dead object.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        Object::DestroySingleObject(m_Settings);
        // These three are process-wide. Left as they are, linear colour space from one test would
        // change the fog and ambient values the next one expects.
        SetLightHaloCalls(nullptr);
        SetColorSpaceSources(nullptr);
        Quillan::SetSceneFogMode(0);
        RenderSettings::CleanupClass();
        CleanupBuiltinTextures();
        Quillan::CleanupQuillanRuntime();
        SetGfxDevice(nullptr);
        GameObject::CleanupClass();
        // Compared only after every clean-up, so objects that belong to the class set-ups are not
        // counted as left over.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    static void UseLinearColorSpace()
    {
        // Static, because the sources stay in use after this function returns, until TearDown
        // resets them.
        static const ColorSpaceSources kLinear = {[](int32_t& space) {
                                                      space = kLinearColorSpace;
                                                      return true;
                                                  },
                                                  [] { return true; }};
        SetColorSpaceSources(&kLinear);
    }
    std::vector<float> DeviceVector(int index) const
    {
        return Vector4(m_Device.GetBuiltinParamValues().GetVectorParam(index));
    }
    // Reads the bytes into a new object and checks that all of them were used. Neither Reset,
    // CheckConsistency nor AwakeAfterLoad is called, so the getters show exactly what was stored,
    // out-of-range values included.
    RenderSettings* ReadBack(const dynamic_array<uint8_t>& bytes)
    {
        auto* read = static_cast<RenderSettings*>(
            Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(read);
        EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
        return read;
    }

    LightRecordingDevice m_Device;
    RenderSettings* m_Settings = nullptr;
    std::vector<GameObject*> m_GameObjects;
    // Destroyed through the pointer in TearDown, so an object that a test destroys itself must not
    // be added.
    std::vector<Object*> m_Objects;
    int m_ObjectCountAtStart = 0;
};

// A few fields are first moved off their defaults, so the checks show that Reset writes them and
// not merely that a new object starts that way.
TEST_F(RenderSettingsTest, ResetGivesTheDefaultLook)
{
    m_Settings->SetUseFog(true);
    m_Settings->SetHaloStrength(0.9f);
    m_Settings->SetAmbientLight(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    m_Settings->Reset();
    EXPECT_EQ(m_Settings->GetAmbientLight(), ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(m_Settings->GetFogColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_FALSE(m_Settings->GetUseFog());
    EXPECT_EQ(m_Settings->GetFogMode(), kFogExp2);
    const struct
    {
        const char* what;
        float actual, expected;
    } values[] = {
        {"halo strength", m_Settings->GetHaloStrength(), 0.5f}, {"flare strength", m_Settings->GetFlareStrength(), 1.0f},
        {"flare fade speed", m_Settings->GetFlareFadeSpeed(), 3.0f}, {"fog start", m_Settings->GetLinearFogStart(), 0.0f},
        {"fog end", m_Settings->GetLinearFogEnd(), 300.0f},           {"fog density", m_Settings->GetFogDensity(), 0.01f},
    };
    for (const auto& v : values)
        EXPECT_FLOAT_EQ(v.actual, v.expected) << v.what;
    EXPECT_TRUE(m_Settings->GetSpotCookie().IsZero());
    EXPECT_TRUE(m_Settings->GetHaloTexture().IsZero());
    EXPECT_TRUE(m_Settings->GetSkyboxMaterial().IsZero());
}

TEST_F(RenderSettingsTest, FogReachesTheDeviceOnlyWhileOnAndItsColourIsLinearisedInLinearSpace)
{
    m_Settings->SetLinearFogStart(5.0f);
    m_Settings->SetLinearFogEnd(50.0f);
    m_Settings->SetFogDensity(0.25f);
    m_Settings->SetFogMode(kFogLinear);
    // Each channel tests one branch of the sRGB curve: 0.5 lies on the power part, 0.02 on the
    // linear part near black, 1 maps to itself, and the alpha of 0.5 must pass through unchanged.
    m_Settings->SetFogColor(ColorRGBAf(0.5f, 0.02f, 1.0f, 0.5f));

    // While off, the device gets start 10000, end 20000 and density 0, so a shader that computes
    // fog anyway finds none at ordinary distances. The stored 5, 50 and 0.25 are kept and go out
    // when the fog is turned on below.
    m_Settings->SetUseFog(false);
    EXPECT_EQ(Quillan::GetSceneFogMode(), 0);
    EXPECT_EQ(DeviceVector(kShaderVecFogStart), (std::vector<float>(4, 10000.0f)));
    EXPECT_EQ(DeviceVector(kShaderVecFogEnd), (std::vector<float>(4, 20000.0f)));
    EXPECT_EQ(DeviceVector(kShaderVecFogDensity), (std::vector<float>(4, 0.0f)));

    m_Settings->SetUseFog(true);
    EXPECT_EQ(Quillan::GetSceneFogMode(), kFogLinear);
    EXPECT_EQ(DeviceVector(kShaderVecFogStart), (std::vector<float>(4, 5.0f)));
    EXPECT_EQ(DeviceVector(kShaderVecFogEnd), (std::vector<float>(4, 50.0f)));
    EXPECT_EQ(DeviceVector(kShaderVecFogDensity), (std::vector<float>(4, 0.25f)));
    EXPECT_EQ(DeviceVector(kShaderVecFogColor), (std::vector<float>{0.5f, 0.02f, 1.0f, 0.5f})) << "gamma: as stored";

    UseLinearColorSpace();
    // Switching the colour space changes no setting, so the fog is sent again explicitly.
    m_Settings->ApplyFog();
    const std::vector<float> linear = DeviceVector(kShaderVecFogColor);
    // 0.5 becomes about 0.214.
    EXPECT_NEAR(linear[0], std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-6f);
    // 0.02 becomes about 0.0015; the power formula holds only above this segment.
    EXPECT_NEAR(linear[1], 0.02f / 12.92f, 1e-7f);
    EXPECT_FLOAT_EQ(linear[2], 1.0f);
    EXPECT_FLOAT_EQ(linear[3], 0.5f) << "alpha is never converted";
}

TEST_F(RenderSettingsTest, AmbientReachesTheDeviceHalvedAndLinearisedInLinearSpace)
{
    m_Settings->SetAmbientLight(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // Setting the colour is followed by an explicit SetupAmbient, the call whose result on the
    // device is checked here.
    m_Settings->SetupAmbient();
    EXPECT_EQ(DeviceVector(kShaderVecLightModelAmbient), (std::vector<float>(4, 0.5f)));

    UseLinearColorSpace();
    m_Settings->SetAmbientLight(ColorRGBAf(0.5f, 0.2f, 0.0f, 0.8f));
    m_Settings->SetupAmbient();
    const std::vector<float> ambient = DeviceVector(kShaderVecLightModelAmbient);
    const float r = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    // Conversion comes first and halving second: 0.5 becomes 0.214 and then 0.107. Halving first
    // would convert 0.25 and give about 0.051.
    EXPECT_NEAR(ambient[0], r * 0.5f, 1e-6f);
    EXPECT_NEAR(ambient[1], std::pow((0.2f + 0.055f) / 1.055f, 2.4f) * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(ambient[2], 0.0f);
    EXPECT_FLOAT_EQ(ambient[3], 0.4f) << "alpha is halved but not converted";
    EXPECT_NEAR(m_Settings->GetAmbientLightInActiveColorSpace().r, r, 1e-6f) << "the forward loops' ambient is not halved";
}

TEST_F(RenderSettingsTest, TheFogFactorUsesTheDensityWhateverTheMode)
{
    // A density of 0.1 over a distance of 10 gives a product of 1, so the factor is 1 - 1/e, about
    // 0.632. Linear mode must give the same; its default range of 0 to 300 would have made it
    // about 0.033. Fog that is off, or a distance of 0, gives 0.
    const struct
    {
        bool fog;
        int mode;
        float density, distance, expected;
    } cases[] = {
        {false, kFogExp2, 0.1f, 10.0f, 0.0f},
        {true, kFogExp2, 0.1f, 10.0f, 1.0f - std::exp(-1.0f)},
        {true, kFogLinear, 0.1f, 10.0f, 1.0f - std::exp(-1.0f)},
        {true, kFogExp, 0.5f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        m_Settings->SetUseFog(c.fog);
        m_Settings->SetFogMode(c.mode);
        m_Settings->SetFogDensity(c.density);
        EXPECT_NEAR(m_Settings->GetFogFactor(c.distance), c.expected, 1e-6f) << c.fog << " " << c.mode;
    }
}

TEST_F(RenderSettingsTest, LoadingBindsTheLightingTexturesTurnsTheFixedLightsOffAndRefreshesHalos)
{
    // Installed before the light exists, so every halo call the light makes goes to the counting
    // functions.
    SetLightHaloCalls(&kCountingHaloCalls);
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Lamp", {Light::kClassID});
    m_GameObjects.push_back(gameObject);
    static_cast<Light*>(gameObject->GetComponentAtIndex(1))->SetDrawHalo(true);
    // With both IDs known to be non-zero, the comparisons below cannot pass by matching 0 with 0.
    ASSERT_NE(GetLightAttenuationTexture(), 0);
    ASSERT_NE(GetBuiltinFalloffTexture(), 0);

    const Quillan::PropertySheet& global = *Quillan::PropertySheet::GetGlobal();
    // Gives null when the name is not in the global sheet or has no texture behind it, so the
    // result is asserted before it is used.
    const auto boundTexture = [&](const char* name) -> const Quillan::TexEnv* {
        const auto found = global.GetTexEnvs().find(FastPropertyName(name).index);
        return found != global.GetTexEnvs().end() ? found->second.texEnv : nullptr;
    };

    // Turning the halo on may already have caused an update, so counting starts again here.
    s_HaloUpdates = 0;
    m_Settings->AwakeAfterLoad(kAwakeMadeFromCode);
    ASSERT_NE(boundTexture("_LightTextureB0"), nullptr);
    EXPECT_EQ(boundTexture("_LightTextureB0")->GetTextureID(), GetLightAttenuationTexture());
    ASSERT_NE(boundTexture("_HaloFalloff"), nullptr);
    EXPECT_EQ(boundTexture("_HaloFalloff")->GetTextureID(), GetBuiltinFalloffTexture()) << "no halo texture: the built-in falloff";
    // Exactly one call, with the argument 0.
    EXPECT_EQ(m_Device.disableLightsCalls, std::vector<int>{0});
    EXPECT_EQ(s_HaloUpdates, 1) << "the loaded light's halo is refreshed";

    // Read on the main thread (bit 0): the lights are not refreshed; a halo texture replaces the
    // built-in falloff.
    LightTestTexture* halo = NewLightTestTexture(kTexture2DClassID, 8, 8);
    m_Objects.push_back(halo);
    m_Settings->SetHaloTexture(PPtr<Texture2D>(halo->GetInstanceID()));
    s_HaloUpdates = 0;
    m_Settings->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(s_HaloUpdates, 0);
    // Compared as an object this time, because a texture object is bound here and not a bare
    // built-in ID.
    EXPECT_EQ(boundTexture("_HaloFalloff")->GetTexture(), halo);
}

TEST_F(RenderSettingsTest, TheDefaultSpotCookieIsTheScenesWhileItResolves)
{
    // Not added to m_Objects, because the test destroys it itself and TearDown would destroy it a
    // second time.
    LightTestTexture* cookie = NewLightTestTexture(kTexture2DClassID, 16, 16);
    m_Settings->SetSpotCookie(PPtr<Texture2D>(cookie->GetInstanceID()));
    EXPECT_EQ(m_Settings->GetDefaultSpotCookie().texture.Get(), cookie);

    // Gone, and no "Soft.psd" among the built-in resources: the built-in falloff texture stands in
    // (none before the built-in textures are made), so a spot light never samples another light's
    // texture.
    Object::DestroySingleObject(cookie);
    // The settings still hold the old instance ID, but it no longer resolves. The reference that
    // comes back names no texture object and carries only the built-in texture's ID.
    const LightTextureRef fallback = m_Settings->GetDefaultSpotCookie();
    EXPECT_TRUE(fallback.texture.IsZero());
    EXPECT_EQ(fallback.builtinTextureID, GetBuiltinFalloffTexture());
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Spot", {Light::kClassID});
    m_GameObjects.push_back(gameObject);
    auto* spot = static_cast<Light*>(gameObject->GetComponentAtIndex(1));
    spot->SetType(kLightSpot);
    // The spot light has no cookie of its own, so it takes the settings' default and ends at the
    // same fallback.
    EXPECT_EQ(spot->GetLightTexture().builtinTextureID, GetBuiltinFalloffTexture());
    EXPECT_EQ(spot->GetLightKeyword(), 0);
}

TEST_F(RenderSettingsTest, ClassSetUpMakesAndCleanUpDestroysTheLightManager)
{
    ASSERT_NE(GetLightManagerPtr(), nullptr);
    RenderSettings::CleanupClass();
    EXPECT_EQ(GetLightManagerPtr(), nullptr);
    // Made again not just for the check: TearDown calls CleanupClass once more and expects the
    // set-up state.
    RenderSettings::InitializeClass();
    EXPECT_NE(GetLightManagerPtr(), nullptr);
}

TEST_F(RenderSettingsTest, StoredFormRoundTripsInItsOrderAndALoadedDensityOfTwoBecomesOne)
{
    // Every field gets a value other than its Reset default, so one that is missing from the
    // stored form cannot pass unnoticed.
    m_Settings->SetUseFog(true);
    m_Settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    m_Settings->SetFogMode(kFogExp);
    m_Settings->SetFogDensity(0.5f);
    m_Settings->SetLinearFogStart(2.0f);
    m_Settings->SetLinearFogEnd(20.0f);
    m_Settings->SetAmbientLight(ColorRGBAf(0.3f, 0.3f, 0.4f, 1.0f));
    // No objects are made for 7001 to 7003: only the IDs travel, and the different numbers show
    // which reference is which in the remap check below.
    m_Settings->SetSkyboxMaterial(PPtr<Material>(7001));
    m_Settings->SetHaloStrength(0.75f);
    m_Settings->SetFlareStrength(0.5f);
    m_Settings->SetFlareFadeSpeed(4.0f);
    m_Settings->SetHaloTexture(PPtr<Texture2D>(7002));
    m_Settings->SetSpotCookie(PPtr<Texture2D>(7003));
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*m_Settings);

    RenderSettings* read = ReadBack(bytes);
    EXPECT_TRUE(read->GetUseFog());
    EXPECT_EQ(read->GetFogColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(read->GetFogMode(), kFogExp);
    EXPECT_EQ(read->GetFogDensity(), 0.5f);
    EXPECT_EQ(read->GetLinearFogStart(), 2.0f);
    EXPECT_EQ(read->GetLinearFogEnd(), 20.0f);
    EXPECT_EQ(read->GetAmbientLight(), ColorRGBAf(0.3f, 0.3f, 0.4f, 1.0f));
    EXPECT_EQ(read->GetSkyboxMaterial().GetInstanceID(), 7001);
    EXPECT_EQ(read->GetHaloStrength(), 0.75f);
    EXPECT_EQ(read->GetFlareStrength(), 0.5f);
    EXPECT_EQ(read->GetFlareFadeSpeed(), 4.0f);
    EXPECT_EQ(read->GetHaloTexture().GetInstanceID(), 7002);
    EXPECT_EQ(read->GetSpotCookie().GetInstanceID(), 7003);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_FieldName.c_str(), "Base");
    EXPECT_STREQ(tree.m_TypeName.c_str(), "RenderSettings");
    EXPECT_EQ(tree.m_Version, 1);
    // Listed in stored order. Of the flags only bit 0x800 is compared: the first eight fields
    // carry it, and the five from m_HaloStrength on do not.
    const struct
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    } expected[] = {
        {"m_Fog", "bool", 0x800},           {"m_FogColor", "ColorRGBA", 0x800},         {"m_FogMode", "int", 0x800},
        {"m_FogDensity", "float", 0x800},    {"m_LinearFogStart", "float", 0x800},       {"m_LinearFogEnd", "float", 0x800},
        {"m_AmbientLight", "ColorRGBA", 0x800}, {"m_SkyboxMaterial", "PPtr<Material>", 0x800}, {"m_HaloStrength", "float", 0},
        {"m_FlareStrength", "float", 0},     {"m_FlareFadeSpeed", "float", 0},           {"m_HaloTexture", "PPtr<Texture2D>", 0},
        {"m_SpotCookie", "PPtr<Texture2D>", 0},
    };
    // The loop advances an iterator by this count, so a size mismatch must stop the test first.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected));
    auto child = tree.m_Children.begin();
    for (size_t i = 0; i < std::size(expected); ++i, ++child)
    {
        EXPECT_STREQ(child->m_FieldName.c_str(), expected[i].name) << i;
        EXPECT_STREQ(child->m_TypeName.c_str(), expected[i].type) << i;
        EXPECT_EQ(child->m_MetaFlags & 0x800u, expected[i].metaFlags) << expected[i].name;
    }

    // Notes each reference in the order it is visited and returns it unchanged, so the object
    // keeps its IDs.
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
    EXPECT_EQ(remapper.seen, (std::vector<int>{7001, 7002, 7003})) << "skybox, halo texture, spot cookie";

    // Damaged values in the data: the fog density of 2 and a halo strength of -1 are brought into
    // 0..1 by the check the loader runs.
    m_Settings->SetFogDensity(0.25f);
    // Finds where the density is stored by changing only that field and writing again. In
    // little-endian bytes 0.5 is 00 00 00 3F and 0.25 is 00 00 80 3E, so the first difference is
    // at byte 2 of the float, not at its start.
    const size_t densityAt = FirstDifference(bytes, WriteObjectBytes(*m_Settings));
    // Put back, so that the halo strength is the only difference in the next write.
    m_Settings->SetFogDensity(0.5f);
    m_Settings->SetHaloStrength(0.5f);
    const dynamic_array<uint8_t> halfHalo = WriteObjectBytes(*m_Settings);
    const size_t haloAt = FirstDifference(bytes, halfHalo);
    // FirstDifference returns the size when nothing differs, so this also catches a field that was
    // not stored at all.
    ASSERT_LT(densityAt + 4, bytes.size());
    ASSERT_LT(haloAt + 4, bytes.size());
    dynamic_array<uint8_t> damaged(bytes);
    const float two = 2.0f;
    const float minusOne = -1.0f;
    // The first differing byte may lie inside the float: write at the field's 4-byte slot.
    std::memcpy(damaged.data() + (densityAt & ~size_t(3)), &two, 4);
    // Clearing the two low bits goes back from byte 2 to byte 0 of the float, which relies on the
    // field starting at a multiple of 4 in the stream.
    std::memcpy(damaged.data() + (haloAt & ~size_t(3)), &minusOne, 4);
    RenderSettings* loaded = ReadBack(damaged);
    // Reading alone keeps the 2; only CheckConsistency brings it down to 1, and raises the halo
    // strength from -1 to 0.
    EXPECT_EQ(loaded->GetFogDensity(), 2.0f);
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->GetFogDensity(), 1.0f);
    EXPECT_EQ(loaded->GetHaloStrength(), 0.0f);
}

TEST_F(RenderSettingsTest, DataStoredUnderTheOlderAmbientNameLoadsIntoTheAmbientLight)
{
    // The class registration enters the old name (repeated here: a persistent manager that went
    // away in an earlier test of the program empties the tables; the class record stays as it is).
    CreateNameConversionRegistry();
    // Has to follow the creation of the registry, which is where the old name is entered.
    RenderSettings::RegisterClass();
    const NameConversionOldNames* oldNames = GetFieldNameConversions("RenderSettings", "m_AmbientLight");
    // Asserted because the next line dereferences it; null means the field has no older names.
    ASSERT_NE(oldNames, nullptr);
    EXPECT_EQ(oldNames->count("m_Ambient"), 1u);
    // The older files hold the colour at the same place: it reads into the renamed field.
    m_Settings->SetAmbientLight(ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f));
    EXPECT_EQ(ReadBack(WriteObjectBytes(*m_Settings))->GetAmbientLight(), ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f));
}
} // namespace
