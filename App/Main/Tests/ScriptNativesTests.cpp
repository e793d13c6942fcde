#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "App/Main/MainNatives.h"
#include "App/Main/ScriptNatives.h"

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
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(table[i].name, expected[i]) << i;
        EXPECT_NE(table[i].function, nullptr);
        EXPECT_EQ(FindScriptNativeFunction(expected[i]), table[i].function);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(table[j].function, table[i].function) << "each name its own function";
    }
    EXPECT_EQ(FindScriptNativeFunction("GetArrayFromCharacterResources"), nullptr) << "the scripts' spelling only";
    EXPECT_EQ(FindScriptNativeFunction("setreceiver"), nullptr);
    EXPECT_EQ(FindScriptNativeFunction(""), nullptr);
    EXPECT_EQ(FindScriptNativeFunction(nullptr), nullptr);
}

TEST(ScriptNatives, TheMainScreenAnswersItsEmptyValuesSafely)
{
    SetReceiver("MainScreen", "OnNativeMessage");
    EXPECT_STREQ(GetScriptReceiverObject(), "MainScreen");
    EXPECT_STREQ(GetScriptReceiverMethod(), "OnNativeMessage");
    SetReceiver(nullptr, nullptr);
    EXPECT_STREQ(GetScriptReceiverObject(), "");
    EXPECT_EQ(GetPlaybackState(), 0);
    // No music player: no spectrum, the length 0 and the pointer untouched.
    float* spectrum = reinterpret_cast<float*>(0x10);
    int32_t spectrumLength = -1;
    EXPECT_EQ(ReadItem(&spectrum, &spectrumLength), 0);
    EXPECT_EQ(spectrumLength, 0);
    EXPECT_EQ(spectrum, reinterpret_cast<float*>(0x10));
    EXPECT_EQ(isEnabledLtv(), 1);
    int32_t length = -1;
    char* titles = GetTitleAndArtist(&length);
    ASSERT_NE(titles, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(titles, 2), std::string("\0\0", 2)) << "an empty title and an empty artist";
    FreeIntPtr(titles);
    FreeIntPtr(nullptr);
    iOS_NSLog(nullptr);

    setenv("XDG_DATA_HOME", "/data", 1);
    char* folder = GetAssetBundlesFolder("stage01");
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "/data/orvel/AssetBundles/stage01");
    FreeIntPtr(folder);
    for (const char* outside : {"../stage", "a/b", "..", ".", ""})
        EXPECT_EQ(GetAssetBundlesFolder(outside), nullptr) << outside;
    EXPECT_EQ(GetAssetBundlesFolder(nullptr), nullptr);

    CMainViewController& main = CMainViewController::sharedInstance();
    EXPECT_FALSE(main.isScreenShot());
    main.RequestScreenShot();
    EXPECT_TRUE(main.isScreenShot());
    EXPECT_FALSE(main.isScreenShot()) << "reading the request clears it";
}
} // namespace
