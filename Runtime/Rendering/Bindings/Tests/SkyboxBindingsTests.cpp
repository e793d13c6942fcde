// The managed Skybox: both calls name internal calls of the engine module, a script's material
// reaches the component and comes back as the material's own wrapper, null clears it, and a
// destroyed Skybox raises in the script.
#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Rendering/Bindings/Tests/MaterialComponentScriptTest.h"
#include "Runtime/Rendering/Skybox.h"

namespace
{
TEST(SkyboxBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetSkyboxInternalCalls()); }

class SkyboxScriptTest : public MaterialComponentScriptTest<Skybox>
{
protected:
    void SetUp() override { SetUpWith(GetSkyboxInternalCalls(), "Skybox"); }
};

TEST_F(SkyboxScriptTest, AScriptsMaterialReachesTheSkyboxAndNullClearsIt) { ExpectMaterialRoundTrip(); }

// The skybox resolves the material: a destroyed one is stored as none.
TEST_F(SkyboxScriptTest, ADestroyedMaterialIsStoredAsNone) { EXPECT_EQ(StoredIDForADestroyedMaterial().first, 0); }

TEST_F(SkyboxScriptTest, ADestroyedSkyboxRaisesInTheScript) { DestroyAndExpectTheMaterialCallsToRaise(); }
} // namespace
