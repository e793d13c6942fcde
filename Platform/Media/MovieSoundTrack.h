#pragma once
// MovieSoundTrack: the whole sound track of a movie file decoded through libavcodec and resampled
// with libswresample into interleaved stereo 32-bit float samples at one rate, for a player that
// hands it to the sound kit as one buffer (the full-screen movie; movies here are short).
//
// Read never throws: a file without a sound track gives false with "no sound track"; a damaged
// stream keeps what decoded before the damage. One thread.

#include <string>
#include <memory>
#include <vector>

struct MovieSoundTrack
{
    int rate = 0;
    std::vector<float> stereo; // frames × 2

    size_t Frames() const { return stereo.size() / 2; }
    bool Read(const std::string& path, int outputRate, std::string& error);
};
