#pragma once
// The internal calls behind the managed OrvelEngine.SocialPlatforms.GameCenter.GameCenterPlatform
// and GcLeaderboard (Managed/Engine/GameCenterPlatform.cs), over the game-service glue
// (GameServices.h). A managed GcLeaderboard holds its GcLeaderboardRequest in its first field: a
// load replaces (and releases) the one before, Dispose frees it and clears the field.

#include "Runtime/Mono/MonoRuntime.h"

ScriptingInternalCallTable GetGameCenterInternalCalls();
