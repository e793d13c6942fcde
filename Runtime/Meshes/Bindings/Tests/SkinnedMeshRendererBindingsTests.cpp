// The skinned mesh renderer's and the transform's internal calls each name an internal call of
// the engine module.
#include <gtest/gtest.h>

#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

TEST(SkinnedMeshRendererBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetSkinnedMeshRendererInternalCalls());
    ExpectEngineInternalCalls(GetTransformInternalCalls());
}
