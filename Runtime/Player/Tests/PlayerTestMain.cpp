// The player's tests start the runtime themselves (that is what they test), so the main only
// runs them.
#include <gtest/gtest.h>

#include "Runtime/Core/TestSupport/TemporaryFolder.h"

int main(int argc, char** argv)
{
    const PrivateTempFolder tempFolder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
