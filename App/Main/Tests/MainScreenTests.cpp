// The main screen's messages to the scripts, its localized texts and the environment's rules.
#include <gtest/gtest.h>

#include <string>

#include "App/Main/Localize.h"
#include "App/Main/MainNatives.h"
#include "App/Main/ScriptMessages.h"
#include "Classes/NativeMessages/NativeMessageQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
// Checks what the main screen says to the scripts and what it reads from its surroundings: exact
// message strings, the queueing of a sent message, localized texts from a bundle's tables, and
// version, processor and screen rules. Most checks compare a returned value with a literal. The
// channel test instead goes through the process-wide queue and controller, so it counts from the
// value it finds. The localization fixture writes its plists into a temporary folder and resets
// the lookup class before and after the test, because that class keeps state between calls.
TEST(ScriptMessageTexts, TheCatalogueByteForByte)
{
    // Taps and long presses are sent as fractions of the view with y turned upward: (0, 0) in
    // 320x480 gives 0,1 and a press at (80, 120) gives 80/320 = 0.25 and 1 - 120/480 = 0.75.
    // Swipes keep their raw points. A changed letter here would break any script that matches
    // these texts.
    const std::pair<std::string, std::string> cases[] = {
        {ScriptMessages::TapSingle(160, 240, 320, 480), "Main-view-Tap-Single:0.500000,0.500000"},
        {ScriptMessages::TapSingle(0, 0, 320, 480), "Main-view-Tap-Single:0.000000,1.000000"},
        {ScriptMessages::TapDouble(320, 480, 320, 480), "Main-view-Tap-Double:1.000000,0.000000"},
        {ScriptMessages::Pinch(true, 1.25), "Main-view-Pinch:Start1.250000"},
        {ScriptMessages::Pinch(false, 0.5), "Main-view-Pinch:0.500000"},
        {ScriptMessages::PinchEnd(), "Main-view-Pinch:End"},
        {ScriptMessages::Pan(true, -12.5, 3, 2), "Main-view-Pan:Start-12.500000,3.000000,2"},
        {ScriptMessages::Pan(false, 0, 0, 1), "Main-view-Pan:0.000000,0.000000,1"},
        {ScriptMessages::PanEnd(), "Main-view-Pan:End"},
        {ScriptMessages::Swipe(true, 10, 20), "Main-view-Swipe-Left:10.000000,20.000000"},
        {ScriptMessages::Swipe(false, 1.5, 2), "Main-view-Swipe-Right:1.500000,2.000000"},
        {ScriptMessages::LongPress(true, 80, 120, 320, 480), "Main-view-Long-Press:Start0.250000,0.750000"},
        {ScriptMessages::LongPressEnd(), "Main-view-Long-Press:End"},
        {ScriptMessages::CameraButton(1), "Main-view-Camera-Button:1"},
        {ScriptMessages::DeviceRotated(270), "Main-view-Device-Rotated:270"},
        {ScriptMessages::DoneSettingsView(true), "DoneSettingsView:YES"},
        {ScriptMessages::DoneSettingsView(false), "DoneSettingsView:NO"},
        {ScriptMessages::kEnteredForeground, "Main-view-Entered-Foreground:YES"},
        {ScriptMessages::kChangeMusic, "ToolBarItem:ChangeMusic"},
        {ScriptMessages::kConfirmationViewDone, "Confirmation-view-Done:YES"},
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made, expected);
}

TEST(ScriptMessageChannel, EachSendQueuesOneMessageForTheLastReceiver)
{
    NativeMessageQueue& queue = NativeMessageQueue::Get();
    CMainViewController& main = CMainViewController::sharedInstance();
    const int before = queue.GetQueuedCount();
    main.sendMessage(ScriptMessages::kShakeBegan); // before any receiver: names ""
    // The second registration replaces the first, so both getters answer with the last pair.
    SetReceiver("First", "OnA");
    SetReceiver("MainScreen", "OnNativeMessage");
    EXPECT_STREQ(GetScriptReceiverObject(), "MainScreen");
    EXPECT_STREQ(GetScriptReceiverMethod(), "OnNativeMessage");
    main.sendMessage(ScriptMessages::kShakeEnded);
    // Two sends make two entries: the message sent with no receiver is queued as well, and
    // registering a receiver queues nothing.
    EXPECT_EQ(queue.GetQueuedCount(), before + 2);
}

class Localized : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CLocalize::Reset();
        // The value under "Text Key" names the bundle's language, so lookups in this bundle take
        // the "ja" entries.
        m_Folder.Write("Localizable.strings.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Text Key</key><string>ja</string></dict></plist>");
    }
    // Kept out of SetUp so that the test can ask once while the table does not exist.
    void WriteTable()
    {
        // The table nests category, then key, then language. "Only English" lacks a "ja" entry on
        // purpose, to show that English is no fallback.
        m_Folder.Write("Localize00-Loc.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Main</key><dict>"
                                               "<key>OK</key><dict><key>en</key><string>OK</string><key>ja</key><string>了解</string></dict>"
                                               "<key>Only English</key><dict><key>en</key><string>Hello</string></dict>"
                                               "</dict></dict></plist>");
    }
    void TearDown() override { CLocalize::Reset(); }
    TemporaryFolder m_Folder;
};

TEST_F(Localized, TextsByCategoryKeyAndTheBundlesLanguage)
{
    Bundle bundle(m_Folder.Path());
    // No table yet: none, and looked for again on the next call.
    EXPECT_EQ(CLocalize::stringForKey("OK", "Main", bundle), std::nullopt);
    // The miss above must not be remembered, or the table written now would stay unseen.
    WriteTable();
    EXPECT_EQ(CLocalize::stringForKey("OK", "Main", bundle), std::optional<std::string>("了解"));
    EXPECT_EQ(CLocalize::stringForKey("Only English", "Main", bundle), std::nullopt) << "no entry for the language: none, not the key";
    EXPECT_EQ(CLocalize::stringForKey("OK", "Other", bundle), std::nullopt);
    EXPECT_EQ(CLocalize::stringForKey("Missing", "Main", bundle), std::nullopt);
    // A null key or category gives none, like an unknown one.
    EXPECT_EQ(CLocalize::stringForKey(nullptr, "Main", bundle), std::nullopt);
    EXPECT_EQ(CLocalize::stringForKey("OK", nullptr, bundle), std::nullopt);
}

TEST(Environment, VersionNumbersCpuTypeAndScreenClass)
{
    // The first dot stays the decimal point and later ones drop out, so "7.1.2" becomes 7.12 and
    // "10.3.1" becomes 10.31. An empty text counts as 0.
    const std::pair<const char*, float> versions[] = {{"7.1.2", 7.12f}, {"7.0", 7.0f}, {"10.3.1", 10.31f}, {"12", 12.0f}, {"", 0.0f}};
    for (const auto& [text, number] : versions)
        EXPECT_FLOAT_EQ(CEnvironment::VersionNumberOf(text), number) << text;
    // Quotes around the value are removed, and the key must match whole: a VERSION line does not
    // answer for VERSION_ID.
    EXPECT_EQ(CEnvironment::OSReleaseValue("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "VERSION_ID"), "12");
    EXPECT_EQ(CEnvironment::OSReleaseValue("VERSION=1\n", "VERSION_ID"), "");
    // Two processor blocks with different physical ids; family 6 and model 85 lead the expected
    // text.
    const char* cpuinfo = "processor\t: 0\ncpu family\t: 6\nmodel\t\t: 85\nphysical id\t: 0\nsiblings\t: 4\ncpu cores\t: 2\n"
                          "processor\t: 1\ncpu family\t: 6\nmodel\t\t: 85\nphysical id\t: 1\nsiblings\t: 4\ncpu cores\t: 2\n";
    EXPECT_EQ(CEnvironment::CPUTypeOf(cpuinfo), "6, 85, 2, 2");
    // At the same width the height decides: 480 is short, 568 is not.
    EXPECT_TRUE(CEnvironment::isShortScreen(320, 480));
    EXPECT_FALSE(CEnvironment::isShortScreen(320, 568));
    // These two depend on the machine running the test, so just a non-empty name and a positive
    // number are asked for.
    EXPECT_FALSE(CEnvironment::platform().empty());
    EXPECT_GT(CEnvironment::iOSVersion(), 0.0f);
}
} // namespace
