// The lightmap settings: the append limit, the texture-id cache, the stored form, the per-object
// lightmap set-up on a recording device, and the level loader's merge of an additive level's
// lightmaps (with its renderers' indices moved past the scene's). Stand-ins take the renderer and
// 2D texture class ids, whose real classes live above this library: a process of their own.
#include "Runtime/Rendering/LightmapSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/TestSupport/LightProbeTestMesh.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// LimitReport's output is searched for as one whole string, so any change to the reported wording
// has to be made here as well. The three numbers are, in order, the entries asked for, the limit
// and the room left.
constexpr const char* kLimitReport = "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending "
                                     "only %i lightmaps. Objects that use lightmaps past that limit won't get proper lightmaps.";

// With 250 entries present and 10 appended the arguments are 10, 254 and 4, which gives "Can't
// append 10 lightmaps", "exceed the 254 lightmaps limit" and "Appending only 4 lightmaps".
std::string LimitReport(int appended, int limit, int room)
{
    // The format is under 200 characters and an int prints as at most 11, so the text fits. A
    // longer text would be cut by snprintf and then no longer match a report.
    char text[512];
    std::snprintf(text, sizeof(text), kLimitReport, appended, limit, room);
    return text;
}

// A 2D texture: the texture base with the 2D class id (the device gives it its id on creation).
class StandInTexture2D : public Texture
{
public:
    static constexpr int kClassID = kTexture2DClassID;
    StandInTexture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return false; }
    static void RegisterClass()
    {
        // The texture class is named as the base, and the producer function lets Make() build this
        // type from its class id alone.
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "Texture2D", sizeof(StandInTexture2D),
                                  &ProduceObjectOfClass<StandInTexture2D>, false);
    }
};

// A renderer under the renderer class id, as a level's objects bring them.
class StandInRenderer : public Object, public BaseRenderer
{
public:
    static constexpr int kClassID = kRendererClassID;
    StandInRenderer(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode), BaseRenderer(kRendererMesh) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, kObjectClassID, "Renderer", sizeof(StandInRenderer),
                                  &ProduceObjectOfClass<StandInRenderer>, false);
    }
};

// The class tables belong to the process while the fixture is built anew for each test, so a
// static flag lets only the first SetUp register.
void EnsureClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    GameManager::RegisterClassID();
    LevelGameManager::RegisterClassID();
    NamedObject::RegisterClassID();
    Texture::RegisterClassID();
    LightmapSettings::RegisterClassID();
    RegisterClassCallbacks(kTexture2DClassID, &StandInTexture2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kRendererClassID, &StandInRenderer::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    ManagerContext::InitializeClassIDs();
}

// The cast is unchecked: it holds only because the class registered under T::kClassID is T itself,
// so EnsureClassesRegistered must have run. The caller owns the result and either passes it to
// Keep() or leaves it to code that destroys it.
template <class T>
T* Make()
{
    Object* object = Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    return static_cast<T*>(object);
}

// An id of 0 is a reference to nothing, so Entry(id) is an entry with a far map only.
LightmapData Entry(int far, int indirect = 0, int third = 0)
{
    LightmapData data;
    data.m_Lightmap.SetInstanceID(far);
    data.m_IndirectLightmap.SetInstanceID(indirect);
    data.m_ThirdLightmap.SetInstanceID(third);
    return data;
}

// Ids go up by two from firstID: Entries(3, 1000) names 1000, 1002 and 1004. No textures are made
// for them, as the tests that use this list compare ids and counts only.
std::vector<LightmapData> Entries(int count, int firstID)
{
    std::vector<LightmapData> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Entry(firstID + 2 * i));
    return entries;
}

// Flattens the cache to three ints per entry, so two entries give six. It relies on
// GetTextureIDs(i) pointing at three ids in a row.
std::vector<int> Cache(const LightmapSettings& settings)
{
    std::vector<int> ids;
    for (int i = 0; i < settings.GetTextureIDCount(); ++i)
        ids.insert(ids.end(), settings.GetTextureIDs(i), settings.GetTextureIDs(i) + 3);
    return ids;
}

// Counting, where Contains() would only show presence, lets a test demand exactly one report. The
// search resumes one character after each hit, so overlapping hits count too; an empty fragment
// would match at every position.
int CountOf(const CapturedReports& reports, const std::string& fragment)
{
    const std::string text = reports.Text();
    int count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

// The stored form written field by field, as a data file holds it.
struct StoredLightmapSettings
{
    // Each pair is a stored reference, the file id followed by the path id, as the type tree in
    // StoredFormRoundTrips lists them.
    std::pair<int32_t, int32_t> probes{0, 0};
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>> lightmaps;
    int32_t mode = 1;
    int32_t colorSpace = 0;
    bool dualInForward = false;

    // The order of these calls is the byte layout, so it must stay the same as the order in which
    // LightmapSettings transfers its fields. The closing Align() pads the single bool byte to
    // four.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(probes, "m_LightProbes");
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Transfer(colorSpace, "m_BakedColorSpace");
        transfer.Transfer(dualInForward, "m_UseDualLightmapsInForward");
        transfer.Align();
    }
};

// Writes one line per node, parent before children, as field name and type name with two spaces of
// indent per level. The expected text in StoredFormRoundTrips depends on this exact form.
void DescribeTypeTree(const TypeTree& node, int depth, std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + node.m_FieldName.c_str() + " " + node.m_TypeName.c_str() + "\n";
    for (const TypeTree& child : node.m_Children)
        DescribeTypeTree(child, depth + 1, out);
}

// Registers the classes once; each test has a recording device with the built-in textures, and
// leaves no object, context slot, keyword or level hook behind.
class LightmapSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClassesRegistered();
        // Counted before the built-in textures are made, so the comparison in TearDown is only
        // fair once CleanupBuiltinTextures has run.
        m_ObjectsAtStart = Object::GetLoadedObjectCount();
        m_SavedKeywords = GetGlobalShaderKeywords();
        // The recording device keeps no texels; it says so, which is not what these tests check.
        CapturedReports quiet;
        InitBuiltinTextures();
    }
    void TearDown() override
    {
        // Objects go by id, so one that a test destroys itself must first be taken out of
        // m_Objects, as TextureIDCacheResolvesTexturesOnly does.
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        m_Objects.clear();
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        // The additive level test sets this hook from a local of its own body, so it must not stay
        // set for the next test.
        SetPlayerLevelServices(nullptr);
        CleanupBuiltinTextures();
        GetGlobalShaderKeywords() = m_SavedKeywords;
        // Comes last, after the kept objects and the built-in textures are gone; anything still
        // counted here was left behind by the test.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectsAtStart);
    }

    template <class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    LightmapSettings* MakeSettings() { return Keep(Make<LightmapSettings>()); }
    StandInTexture2D* MakeTexture() { return Keep(Make<StandInTexture2D>()); }

    // Must be declared before m_ScopedDevice, which takes a reference to it: members are built in
    // this order and destroyed in reverse, so the device outlives its scope object.
    QuillanTestDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    std::vector<int> m_Objects;
    ShaderKeywordSet m_SavedKeywords;
    int m_ObjectsAtStart = 0;
};

// The limit is 254 entries: an append that would pass it is cut, and said so with the numbers.
TEST_F(LightmapSettingsTest, AppendStopsAtTheLimit)
{
    struct Case
    {
        int present;
        int appended;
        int expectedCount;
        int reportedRoom; // -1: no report
    };
    // With 250 present the room is 254 - 250 = 4, so 4 of the 10 go in. 253 + 1 fills the list
    // exactly and is no overflow. SetLightmaps does not cut, so the 300 entries stay 300 and the
    // room is reported as 0, not as a negative number. Appending nothing is silent.
    const Case cases[] = {{250, 10, 254, 4}, {254, 3, 254, 0}, {0, 254, 254, -1}, {253, 1, 254, -1},
                          {0, 255, 254, 254}, {300, 1, 300, 0}, {10, 0, 10, -1}};
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.present) + " + " + std::to_string(c.appended);
        LightmapSettings* settings = MakeSettings();
        settings->SetLightmaps(Entries(c.present, 1000));
        // The present ids start at 1000 and reach 1598 at most (300 entries), so an id from 5000
        // up can only come from the appended list.
        const std::vector<LightmapData> added = Entries(c.appended, 5000);
        CapturedReports reports;
        settings->AppendLightmaps(added);
        // Has to stop the test on failure, because the loop below indexes the list up to
        // expectedCount.
        ASSERT_EQ(static_cast<int>(settings->GetLightmaps().size()), c.expectedCount) << what;
        EXPECT_EQ(settings->GetTextureIDCount(), c.expectedCount) << what;
        const int expectedReports = c.reportedRoom < 0 ? 0 : 1;
        EXPECT_EQ(CountOf(reports, "Can't append"), expectedReports) << what << ": " << reports.Text();
        if (c.reportedRoom >= 0)
        {
            EXPECT_EQ(CountOf(reports, LimitReport(c.appended, 254, c.reportedRoom)), 1) << what << ": " << reports.Text();
        }
        // The first entries of the list are the ones appended, after the present ones.
        for (int i = c.present; i < c.expectedCount; ++i)
            EXPECT_EQ(settings->GetLightmaps()[static_cast<size_t>(i)].m_Lightmap.GetInstanceID(), 5000 + 2 * (i - c.present))
                << what;
    }
}

// The cache holds each entry's three device texture ids, 0 for a reference to nothing, to an
// object that is gone or to an object that is not a texture; it follows the textures on rebuild.
TEST_F(LightmapSettingsTest, TextureIDCacheResolvesTexturesOnly)
{
    StandInTexture2D* far = MakeTexture();
    StandInTexture2D* indirect = MakeTexture();
    StandInTexture2D* third = MakeTexture();
    StandInTexture2D* doomed = MakeTexture();
    // If the device gave out 0 as a texture id, a resolved reference would look the same as an
    // unresolved one and the comparisons below would prove nothing.
    ASSERT_NE(far->GetTextureID(), 0);
    LightmapSettings* other = MakeSettings();
    LightmapSettings* settings = MakeSettings();
    // The second entry covers the failures: 123456 names no object, 0 is empty, and the last id
    // belongs to a live object that is a settings object and not a texture. All three have to come
    // out as 0.
    settings->SetLightmaps({Entry(far->GetInstanceID(), indirect->GetInstanceID(), third->GetInstanceID()),
                            Entry(123456, 0, other->GetInstanceID()), Entry(doomed->GetInstanceID())});
    EXPECT_EQ(Cache(*settings), (std::vector<int>{far->GetTextureID(), indirect->GetTextureID(), third->GetTextureID(), 0, 0, 0,
                                                  doomed->GetTextureID(), 0, 0}));

    const int doomedID = doomed->GetInstanceID();
    // Taken off the list first, so that TearDown does not destroy the same id a second time.
    std::erase(m_Objects, doomedID);
    Object::DestroyByInstanceID(doomedID);
    // The third entry still names the destroyed texture's instance id. Waking the settings
    // rebuilds the cache, and that lookup now ends in 0 where the device id used to be.
    settings->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(Cache(*settings), (std::vector<int>{far->GetTextureID(), indirect->GetTextureID(), third->GetTextureID(), 0, 0, 0,
                                                  0, 0, 0}));
}

// Written as the fields in order (the third map is not stored), read back the same, and its cache
// rebuilt once awake; the remap pass visits the probes and both maps of every entry.
TEST_F(LightmapSettingsTest, StoredFormRoundTrips)
{
    StandInTexture2D* texture = MakeTexture();
    const int textureID = texture->GetInstanceID();
    LightmapSettings* settings = MakeSettings();
    {
        StoredLightmapSettings stored;
        stored.probes = {-40, 0};
        // The texture is the far map of the first entry and the indirect map of the second, so a
        // swap of the two fields would show in the cache. -42 has no object made for it and checks
        // that an unresolved id is still kept as it is.
        stored.lightmaps = {{{textureID, 0}, {-42, 0}}, {{0, 0}, {textureID, 0}}};
        stored.mode = 2;
        stored.colorSpace = 1;
        stored.dualInForward = true;
        const dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);
        // Probes reference 8, entry count 4, two entries of two 8-byte references each, mode 4,
        // colour space 4, and the bool padded to 4: 56 bytes in all.
        EXPECT_EQ(bytes.size(), 8u + 4u + 2u * 16u + 4u + 4u + 4u);
        // The read has to use up every byte; a smaller count would mean that the two layouts have
        // drifted apart.
        ASSERT_EQ(ReadObjectBytes(*settings, bytes), bytes.size());
        settings->AwakeAfterLoad(kAwakeReadOnMainThread);

        EXPECT_EQ(settings->GetStoredLightProbesID(), -40);
        ASSERT_EQ(settings->GetLightmaps().size(), 2u);
        EXPECT_EQ(settings->GetLightmaps()[0].m_IndirectLightmap.GetInstanceID(), -42);
        EXPECT_EQ(settings->GetLightmaps()[1].m_IndirectLightmap.GetInstanceID(), textureID);
        EXPECT_EQ(settings->GetLightmapsMode(), 2);
        EXPECT_EQ(settings->GetBakedColorSpace(), 1);
        // The stored flag is true but mode 2 is directional, so the getter answers false. The flag
        // itself is kept: the bytes written again further down still equal the original ones.
        EXPECT_FALSE(settings->UseDualLightmapsInForward()) << "only in dual mode";
        EXPECT_EQ(Cache(*settings), (std::vector<int>{texture->GetTextureID(), 0, 0, 0, texture->GetTextureID(), 0}));

        // An in-memory third map is not written.
        std::vector<LightmapData> withThird = settings->GetLightmaps();
        withThird[0].m_ThirdLightmap.SetInstanceID(textureID);
        settings->SetLightmaps(withThird);
        const dynamic_array<uint8_t> again = WriteObjectBytes(*settings);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

    // Records each id in the order of the visit and returns its negative, which shows both that a
    // reference was reached and that the new id was written back.
    struct Negate : GenerateIDFunctor
    {
        int RemapInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return -instanceID;
        }
        std::vector<int> seen;
    } functor;
    PPtrRemapTransfer remap(0, &functor, true);
    settings->RunTransfer(remap);
    // The order is the probes, then far and indirect of each entry. Empty references are visited
    // too, hence the 0, while the third map set on the first entry above does not appear.
    EXPECT_EQ(functor.seen, (std::vector<int>{-40, textureID, -42, 0, textureID}));
    EXPECT_EQ(settings->GetStoredLightProbesID(), 40);
    EXPECT_EQ(settings->GetLightmaps()[0].m_IndirectLightmap.GetInstanceID(), 42);

    // The tree is built by running the same transfer once more, so its fields follow the stored
    // order, and the third map has no node under LightmapData.
    TypeTree root;
    TypeTreeBuildTransfer typeTree(root, 0, settings, sizeof(LightmapSettings));
    settings->RunTransfer(typeTree);
    std::string described;
    DescribeTypeTree(root, 0, described);
    EXPECT_EQ(described, "Base LightmapSettings\n"
                         "  m_LightProbes PPtr<LightProbes>\n"
                         "    m_FileID int\n"
                         "    m_PathID int\n"
                         "  m_Lightmaps vector\n"
                         "    Array Array\n"
                         "      size int\n"
                         "      data LightmapData\n"
                         "        m_Lightmap PPtr<Texture2D>\n"
                         "          m_FileID int\n"
                         "          m_PathID int\n"
                         "        m_IndirectLightmap PPtr<Texture2D>\n"
                         "          m_FileID int\n"
                         "          m_PathID int\n"
                         "  m_LightmapsMode int\n"
                         "  m_BakedColorSpace int\n"
                         "  m_UseDualLightmapsInForward bool\n");
}

// A stored entry count larger than the data: the read refuses it and the settings stay usable.
TEST_F(LightmapSettingsTest, DamagedEntryCountIsRefused)
{
    StoredLightmapSettings stored;
    stored.lightmaps = {{{-2, 0}, {-4, 0}}};
    dynamic_array<uint8_t> bytes = WriteRecordBytes(stored);
    // Bytes 0 to 7 are the probes reference, so the count starts at byte 8 with its lowest byte
    // first. 64 entries would need 1024 bytes, and only 16 bytes of entries were written.
    bytes[8] = 0x40; // the count, 1 -> 64, with one entry's bytes behind it
    LightmapSettings* settings = MakeSettings();
    CapturedReports reports;
    ReadObjectBytes(*settings, bytes);
    settings->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_TRUE(reports.Contains("Element count out of bounds")) << reports.Text();
    // Whether the one real entry survives is left open; what matters is that the list does not
    // grow to 64 and that the cache has the same length as the list.
    EXPECT_LE(settings->GetLightmaps().size(), 1u);
    EXPECT_EQ(settings->GetTextureIDCount(), static_cast<int>(settings->GetLightmaps().size()));
    // Index 0 must give no lightmap either way: the list is empty, or its entry names the far map
    // -2, for which no texture was made.
    EXPECT_FALSE(SetupObjectLightmaps(settings, 0, LightmapTilingOffset(), true));
}

// Per object: an index naming an entry with a far map turns the lightmap keywords on and binds the
// entry's maps (the default lightmap texture for a missing second or third), the tiling and
// offset, and with setMatrix the matrix; anything else turns them off and binds nothing.
TEST_F(LightmapSettingsTest, SetupObjectLightmapsSetsKeywordsAndBindings)
{
    StandInTexture2D* far = MakeTexture();
    StandInTexture2D* indirect = MakeTexture();
    StandInTexture2D* third = MakeTexture();
    LightmapSettings* settings = MakeSettings();
    // Entry 0 has all three maps, entry 1 only the far one and entry 2 only the indirect one. The
    // last shows that the far map alone decides whether an object counts as lightmapped.
    settings->SetLightmaps({Entry(far->GetInstanceID(), indirect->GetInstanceID(), third->GetInstanceID()),
                            Entry(far->GetInstanceID()), Entry(0, indirect->GetInstanceID())});
    const int32_t fallback = GetDefaultLightmapTexture();
    // A fallback of 0 could not be told from a slot bound to nothing in the cases that expect it.
    ASSERT_NE(fallback, 0);

    struct Case
    {
        const char* what;
        int mode;
        int index;
        bool setMatrix;
        bool lightmapped;
        int32_t expectedSecond, expectedThird;
    };
    const Case cases[] = {
        {"dual, full entry", kDualLightmapsMode, 0, true, true, indirect->GetTextureID(), third->GetTextureID()},
        {"directional, far map only", kDirectionalLightmapsMode, 1, false, true, fallback, fallback},
        {"single, far map only", kSingleLightmapsMode, 1, true, true, fallback, fallback},
        {"an entry without a far map", kDualLightmapsMode, 2, true, false, 0, 0},
        {"an index past the list", kDirectionalLightmapsMode, 3, true, false, 0, 0},
        {"no lightmap (-1)", kDualLightmapsMode, -1, true, false, 0, 0},
    };
    // x and y are the tiling, z and w the offset. Four different values make a mix-up of
    // components visible.
    LightmapTilingOffset st;
    st.x = 0.5f;
    st.y = 0.25f;
    st.z = 0.125f;
    st.w = 0.75f;
    for (const Case& c : cases)
    {
        settings->SetLightmapsMode(c.mode);
        BuiltinParamValues& params = m_Device.GetBuiltinParamValues();
        // The 777, the nines and the 3 below are marks put in anew for each case. If a mark is
        // still there after the call, the call did not write that parameter.
        const int32_t untouchedLightmap = 777;
        params.GetWritableTextureParam(kShaderTexEnvOrvelLightmap).textureID = untouchedLightmap;
        params.SetVectorParam(kShaderVecLightmapST, 9, 9, 9, 9);
        float marker[16] = {};
        marker[0] = 3.0f;
        params.SetMatrixParam(kShaderMatLightmapMatrix, marker);
        // Start from the opposite keywords, so that each one is seen switched.
        ShaderKeywordSet& keywords = GetGlobalShaderKeywords();
        keywords.Reset();
        if (c.lightmapped)
        {
            keywords.Enable(kKeywordLightmapOff);
            // In directional mode the directional keyword has to go on, so the case starts with
            // its off keyword; in the other modes it starts with the on keyword. Without this a
            // call that switched nothing could pass on what the case before it left.
            keywords.Enable(c.mode == kDirectionalLightmapsMode ? kKeywordDirLightmapOff : kKeywordDirLightmapOn);
        }
        else
        {
            keywords.Enable(kKeywordLightmapOn);
            keywords.Enable(kKeywordDirLightmapOn);
        }

        EXPECT_EQ(SetupObjectLightmaps(settings, c.index, st, c.setMatrix), c.lightmapped) << c.what;
        EXPECT_EQ(keywords.IsEnabled(kKeywordLightmapOn), c.lightmapped) << c.what;
        EXPECT_EQ(keywords.IsEnabled(kKeywordLightmapOff), !c.lightmapped) << c.what;
        // An object without a lightmap gets the directional keyword off even in directional mode,
        // which the index 3 case covers.
        const bool directional = c.lightmapped && c.mode == kDirectionalLightmapsMode;
        EXPECT_EQ(keywords.IsEnabled(kKeywordDirLightmapOn), directional) << c.what;
        EXPECT_EQ(keywords.IsEnabled(kKeywordDirLightmapOff), !directional) << c.what;

        const BuiltinVector& bound = params.GetVectorParam(kShaderVecLightmapST);
        const float* matrix = params.GetMatrixParam(kShaderMatLightmapMatrix).m;
        if (!c.lightmapped)
        {
            EXPECT_EQ(params.GetTextureParam(kShaderTexEnvOrvelLightmap).textureID, untouchedLightmap) << c.what;
            EXPECT_EQ(bound.x, 9.0f) << c.what;
            EXPECT_EQ(matrix[0], 3.0f) << c.what;
            continue;
        }
        EXPECT_EQ(params.GetTextureParam(kShaderTexEnvOrvelLightmap).textureID, far->GetTextureID()) << c.what;
        EXPECT_EQ(params.GetTextureParam(kShaderTexEnvOrvelLightmapInd).textureID, c.expectedSecond) << c.what;
        EXPECT_EQ(params.GetTextureParam(kShaderTexEnvOrvelLightmapThird).textureID, c.expectedThird) << c.what;
        EXPECT_EQ(params.GetTextureParam(kShaderTexEnvOrvelLightmap).dimension, 2) << c.what;
        EXPECT_EQ((std::vector<float>{bound.x, bound.y, bound.z, bound.w}), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.75f}))
            << c.what;
        // The tiling sits at elements 0 and 5 and the offset at 12 and 13, so the point (1, 1)
        // maps to (0.5 + 0.125, 0.25 + 0.75) = (0.625, 1). Without setMatrix the marker matrix
        // must still be there.
        const std::vector<float> expectedMatrix =
            c.setMatrix ? std::vector<float>{0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.125f, 0.75f, 0, 1} : std::vector<float>(marker, marker + 16);
        EXPECT_EQ(std::vector<float>(matrix, matrix + 16), expectedMatrix) << c.what;
    }

    // Without settings nothing is lightmapped.
    EXPECT_FALSE(SetupObjectLightmaps(nullptr, 0, st, true));
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordLightmapOff));
}

// The settings of slot 20, their probes and whether those have cells; dual lightmaps in forward
// only in dual mode with the flag set.
TEST_F(LightmapSettingsTest, SceneSettingsProbesAndDualForward)
{
    // Loaded level managers go to the slot of their class: 157 is slot 20's.
    EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[ManagerContext::kLightmapSettings], LightmapSettings::kClassID);
    // The slot is empty here, so the lookups have to cope with no settings at all before one is
    // put in.
    EXPECT_EQ(GetLightmapSettings(), nullptr);
    EXPECT_EQ(GetSceneLightProbes(), nullptr);
    EXPECT_FALSE(SceneHasLightProbeCells());

    LightmapSettings* settings = MakeSettings();
    SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    EXPECT_EQ(GetLightmapSettings(), settings);
    EXPECT_EQ(GetSceneLightProbes(), nullptr);

    // The probes are a local while the settings live until TearDown, so the reference is taken
    // back below before the test ends.
    LightProbes probes;
    settings->SetLightProbes(&probes);
    EXPECT_EQ(GetSceneLightProbes(), &probes);
    EXPECT_FALSE(SceneHasLightProbeCells()) << "probes without cells";
    BuildLightProbeGrid(2, 2, 2, 1.0f, 0.0f, 1).LoadInto(probes);
    EXPECT_TRUE(SceneHasLightProbeCells());
    settings->SetLightProbes(nullptr);

    struct Case
    {
        int mode;
        bool flag;
        bool expected;
    };
    // The flag counts in mode 1 only; modes 0 and 2 answer false even when it is set.
    for (const Case& c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}, Case{2, true, false}})
    {
        settings->SetLightmapsMode(c.mode);
        settings->SetUseDualLightmapsInForward(c.flag);
        EXPECT_EQ(settings->UseDualLightmapsInForward(), c.expected) << c.mode << " " << c.flag;
    }
}

// An additive level through the player's step: its lightmaps join the scene's (cut at the limit),
// its renderers' indices move past the scene's own (one that lands past the limit names none),
// and its settings object goes.
TEST_F(LightmapSettingsTest, AdditiveLevelLightmapsJoinTheScene)
{
    PlayerLevelServices services;
    FillLightmapLevelServices(services);
    SetPlayerLevelServices(&services);
    EXPECT_STREQ(services.lightmapsModeName(0), "Single Lightmaps");
    EXPECT_STREQ(services.lightmapsModeName(1), "Dual Lightmaps");
    EXPECT_STREQ(services.lightmapsModeName(2), "Directional Lightmaps");
    EXPECT_STREQ(services.lightmapsModeName(3), "RNM");
    // A mode past the four known ones has no name, so a caller has to be ready for a null pointer.
    EXPECT_EQ(services.lightmapsModeName(4), nullptr);

    struct Case
    {
        int present;
        int loaded;
        int loadedMode;
        std::vector<int> indices;  // of the level's renderers
        std::vector<int> expected; // after the merge
        int expectedCount;
        bool modeWarning;
    };
    // First case: indices 0 and 1 move by the 3 present entries, while -1 and 254 are no list
    // positions and stay. Second case: there is room for two, so 0 and 1 become 252 and 253, while
    // 2 and 3 would land on 254 and 255 and become -1. Last case: index 0 stays 0 and does not
    // become 5. Only loaded mode 2 differs from the scene's dual mode, hence the single warning.
    const Case cases[] = {
        {3, 2, 1, {0, 1, -1, 254}, {3, 4, -1, 254}, 5, false},
        {252, 4, 2, {0, 1, 2, 3}, {252, 253, -1, -1}, 254, true},
        {0, 2, 1, {1, 0}, {1, 0}, 2, false},
        {5, 0, 1, {0}, {0}, 5, false}, // no lightmaps in the level: nothing merged
    };
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.present) + " + " + std::to_string(c.loaded);
        LightmapSettings* scene = MakeSettings();
        scene->SetLightmaps(Entries(c.present, 1000));
        SetManagerInContext(ManagerContext::kLightmapSettings, scene);

        AwakeAfterLoadQueue queue(kMemTempAlloc);
        // Made without Keep(), because the merge destroys this object and TearDown would otherwise
        // destroy its id again. The renderers below outlive the merge and are kept.
        auto* loaded = Make<LightmapSettings>();
        const int loadedID = loaded->GetInstanceID();
        loaded->SetLightmaps(Entries(c.loaded, 7000));
        loaded->SetLightmapsMode(c.loadedMode);
        queue.Add(loaded);
        std::vector<StandInRenderer*> renderers;
        for (int index : c.indices)
        {
            StandInRenderer* renderer = Keep(Make<StandInRenderer>());
            renderer->SetLightmapIndex(index);
            renderers.push_back(renderer);
            queue.Add(renderer);
        }

        CapturedReports reports;
        PlayerLoadLevelAdditive("level-additive-test", queue);
        EXPECT_EQ(GetLightmapSettings(), scene) << what;
        EXPECT_EQ(static_cast<int>(scene->GetLightmaps().size()), c.expectedCount) << what;
        EXPECT_EQ(scene->GetTextureIDCount(), c.expectedCount) << what;
        // The level's first lightmap must sit right behind the scene's own entries, at index
        // c.present. Where nothing joined there is no such entry to look at.
        if (c.loaded > 0 && c.expectedCount > c.present)
        {
            EXPECT_EQ(scene->GetLightmaps()[static_cast<size_t>(c.present)].m_Lightmap.GetInstanceID(), 7000) << what;
        }
        std::vector<int> indices;
        for (StandInRenderer* renderer : renderers)
            indices.push_back(renderer->GetLightmapIndex());
        EXPECT_EQ(indices, c.expected) << what;
        // Looked up by the id saved before the load, since the loaded pointer must not be used
        // once the object is gone.
        EXPECT_EQ(Object::IDToPointer(loadedID), nullptr) << what << ": the level's settings object is not kept";
        EXPECT_EQ(reports.Contains("different lightmaps mode"), c.modeWarning) << what << ": " << reports.Text();
        if (c.modeWarning)
        {
            // The scene's mode wins: the loaded mode is named in the warning but not taken over.
            EXPECT_TRUE(reports.Contains("Current: Dual Lightmaps. Loaded: Directional Lightmaps. Will use: Dual Lightmaps."))
                << reports.Text();
        }
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    }
}
} // namespace
