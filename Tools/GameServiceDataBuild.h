#pragma once
// The demo's local game service (Platform/Services/GameService.h gives the format): the local
// player "Dancer" with two friends, the show's achievements ("first_dance" among them, which the
// GameServiceReporter script reports when the first dance is over) and its leaderboard
// "dance_points" with a few scores.

#include <string>

// Writes the file through the atomic writer; false (reported) when it cannot be written.
bool WriteGameServiceFile(const std::string& path);
