/*
 * Ties the names the scripts ask for to the app's native functions in one constant table, and
 * answers lookups in it. The table lives as long as the program, so callers release nothing.
 * Functions are stored as void* without their signatures; whoever calls one must know its
 * parameters.
 */
#include "App/Main/ScriptNatives.h"

#include <cstring>

#include "App/Main/MainNatives.h"
#include "App/Selection/SelectionNatives.h"

namespace
{
// Name and address come from the same token, so they cannot drift apart; renaming a function also
// changes the name the scripts must use.
#define ORVEL_NATIVE(name) {#name, reinterpret_cast<void*>(&name)}
// The names are the scripts' own spellings: they bind by these exact texts.
const ScriptNativeFunction kScriptNatives[] = {
    ORVEL_NATIVE(SetReceiver),
    ORVEL_NATIVE(ReadItem),
    ORVEL_NATIVE(GetPlaybackState),
    ORVEL_NATIVE(StopMusic),
    ORVEL_NATIVE(PlayMusic),
    ORVEL_NATIVE(DisplayDiscriptionTips),
    ORVEL_NATIVE(ShowDiscription),
    ORVEL_NATIVE(setSpecailMark),
    ORVEL_NATIVE(CompleteAppearance),
    ORVEL_NATIVE(AuthorizationStatusForCameraDevice),
    ORVEL_NATIVE(RequestAccessForCameraDevice),
    ORVEL_NATIVE(IsGrantedCameraDevice),
    ORVEL_NATIVE(IsDoneRequestAccessForCameraDevice),
    ORVEL_NATIVE(ShowAskPermissionForCameraDevice),
    ORVEL_NATIVE(GetTitleAndArtist),
    ORVEL_NATIVE(GetArrayFromCharacterResouces),
    ORVEL_NATIVE(GetArrayFromStageResouces),
    ORVEL_NATIVE(GetFromCharacterResources),
    ORVEL_NATIVE(GetFromDanceResources),
    ORVEL_NATIVE(GetFromStageResources),
    ORVEL_NATIVE(GetIntFromStageResources),
    ORVEL_NATIVE(GetArrayFromSaveData),
    ORVEL_NATIVE(GetIntFromSaveData),
    ORVEL_NATIVE(GetBoolFromSaveData),
    ORVEL_NATIVE(FreeIntPtr),
    ORVEL_NATIVE(ReleaseIntPtr),
    ORVEL_NATIVE(iOS_NSLog),
    ORVEL_NATIVE(sendConversionWithStartPage),
    ORVEL_NATIVE(artLtvInit),
    ORVEL_NATIVE(sendLtv),
    ORVEL_NATIVE(isEnabledLtv),
    ORVEL_NATIVE(GetAssetBundlesFolder),
    ORVEL_NATIVE(GetPelloriDecalImage),
};
#undef ORVEL_NATIVE
// An added or removed entry does not compile until kScriptNativeFunctionCount in the header is
// changed with it.
static_assert(sizeof(kScriptNatives) / sizeof(kScriptNatives[0]) == kScriptNativeFunctionCount);
} // namespace

const ScriptNativeFunction* GetScriptNativeFunctions(size_t* count)
{
    // count may be null when the caller wants only the table.
    if (count != nullptr)
        *count = kScriptNativeFunctionCount;
    return kScriptNatives;
}

void* FindScriptNativeFunction(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The comparison is exact, including case: "setSpecailMark" is found, "SetSpecailMark" gives
    // null.
    for (const ScriptNativeFunction& native : kScriptNatives)
        if (std::strcmp(native.name, name) == 0)
            return native.function;
    return nullptr;
}
