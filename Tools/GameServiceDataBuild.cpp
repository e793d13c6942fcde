/*
 * Holds the demo's game service data as one JSON text built into the program and writes it out
 * unchanged during the data build. Nothing is parsed or checked on the way, so a slip in the text
 * goes into the file as it is.
 */
#include "Tools/GameServiceDataBuild.h"

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// The IDs tie the lists together: each one under friends and scores also stands under players, so
// a changed player ID must change in all three.
constexpr const char kDemoGameService[] = R"({
  "localPlayer": {"playerID": "G:1001", "alias": "Dancer", "underage": false},
  "players": [
    {"playerID": "G:1002", "alias": "Spinner"},
    {"playerID": "G:1003", "alias": "Bouncer"}
  ],
  "friends": ["G:1002", "G:1003"],
  "achievementDescriptions": [
    {"identifier": "first_dance", "title": "First dance", "achievedDescription": "You danced the first dance to its end.",
     "unachievedDescription": "Dance the first dance to its end.", "hidden": false, "maximumPoints": 10},
    {"identifier": "encore", "title": "Encore", "achievedDescription": "You came back for an encore.",
     "unachievedDescription": "Come back for an encore.", "hidden": true, "maximumPoints": 20}
  ],
  "achievements": [],
  "leaderboards": [
    {"category": "dance_points", "title": "Dance points", "scores": [
      {"playerID": "G:1002", "value": 1200, "date": 1797400000},
      {"playerID": "G:1003", "value": 900, "date": 1797400000}
    ]}
  ]
}
)";
} // namespace

bool WriteGameServiceFile(const std::string& path)
{
    std::string error;
    // The size less one leaves out the literal's closing zero byte, which is not part of the JSON.
    if (!WriteFileAtomically(path, kDemoGameService, sizeof(kDemoGameService) - 1, &error))
    {
        ORVEL_ERROR("Data build: could not write the game service's file '%s' (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
