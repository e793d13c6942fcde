// The data builder writes the mirror hall's behaviours (follow and chase cameras, the orbiting
// lantern, the attractors, the title ring, the camera backdrop, the mask effect and the gesture
// cue) from native descriptions: each script's read pass must take exactly those bytes, in the
// script's field order, and give those values; and each description's defaults are the script's
// own.
#include "Runtime/Mono/Tests/ScriptArrays/StoredFieldsTestSupport.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/HallScriptFields.h"

namespace
{
class HallScriptFieldsTest : public ScriptArrayTest
{
protected:
    void SetUp() override
    {
        ScriptArrayTest::SetUp();
        m_Target = CreateGameObjectWithComponentIDs("Hall Lantern", {});
        m_Look = CreateGameObjectWithComponentIDs("Hall Centre", {});
    }
    void TearDown() override
    {
        DestroyObjectChecked(m_Target);
        DestroyObjectChecked(m_Look);
        ScriptArrayTest::TearDown();
    }
    PPtr<Object> TargetRef() const { return PPtr<Object>(m_Target->GetTransformPtr()->GetInstanceID()); }
    PPtr<Object> LookRef() const { return PPtr<Object>(m_Look->GetTransformPtr()->GetInstanceID()); }
    ScriptingObjectPtr TargetWrapper() const { return GetOrCreateManagedWrapperDirect(m_Target->GetTransformPtr()); }
    ScriptingObjectPtr LookWrapper() const { return GetOrCreateManagedWrapperDirect(m_Look->GetTransformPtr()); }

    GameObject* m_Target = nullptr;
    GameObject* m_Look = nullptr;
};
} // namespace

// The cameras and the lantern: the references land in the right fields and the last field of each
// (after the base class's, and after the aligned bool of the orbit) keeps its value.
TEST_F(HallScriptFieldsTest, TheFollowersReadTheirTargetsAndSettings)
{
    FollowCameraFields follow;
    follow.target = TargetRef();
    follow.lookTarget = LookRef();
    follow.rotationAmount = 0.5f;
    follow.followSpeed = 0.6f;
    follow.height = 0.5f;
    if (ScriptingObjectPtr camera = ReadInto("FollowCamera", follow))
    {
        EXPECT_EQ(ValueField<float>(camera, "rotationAmount"), 0.5f);
        EXPECT_EQ(GetReferenceField(camera, "target"), TargetWrapper());
        EXPECT_EQ(GetReferenceField(camera, "lookTarget"), LookWrapper());
        EXPECT_EQ(ValueField<float>(camera, "followSpeed"), 0.6f);
        EXPECT_EQ(ValueField<float>(camera, "height"), 0.5f);
    }
    ChaseCameraFields chase;
    chase.target = TargetRef();
    chase.rotationDamping = 4.0f;
    if (ScriptingObjectPtr camera = ReadInto("ChaseCamera", chase))
    {
        EXPECT_EQ(GetReferenceField(camera, "target"), TargetWrapper());
        EXPECT_EQ(ValueField<float>(camera, "rotationDamping"), 4.0f);
    }
    OrbitLookAtFields orbit;
    orbit.center = LookRef();
    orbit.target = TargetRef();
    orbit.orbitSpeed = 40.0f;
    orbit.smooth = true;
    orbit.damping = 5.0f;
    if (ScriptingObjectPtr lantern = ReadInto("OrbitLookAt", orbit))
    {
        EXPECT_EQ(GetReferenceField(lantern, "center"), LookWrapper());
        EXPECT_EQ(GetReferenceField(lantern, "target"), TargetWrapper());
        EXPECT_EQ(ValueField<float>(lantern, "orbitSpeed"), 40.0f);
        EXPECT_TRUE(ValueField<bool>(lantern, "smooth"));
        EXPECT_EQ(ValueField<float>(lantern, "damping"), 5.0f);
    }
}

// The attractors (both read their base's two fields), the title ring's three behaviours and the
// backdrop, whose fields mix references, strings, colours and aligned bools.
TEST_F(HallScriptFieldsTest, TheAttractorsRingAndBackdropReadTheirSettings)
{
    RigidbodyAttractorFields attractor;
    attractor.mode = 1;
    attractor.strength = 0.3f;
    for (const char* className : {"PlaneAttractor", "PointAttractor"})
        if (ScriptingObjectPtr instance = ReadInto(className, attractor))
        {
            EXPECT_EQ(ValueField<int32_t>(instance, "mode"), 1) << className;
            EXPECT_EQ(ValueField<float>(instance, "strength"), 0.3f) << className;
        }

    CurvedTextMeshFields text;
    text.text = "Midnight";
    text.characterSize = 0.12f;
    text.cornerColor2 = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    text.fontSize = 24;
    text.radius = 1.5f;
    text.advanceByWidth = true;
    if (ScriptingObjectPtr ring = ReadInto("CurvedTextMesh", text))
    {
        EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(ring, "text"))), "Midnight");
        EXPECT_EQ(ValueField<float>(ring, "characterSize"), 0.12f);
        EXPECT_EQ(ValueField<ColorRGBAf>(ring, "cornerColor2").b, 0.75f);
        EXPECT_EQ(ValueField<int32_t>(ring, "fontSize"), 24);
        EXPECT_EQ(ValueField<float>(ring, "radius"), 1.5f);
        EXPECT_TRUE(ValueField<bool>(ring, "advanceByWidth"));
    }
    SongInfoTextFields info;
    info.source = 1;
    if (ScriptingObjectPtr instance = ReadInto("SongInfoText", info))
        EXPECT_EQ(ValueField<int32_t>(instance, "source"), 1);
    ViewFacingRingFields facing;
    facing.aimMode = 2;
    facing.arcAngle = 3.0f;
    if (ScriptingObjectPtr instance = ReadInto("ViewFacingRing", facing))
    {
        EXPECT_EQ(ValueField<int32_t>(instance, "aimMode"), 2);
        EXPECT_EQ(ValueField<float>(instance, "arcAngle"), 3.0f);
    }

    CameraFeedBackdropFields backdrop;
    backdrop.autoStart = true;
    backdrop.planeDistance = 12.0f;
    backdrop.feedAlpha = 0.5f;
    if (ScriptingObjectPtr instance = ReadInto("CameraFeedBackdrop", backdrop))
    {
        EXPECT_TRUE(ValueField<bool>(instance, "autoStart"));
        EXPECT_EQ(ValueField<float>(instance, "planeDistance"), 12.0f);
        EXPECT_FALSE(ValueField<bool>(instance, "overlayMode"));
        EXPECT_EQ(ValueField<float>(instance, "feedAlpha"), 0.5f);
        EXPECT_FALSE(ValueField<bool>(instance, "started"));
    }
}

// The mask effect takes its two shader references and the divisor after them (the shaders sit
// above this layer: the references here are to no object, and the player's run shows the effect
// composite with the built-in ones); the cue's two texts and its delay land in their fields, and
// both scripts' defaults are the descriptions'.
TEST_F(HallScriptFieldsTest, TheMaskEffectAndTheGestureCueReadTheirSettings)
{
    ReplacementMaskEffectFields mask;
    mask.reduction = 2;
    if (ScriptingObjectPtr effect = ReadInto("ReplacementMaskEffect", mask))
        EXPECT_EQ(ValueField<int32_t>(effect, "reduction"), 2);
    EXPECT_EQ(ValueField<int32_t>(NewConstructed(GameScriptClassNamed("ReplacementMaskEffect")), "reduction"), ReplacementMaskEffectFields().reduction);

    GestureCueFields cue;
    cue.managerObject = "Hall Manager";
    cue.gestureMessage = "Main-view-Swipe-Left:1,2";
    cue.delay = 0.25f;
    if (ScriptingObjectPtr instance = ReadInto("GestureCue", cue))
    {
        EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(instance, "managerObject"))), "Hall Manager");
        EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(instance, "gestureMessage"))),
                  "Main-view-Swipe-Left:1,2");
        EXPECT_EQ(ValueField<float>(instance, "delay"), 0.25f);
    }
    ScriptingObjectPtr fresh = NewConstructed(GameScriptClassNamed("GestureCue"));
    EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(fresh, "managerObject"))), GestureCueFields().managerObject);
    EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(GetReferenceField(fresh, "gestureMessage"))), GestureCueFields().gestureMessage);
}

// Left at their defaults, the descriptions write the scripts' own defaults.
TEST_F(HallScriptFieldsTest, TheDescriptionsDefaultsAreTheScripts)
{
    struct Case
    {
        const char* className;
        const char* field;
        float value;
    };
    const Case cases[] = {
        {"FollowCamera", "followSpeed", FollowCameraFields().followSpeed},
        {"FollowCamera", "positionAmount", FollowCameraFields().positionAmount},
        {"ChaseCamera", "height", ChaseCameraFields().height},
        {"OrbitLookAt", "orbitSpeed", OrbitLookAtFields().orbitSpeed},
        {"PlaneAttractor", "strength", RigidbodyAttractorFields().strength},
        {"CurvedTextMesh", "radius", CurvedTextMeshFields().radius},
        {"ViewFacingRing", "turnThreshold", ViewFacingRingFields().turnThreshold},
        {"CameraFeedBackdrop", "planeDistance", CameraFeedBackdropFields().planeDistance},
        {"GestureCue", "delay", GestureCueFields().delay},
    };
    for (const Case& c : cases)
    {
        ScriptingClass* klass = GameScriptClassNamed(c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        EXPECT_EQ(ValueField<float>(NewConstructed(klass), c.field), c.value) << c.className << "." << c.field;
    }
}
