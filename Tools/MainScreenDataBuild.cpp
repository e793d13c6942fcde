#include "Tools/MainScreenDataBuild.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Media/AudioReader.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
PropertyList MainScreenItem(std::initializer_list<std::pair<const char*, PropertyList>> fields)
{
    PropertyList item = PropertyList::MakeDictionary();
    for (const auto& [key, value] : fields)
        item.Set(key, value);
    return item;
}

// A short song: a kick on each beat and an arpeggio over one chord, at tempo and pitch of its own.
std::vector<float> MainScreenSong(double seconds, double beatsPerMinute, int rootNote)
{
    constexpr int rate = 44100;
    constexpr double pi = 3.14159265358979323846;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> stereo(frames * 2, 0.0f);
    const double beat = 60.0 / beatsPerMinute;
    const int steps[4] = {0, 4, 7, 12};
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double inBeat = std::fmod(t, beat);
        const int step = static_cast<int>(t / (beat / 2)) % 4;
        const double frequency = 440.0 * std::pow(2.0, (rootNote + steps[step] - 69) / 12.0);
        const double note = std::fmod(t, beat / 2);
        double value = 0.25 * std::sin(2 * pi * frequency * t) * std::exp(-note * 6.0);
        value += 0.5 * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat) * std::exp(-inBeat * 10.0);
        const double fade = std::min({t / 0.02, (seconds - t) / 0.05, 1.0});
        stereo[i * 2] = stereo[i * 2 + 1] = static_cast<float>(value * fade * 0.6);
    }
    return stereo;
}
} // namespace

PropertyList MainScreenCatalogue()
{
    PropertyList characters = PropertyList::MakeDictionary();
    characters.Set("Character0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                                    {"Name", PropertyList::String("Dancer")},
                                                    {"Model Name", PropertyList::String("dancer")},
                                                    {"Product ID", PropertyList::String("default")}}));
    characters.Set("Character0001", MainScreenItem({{"ID", PropertyList::Integer(1)},
                                                    {"Name", PropertyList::String("Guest")},
                                                    {"Model Name", PropertyList::String("---")},
                                                    {"Product ID", PropertyList::String("org.orvel.dance.guest")}}));
    PropertyList dances = PropertyList::MakeDictionary();
    dances.Set("Dance0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                            {"Name", PropertyList::String("Basic step")},
                                            {"Product ID", PropertyList::String("default")}}));
    PropertyList stages = PropertyList::MakeDictionary();
    stages.Set("EqualizerW0000", MainScreenItem({{"ID", PropertyList::Integer(0)},
                                                 {"Name", PropertyList::String("Equalizer")},
                                                 {"HasSequenceCamera", PropertyList::Integer(1)},
                                                 {"IsUseOrientation", PropertyList::Integer(1)},
                                                 {"IsUseSystemShutter", PropertyList::Integer(1)}}));
    PropertyList catalogue = PropertyList::MakeDictionary();
    catalogue.Set("Character Resource", std::move(characters));
    catalogue.Set("Dance Resource", std::move(dances));
    catalogue.Set("Stage Resource", std::move(stages));
    return catalogue;
}

bool WriteMainScreenData(const std::string& outputFolder)
{
    std::string error;
    bool ok = WritePropertyListFile(JoinPath(outputFolder, "Resource00-Res.plist"), MainScreenCatalogue(), &error);
    if (!ok)
        ORVEL_ERROR("Data build: the catalogue cannot be written (%s)", error.c_str());
    const std::string music = JoinPath(outputFolder, kMainScreenMusicFolderName);
    std::error_code made;
    std::filesystem::create_directories(music, made);
    struct Song
    {
        const char* file;
        const char* title;
        const char* artist;
        double bpm;
        int root;
    } songs[] = {{"01-first-light.mp3", "First Light", "Orvel Ensemble", 120, 57}, {"02-night-steps.mp3", "Night Steps", "Orvel Ensemble", 100, 50}};
    for (const Song& song : songs)
    {
        const std::vector<float> stereo = MainScreenSong(6.0, song.bpm, song.root);
        if (!EncodeAudioFile(JoinPath(music, song.file), stereo.data(), stereo.size() / 2, 44100, 2, error, song.title, song.artist))
        {
            ORVEL_ERROR("Data build: the song \"%s\" cannot be written (%s)", song.file, error.c_str());
            ok = false;
        }
    }
    return ok;
}
