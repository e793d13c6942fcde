// The managed Projector: every entry of the table names an internal call of the engine module, a
// script's reads and writes of the frustum values, the ignored layers and the material reach the
// projector, and a destroyed projector raises in the script.
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Rendering/Bindings/Tests/MaterialComponentScriptTest.h"
#include "Runtime/Rendering/Projector.h"

namespace
{
TEST(ProjectorBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetProjectorInternalCalls());
}

class ProjectorScriptTest : public MaterialComponentScriptTest<Projector>
{
protected:
    void SetUp() override { SetUpWith(GetProjectorInternalCalls(), "Projector"); }
    template <class T>
    T SetThenGet(const std::string& property, T value)
    {
        MonoObject* exception = nullptr;
        Call(("set_" + property).c_str(), &value, true, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        MonoObject* result = Call(("get_" + property).c_str(), nullptr, false, &exception);
        EXPECT_EQ(exception, nullptr) << property;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T{};
    }
};

TEST_F(ProjectorScriptTest, AScriptsValuesReachTheProjectorAsGiven)
{
    const struct
    {
        const char* property;
        float value;
        float (Projector::*get)() const;
    } floats[] = {
        {"nearClipPlane", 0.25f, &Projector::GetNearClipPlane},   {"farClipPlane", 42.0f, &Projector::GetFarClipPlane},
        {"fieldOfView", 33.0f, &Projector::GetFieldOfView},       {"aspectRatio", 1.75f, &Projector::GetAspectRatio},
        {"orthographicSize", 2.5f, &Projector::GetOrthographicSize},
    };
    for (const auto& f : floats)
    {
        EXPECT_EQ(SetThenGet(f.property, f.value), f.value) << f.property;
        EXPECT_EQ((m_Component->*f.get)(), f.value) << f.property;
    }
    EXPECT_EQ(SetThenGet<MonoBoolean>("orthographic", 1), 1);
    EXPECT_TRUE(m_Component->GetOrthographic());
    EXPECT_EQ(SetThenGet<int32_t>("ignoreLayers", -1), -1) << "all 32 layers";
    EXPECT_EQ(m_Component->GetIgnoreLayers(), 0xFFFFFFFFu);
}

TEST_F(ProjectorScriptTest, AScriptsMaterialReachesTheProjectorAndNullClearsIt) { ExpectMaterialRoundTrip(); }

// The projector stores the wrapper's instance id without looking the material up.
TEST_F(ProjectorScriptTest, ADestroyedMaterialsInstanceIDIsStoredAsItIs)
{
    const auto [stored, id] = StoredIDForADestroyedMaterial();
    EXPECT_EQ(stored, id);
}

TEST_F(ProjectorScriptTest, ADestroyedProjectorRaisesInTheScript)
{
    DestroyAndExpectTheMaterialCallsToRaise();
    MonoObject* exception = nullptr;
    float value = 1.0f;
    Call("set_farClipPlane", &value, true, &exception);
    EXPECT_NE(exception, nullptr);
}
} // namespace
