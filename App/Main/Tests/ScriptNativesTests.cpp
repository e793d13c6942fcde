/*
 * Checks the native functions that the scripts call by name: the table that resolves the names,
 * the answers given when there is no music player or catalogue entry, and the handling of lifetime
 * reporters and conversion requests. The natives act on process-wide state, such as the shared
 * main controller, the receiver names, the kept reporter and the outbox folder. The tests
 * therefore reset that state, point it at temporary folders or compare with a count taken
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "App/Main/MainNatives.h"
#include "App/Main/ScriptNatives.h"
#include "Platform/Services/Outbox.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
TEST(ScriptNatives, ThirtyThreeNamesInOrderEachResolvingToItsFunctionAndNoOther)
{
    const char* const expected[] = {
        "SetReceiver", "ReadItem", "GetPlaybackState", "StopMusic", "PlayMusic", "DisplayDiscriptionTips",
        "ShowDiscription", "setSpecailMark", "CompleteAppearance", "AuthorizationStatusForCameraDevice",
        "RequestAccessForCameraDevice", "IsGrantedCameraDevice", "IsDoneRequestAccessForCameraDevice",
        "ShowAskPermissionForCameraDevice", "GetTitleAndArtist", "GetArrayFromCharacterResouces",
        "GetArrayFromStageResouces", "GetFromCharacterResources", "GetFromDanceResources", "GetFromStageResources",
        "GetIntFromStageResources", "GetArrayFromSaveData", "GetIntFromSaveData", "GetBoolFromSaveData", "FreeIntPtr",
        "ReleaseIntPtr", "iOS_NSLog", "sendConversionWithStartPage", "artLtvInit", "sendLtv", "isEnabledLtv",
        "GetAssetBundlesFolder", "GetPelloriDecalImage"};
    size_t count = 0;
    const ScriptNativeFunction* table = GetScriptNativeFunctions(&count);
    // The loop below indexes both arrays with the table's count, so a difference in size has to
    // stop the test here; an EXPECT would let it read past the end of the expected names.
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(table[i].name, expected[i]) << i;
        EXPECT_NE(table[i].function, nullptr);
        EXPECT_EQ(FindScriptNativeFunction(expected[i]), table[i].function);
        // Comparing with the earlier entries alone covers each pair once: for 33 names that is 33
        // * 32 / 2 = 528 comparisons.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(table[j].function, table[i].function) << "each name its own function";
    }
    EXPECT_EQ(FindScriptNativeFunction("GetArrayFromCharacterResources"), nullptr) << "the scripts' spelling only";
    EXPECT_EQ(FindScriptNativeFunction("setreceiver"), nullptr);
    EXPECT_EQ(FindScriptNativeFunction(""), nullptr);
    EXPECT_EQ(FindScriptNativeFunction(nullptr), nullptr);
}

TEST(ScriptNatives, WithoutMusicOrCatalogueTheNativesAnswerSafely)
{
    CMainViewController::sharedInstance().ResetForTests();
    SetReceiver("MainScreen", "OnNativeMessage");
    EXPECT_STREQ(GetScriptReceiverObject(), "MainScreen");
    EXPECT_STREQ(GetScriptReceiverMethod(), "OnNativeMessage");
    SetReceiver(nullptr, nullptr);
    EXPECT_STREQ(GetScriptReceiverObject(), "");
    EXPECT_EQ(GetPlaybackState(), 0);
    // No music player: no spectrum, the length 0 and the pointer untouched.
    float* spectrum = reinterpret_cast<float*>(0x10);
    // Starts at -1 so that the 0 checked below must have been written by ReadItem.
    int32_t spectrumLength = -1;
    EXPECT_EQ(ReadItem(&spectrum, &spectrumLength), 0);
    EXPECT_EQ(spectrumLength, 0);
    EXPECT_EQ(spectrum, reinterpret_cast<float*>(0x10));
    EXPECT_EQ(isEnabledLtv(), 1);
    FreeIntPtr(nullptr);
    iOS_NSLog(nullptr);

    // No catalogue entry: the content folder, made when missing.
    TemporaryFolder data;
    // Set before the call, since the expected folder lies below this path: the temporary path plus
    // "/orvel/Downloads".
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    char* folder = GetAssetBundlesFolder("stage01");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::string(folder), data.Path() + "/orvel/Downloads");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The returned text is the caller's to free, after the last check that reads it.
    FreeIntPtr(folder);
    EXPECT_EQ(GetAssetBundlesFolder(nullptr), nullptr);

    CMainViewController& main = CMainViewController::sharedInstance();
    EXPECT_FALSE(main.isScreenShot());
    main.RequestScreenShot();
    EXPECT_TRUE(main.isScreenShot());
    EXPECT_FALSE(main.isScreenShot()) << "reading the request clears it";
}

TEST(ScriptNatives, TheLifetimeReporterOutlivesTheScriptsHandleAndConversionsGoToTheOutbox)
{
    TemporaryFolder outbox;
    SetOutboxFolder(outbox.Path());
    const auto requests = [&] {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(outbox.Path()))
            count += entry.path().extension() == ".json" ? 1 : 0;
        return count;
    };
    sendLtv(1); // no reporter yet: nothing
    EXPECT_EQ(requests(), 0u);
    // Reporters from earlier code may still be alive, so the checks below count from this baseline
    // and not from zero.
    const int live = GetLiveLtvReporters();
    void* handle = artLtvInit();
    ASSERT_NE(handle, nullptr);
    ReleaseIntPtr(handle); // the scripts drop theirs
    ReleaseIntPtr(reinterpret_cast<void*>(0x1234)); // not a handle: ignored
    EXPECT_EQ(GetLiveLtvReporters(), live + 1) << "the natives keep theirs";
    sendLtv(7);
    sendConversionWithStartPage("title");
    sendConversionWithStartPage(nullptr);
    // sendLtv(7) and the two conversions make three, so a null page name is sent as well.
    EXPECT_EQ(requests(), 3u);
    void* second = artLtvInit(); // a new reporter replaces the kept one
    // The first reporter lost the scripts' hold above and the natives' hold just now, so it is
    // gone; the second counts once although both sides hold it.
    EXPECT_EQ(GetLiveLtvReporters(), live + 1);
    ReleaseIntPtr(second);
    SetOutboxFolder("");
}
} // namespace
