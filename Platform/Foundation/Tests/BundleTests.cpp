/*
 * Builds a small bundle on disk and asks a Bundle for its paths, information list, settings
 * defaults and texts, then checks NotificationCenter in memory. The fixture writes the same tree
 * before each bundle test and deletes it afterwards. A test that needs other content writes it
 * before making its Bundle. The two NotificationCenter tests touch no files: they record which
 * observers ran, and in what order, for each Post.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace fs = std::filesystem;

namespace
{
// Parent folders come first because an ofstream makes none. The stream is a temporary, so the file
// is closed by the time this returns, and an existing file is replaced, which the damaged-list
// test relies on.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct BundleFixture : testing::Test
{
    fs::path folder = fs::path(testing::TempDir()) / "orvel_bundle";
    void SetUp() override
    {
        // Clears what a run that stopped before TearDown may have left.
        fs::remove_all(folder);
        WriteText(folder / "Info.plist",
                  "<plist><dict><key>CFBundleIdentifier</key><string>org.orvel.test</string>"
                  "<key>CFBundleShortVersionString</key><string>1.2</string></dict></plist>");
        // The tests ask for this file's path and never decode it, so it need not be an image.
        WriteText(folder / "Resources/Splash.png", "not really");
        // Four specifiers, of which two hold both a Key and a DefaultValue: the group has no key
        // and the last has no default. Hence the two defaults expected below.
        WriteText(folder / "Settings.bundle/Root.plist",
                  "<plist><dict><key>PreferenceSpecifiers</key><array>"
                  "<dict><key>Type</key><string>PSGroupSpecifier</string></dict>"
                  "<dict><key>Key</key><string>sound</string><key>DefaultValue</key><true/></dict>"
                  "<dict><key>Key</key><string>volume</string><key>DefaultValue</key><real>0.5</real></dict>"
                  "<dict><key>Key</key><string>no default</string></dict>"
                  "</array></dict></plist>");
    }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(BundleFixture, ResourcesInfoAndSettingsDefaults)
{
    Bundle bundle(folder.string());
    EXPECT_EQ(bundle.GetBundleIdentifier(), "org.orvel.test");
    EXPECT_EQ(bundle.GetShortVersion(), "1.2");
    EXPECT_EQ(bundle.GetBuildVersion(), "");
    EXPECT_EQ(bundle.PathForResource("Splash", "png"), (folder / "Resources/Splash.png").string());
    // With an empty type the name carries its own extension, and the bundle's root is searched as
    // well as Resources.
    EXPECT_EQ(bundle.PathForResource("Info.plist", ""), (folder / "Info.plist").string());
    // "Resources/Splash" is the telling case: Resources/Splash.png does exist, so the empty answer
    // comes from refusing the separator, not from a missing file.
    for (const char* outside : {"../Info", "Resources/Splash", "..", ""})
        EXPECT_EQ(bundle.PathForResource(outside, "png"), "") << outside;
    EXPECT_EQ(bundle.PathForResource("Splash", "../png"), "");
    EXPECT_EQ(bundle.PathForResource("Resources", ""), "") << "a folder is no resource";

    const PropertyList defaults = bundle.GetSettingsDefaults();
    EXPECT_EQ(defaults.Size(), 2u);
    EXPECT_EQ(defaults.Get("sound"), PropertyList::Boolean(true));
    EXPECT_EQ(defaults.Get("volume"), PropertyList::Real(0.5));
    EXPECT_EQ(bundle.LocalizedString("Launch", "fallback"), "fallback");
}

TEST_F(BundleFixture, AddedResourceFoldersAnswerWhatTheBundleLacks)
{
    // A sibling of the fixture's folder, orvel_bundle_data, which TearDown does not remove; the
    // test therefore deletes it itself, before and after.
    const fs::path data = folder.string() + "_data";
    fs::remove_all(data);
    WriteText(data / "Splash.png", "the data's copy");
    WriteText(data / "egg_00.png", "only here");
    WriteText(data / "Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>org.orvel.other</string></dict></plist>");
    Bundle bundle(folder.string());
    // This miss must not be remembered: the same look-up succeeds once the folder is added.
    EXPECT_EQ(bundle.PathForResource("egg_00", "png"), "") << "not added yet";
    bundle.AddResourceFolder(data.string());
    bundle.AddResourceFolder(data.string());
    EXPECT_EQ(bundle.PathForResource("egg_00", "png"), (data / "egg_00.png").string());
    EXPECT_EQ(bundle.PathForResource("Splash", "png"), (folder / "Resources/Splash.png").string()) << "the bundle's own comes first";
    EXPECT_EQ(bundle.GetBundleIdentifier(), "org.orvel.test") << "the information list stays the bundle's";
    // From either folder this path leads to a file that exists, so the name itself must be
    // refused.
    EXPECT_EQ(bundle.PathForResource("../orvel_bundle_data/egg_00", "png"), "");
    EXPECT_EQ(bundle.PathForResource("missing", "png"), "");
    fs::remove_all(data);
}

TEST_F(BundleFixture, ADamagedInfoListReadsEmptyAndTheBundleKeepsWorking)
{
    WriteText(folder / "Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>org.orvel");
    Bundle bundle(folder.string());
    // Capturing starts after the Bundle is made, so the report must come from the first reading of
    // the list, not from the constructor.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bundle.GetInfoDictionary().IsDictionary());
    EXPECT_EQ(bundle.GetInfoDictionary().Size(), 0u);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Info.plist"), std::string::npos) << report;
    EXPECT_NE(report.find("the text ends inside the property list"), std::string::npos) << report;
    EXPECT_NE(bundle.PathForResource("Splash", "png"), "");
    EXPECT_EQ(Bundle("").PathForResource("Splash", "png"), "");
}

TEST(NotificationCenter, ObserversByNameAndSenderInOrder)
{
    NotificationCenter center;
    std::vector<std::string> heard;
    // Their addresses alone matter, as sender identities; the values are never read.
    int sender = 0, other = 0;
    // An empty name with a null sender matches each post, whatever its name or sender.
    const auto any = center.AddObserver("", nullptr, [&](const Notification& n) { heard.push_back("any:" + n.name); });
    const auto remote = center.AddObserver(kOrvelDidReceiveRemoteNotification, nullptr, [&](const Notification& n) {
        heard.push_back("remote:" + n.userInfo.Get("aps").AsString());
    });
    // The token is dropped, so this observer stays to the end and is the one counted last.
    center.AddObserver(kOrvelOnOpenURL, &sender, [&](const Notification&) { heard.push_back("url from sender"); });
    EXPECT_NE(any, 0u);

    center.Post(kOrvelDidReceiveRemoteNotification, &sender, PropertyList::MakeDictionary({{"aps", PropertyList::String("hi")}}));
    center.Post(kOrvelOnOpenURL, &other);
    center.Post(kOrvelOnOpenURL, &sender);
    // Within one post, observers run in the order they were added. The post from &other reaches
    // "any" alone, hence two "any:kOrvelOnOpenURL" in a row.
    EXPECT_EQ(heard, (std::vector<std::string>{"any:kOrvelDidReceiveRemoteNotification", "remote:hi",
                                               "any:kOrvelOnOpenURL", "any:kOrvelOnOpenURL", "url from sender"}));
    heard.clear();
    center.RemoveObserver(remote);
    center.RemoveObserver(any);
    center.Post(kOrvelDidReceiveRemoteNotification, &sender);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(center.GetObserverCount(), 1u);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfAndAddOthersWhileCalled)
{
    NotificationCenter center;
    int calls = 0, added = 0;
    NotificationCenter::ObserverToken self = 0;
    // The token is captured by reference because it is known only after AddObserver returns. The
    // body still uses its captures after removing itself, so Post must keep the callable alive
    // until it returns.
    self = center.AddObserver("n", nullptr, [&](const Notification&) {
        ++calls;
        center.RemoveObserver(self);
        center.AddObserver("n", nullptr, [&](const Notification&) { ++added; });
    });
    // The first post gives calls 1 and added 0, the second leaves calls at 1 and brings added to
    // 1. Were the new observer called within the first post, added would end at 2.
    center.Post("n", nullptr);
    center.Post("n", nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, 1) << "the observer added during the first post hears the second";
}
} // namespace
