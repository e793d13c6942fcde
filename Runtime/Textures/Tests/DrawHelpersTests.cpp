// The draw helpers: literal references (id -1) resolve without the sheet, property references
// through it (the literal standing in where the sheet has none), and a recording device gets the
// references unresolved.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Textures/DrawHelpers.h"

namespace
{
class MapPropertySheet : public ShaderPropertySheet
{
public:
    const float* GetValueProp(int nameId, ShaderPropertySource* source) const override
    {
        // Counted before the search, so a miss counts as well; a count of zero therefore proves
        // that neither getter was called.
        ++lookups;
        const auto found = floats.find(nameId);
        *source = found != floats.end() ? kPropertyFromSheet : kPropertyNotFound;
        return found != floats.end() ? &found->second : nullptr;
    }
    const float* GetVectorValueProp(int nameId, ShaderPropertySource* source) const override
    {
        ++lookups;
        const auto found = vectors.find(nameId);
        *source = found != vectors.end() ? kPropertyFromSheet : kPropertyNotFound;
        return found != vectors.end() ? found->second.data() : nullptr;
    }
    // These three answer "nothing" without writing their out parameters or counting a lookup.
    const float* GetFloatArrayProp(int, int, int*, ShaderPropertySource*) const override { return nullptr; }
    bool GetTexEnvProp(int, int, TextureUnitBinding&, ShaderPropertySource*) const override { return false; }
    const int32_t* GetBufferProp(int, ShaderPropertySource*) const override { return nullptr; }

    std::map<int, float> floats;
    std::map<int, std::vector<float>> vectors;
    mutable int lookups = 0;
};

class StateRecordingDevice : public GfxNullDevice
{
public:
    void SetRecording(bool recording) { m_IsRecording = recording; }
    // The id -2 marks an immediate call, which carries no property id; it stays distinct from -1,
    // the id of a literal reference.
    void SetBlendState(const DeviceBlendState*, float alphaRef) override { log.push_back({"blend", alphaRef, 0, -2}); }
    void RecordSetBlendState(const DeviceBlendState*, int alphaRefPropertyId, const ShaderPropertySheet*) override
    {
        log.push_back({"record blend", 0, 0, alphaRefPropertyId});
    }
    void SetMaterial(const float ambient[4], const float[4], const float[4], const float emissive[4], float shininess) override
    {
        // One sum covers two colours from different sources: ambient red 0.3 and emission alpha
        // 0.8 give 1.1, so an error in either shows.
        log.push_back({"material", ambient[0] + emissive[3], shininess, -2});
    }
    void RecordSetMaterial(const int ids[5], const ShaderPropertySheet*) override { log.push_back({"record material", 0, 0, ids[4]}); }
    void SetColor(const float color[4]) override { log.push_back({"color", color[0], color[3], -2}); }
    void RecordSetColor(int id, const ShaderPropertySheet*) override { log.push_back({"record color", 0, 0, id}); }
    void EnableFog(const FogParams& fog) override { log.push_back({"fog", fog.color[1] + fog.density, fog.end, fog.mode}); }
    void RecordEnableFog(int mode, int startId, int, int, int, const ShaderPropertySheet*) override
    {
        // Packs two arguments into one number: mode 3 with start id 4 gives 304. They stay
        // separable only while the id lies between 0 and 99.
        log.push_back({"record fog", 0, 0, mode * 100 + startId});
    }
    struct Entry
    {
        // Holds only the pointer, which is enough because each entry is given a string literal.
        const char* what;
        float a, b;
        int id;
    };
    std::vector<Entry> log;
};

class DrawHelpers : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    // Clears the global pointer before the fixture, and the device inside it, is destroyed.
    void TearDown() override { SetGfxDevice(nullptr); }
    StateRecordingDevice m_Device;
    MapPropertySheet m_Sheet;
};

TEST_F(DrawHelpers, LiteralsResolveWithoutTheSheetAndReferencesThroughIt)
{
    m_Sheet.floats[7] = 0.25f;
    m_Sheet.vectors[8] = {0.5f, 0.6f, 0.7f, 0.8f};
    EXPECT_EQ(ResolveFloatProperty({0.75f, -1}, &m_Sheet), 0.75f);
    EXPECT_EQ(m_Sheet.lookups, 0) << "a literal never consults the sheet";
    EXPECT_EQ(ResolveFloatProperty({0.75f, 7}, &m_Sheet), 0.25f);
    EXPECT_EQ(ResolveFloatProperty({0.75f, 99}, &m_Sheet), 0.75f) << "a property the sheet lacks keeps the literal";
    // Without a sheet even a real property id falls back to the literal.
    EXPECT_EQ(ResolveFloatProperty({0.75f, 7}, nullptr), 0.75f);
    float vector[4];
    ResolveVectorProperty({{1, 2, 3, 4}, 8}, &m_Sheet, vector);
    EXPECT_EQ(vector[3], 0.8f);

    ApplyBlendStateFromProperties(nullptr, {0.5f, 7}, &m_Sheet);
    ApplyColorFromProperties({{0.1f, 0.2f, 0.3f, 0.4f}, -1}, &m_Sheet);
    ApplyMaterialFromProperties({{0.3f, 0, 0, 0}, -1}, {}, {}, {{0, 0, 0, 0}, 8}, {0.0f, 7}, &m_Sheet);
    ApplyFogFromProperties(2, {{0, 0, 0, 0}, 8}, {0.01f, -1}, {}, {120.0f, -1}, &m_Sheet);
    // Asserts rather than expects, because the lines below index the log.
    ASSERT_EQ(m_Device.log.size(), 4u);
    EXPECT_STREQ(m_Device.log[0].what, "blend");
    EXPECT_EQ(m_Device.log[0].a, 0.25f);
    EXPECT_EQ(m_Device.log[1].a, 0.1f);
    EXPECT_EQ(m_Device.log[1].b, 0.4f);
    // The sum is rounded, hence the tolerant comparison; values passed through unchanged are
    // compared exactly.
    EXPECT_FLOAT_EQ(m_Device.log[2].a, 0.3f + 0.8f) << "ambient literal, emission from the sheet";
    EXPECT_EQ(m_Device.log[2].b, 0.25f);
    EXPECT_FLOAT_EQ(m_Device.log[3].a, 0.6f + 0.01f);
    EXPECT_EQ(m_Device.log[3].b, 120.0f);
    EXPECT_EQ(m_Device.log[3].id, 2);
}

TEST_F(DrawHelpers, ARecordingDeviceGetsTheReferencesUnresolved)
{
    // Must come before the Apply calls, which would otherwise take the immediate path.
    m_Device.SetRecording(true);
    ApplyBlendStateFromProperties(nullptr, {0.5f, 7}, &m_Sheet);
    ApplyColorFromProperties({{}, 9}, &m_Sheet);
    ApplyMaterialFromProperties({}, {}, {}, {}, {0.0f, 11}, &m_Sheet);
    ApplyFogFromProperties(3, {}, {}, {0.0f, 4}, {}, &m_Sheet);
    EXPECT_EQ(m_Sheet.lookups, 0);
    ASSERT_EQ(m_Device.log.size(), 4u);
    EXPECT_STREQ(m_Device.log[0].what, "record blend");
    EXPECT_EQ(m_Device.log[0].id, 7);
    EXPECT_EQ(m_Device.log[1].id, 9);
    EXPECT_EQ(m_Device.log[2].id, 11);
    EXPECT_EQ(m_Device.log[3].id, 304);
}
} // namespace
