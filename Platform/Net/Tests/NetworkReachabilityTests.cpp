// Whether a host can be reached: a numeric address and a local file:// folder answer at once, a
// missing folder or an empty host is not reachable.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Net/NetworkReachability.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

TEST(NetworkReachability, AddressesAndLocalFoldersAnswerAtOnce)
{
    TemporaryFolder folder;
    const std::string there = "file://" + folder.Path();
    struct Case
    {
        std::string host;
        int status;
    } const cases[] = {
        {"http://127.0.0.1:8080/x", NetworkReachability::kReachableViaWiFi},
        {there, NetworkReachability::kReachableViaWiFi},
        {there + "/missing", NetworkReachability::kNotReachable},
    };
    for (const Case& c : cases)
    {
        NetworkReachability reachability;
        reachability.Start(c.host);
        EXPECT_TRUE(reachability.IsDone()) << c.host;
        EXPECT_EQ(reachability.GetStatus(), c.status) << c.host;
    }
    NetworkReachability empty;
    empty.Start("");
    empty.Stop();
    EXPECT_TRUE(empty.IsDone());
    EXPECT_EQ(empty.GetStatus(), NetworkReachability::kNotReachable);
}
