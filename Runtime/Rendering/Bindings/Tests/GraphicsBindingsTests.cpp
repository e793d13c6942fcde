// The managed Graphics class's blits: every entry of the table names an internal call that the
// engine module declares.
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/InternalCallTableCheck.h"

namespace
{
TEST(GraphicsBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetGraphicsInternalCalls());
}
} // namespace
