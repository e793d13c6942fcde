// orvel-bundlesounds FOLDER: synthesises the app's own sounds into the bundle folder: the built-in
// song "vovazari_dov.mp3" (through FFmpeg's libmp3lame encoder) and the interface sounds
// "<name>.caf" (16-bit PCM in FFmpeg's CAF muxer). Every sample is made here from oscillators and
// a fixed noise generator, so the files are the same in every build.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Media/AudioReader.h"

namespace
{
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct NoiseSource
{
    uint32_t state = 0x12345678u;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

double NoteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

void AddTone(std::vector<float>& stereo, double start, double length, double frequency, double gain, double pan, int harmonics,
             double decay)
{
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < count && first + i < stereo.size() / 2; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(t / 0.01, 1.0);
        const double release = std::min((length - t) / 0.03, 1.0);
        const double envelope = attack * release * std::exp(-t * decay);
        double value = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            value += std::sin(2.0 * kPi * frequency * h * t) / h;
        value *= gain * envelope;
        stereo[(first + i) * 2] += static_cast<float>(value * (1.0 - pan));
        stereo[(first + i) * 2 + 1] += static_cast<float>(value * (1.0 + pan));
    }
}

void AddKick(std::vector<float>& stereo, double start)
{
    const size_t first = static_cast<size_t>(start * kRate);
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.25 * kRate) && first + i < stereo.size() / 2; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (50.0 + 110.0 * std::exp(-t * 30.0)) / kRate;
        const float value = static_cast<float>(0.55 * std::sin(phase) * std::exp(-t * 12.0));
        stereo[(first + i) * 2] += value;
        stereo[(first + i) * 2 + 1] += value;
    }
}

void AddHat(std::vector<float>& stereo, double start, NoiseSource& noise)
{
    const size_t first = static_cast<size_t>(start * kRate);
    double last = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.06 * kRate) && first + i < stereo.size() / 2; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double white = noise.Next();
        const double high = white - last; // a first difference: the noise's high end
        last = white;
        const float value = static_cast<float>(0.12 * high * std::exp(-t * 60.0));
        stereo[(first + i) * 2] += value * 0.8f;
        stereo[(first + i) * 2 + 1] += value * 1.2f;
    }
}

// A hand clap: three quick noise bursts and a tail, the noise's low end taken off so that it sits
// above the kick and the bass.
void AddClap(std::vector<float>& stereo, double start, NoiseSource& noise)
{
    const size_t first = static_cast<size_t>(start * kRate);
    double last = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.18 * kRate) && first + i < stereo.size() / 2; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double white = noise.Next();
        const double high = white - 0.6 * last;
        last = white;
        // Bursts at 0, 10 and 20 ms, then the room's decay.
        const double burst = t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 400.0) : std::exp(-(t - 0.03) * 25.0);
        const float value = static_cast<float>(0.2 * high * burst);
        stereo[(first + i) * 2] += value * 1.1f;
        stereo[(first + i) * 2 + 1] += value * 0.9f;
    }
}

// The song: three quarters of a second of silence (the count-in, under which the run's first interface sounds and
// beat clicks stand alone), then 120 beats a minute, 32 bars of 4 beats (64 s), a kick on each
// beat, a clap on 2 and 4, hats between, a bass on the chords' roots, a pad and a melody over the
// four-chord loop. The second half is busier (hats on every sixteenth, a kick on the last offbeat
// of each bar, the bass doubled an octave up), which the dance's variation switch hears.
constexpr double kSongLeadIn = 0.75;

std::vector<float> MakeSong()
{
    const double beat = 0.5;
    const int bars = 32;
    const int busierFrom = bars / 2;
    std::vector<float> body(static_cast<size_t>(bars * 4 * beat * kRate + kRate) * 2, 0.0f);
    std::vector<float>& stereo = body;
    NoiseSource noise;
    const int roots[4] = {45, 41, 48, 43}; // A, F, C, G
    const int melody[16] = {69, 72, 76, 74, 72, 69, 67, 69, 72, 74, 76, 79, 76, 74, 72, 71};
    for (int bar = 0; bar < bars; ++bar)
    {
        const int root = roots[bar % 4];
        const double barStart = bar * 4 * beat;
        for (int b = 0; b < 4; ++b)
        {
            const double at = barStart + b * beat;
            const bool busier = bar >= busierFrom;
            if (bar >= 1)
                AddKick(stereo, at);
            if (bar >= 1 && (b == 1 || b == 3))
                AddClap(stereo, at, noise);
            AddHat(stereo, at + beat / 2, noise);
            AddTone(stereo, at, beat * 0.9, NoteFrequency(root - 12 + 12), 0.22, 0.0, 4, 3.0);
            if (busier)
            {
                AddHat(stereo, at + beat / 4, noise);
                AddHat(stereo, at + 3 * beat / 4, noise);
                AddTone(stereo, at + beat / 2, beat * 0.4, NoteFrequency(root + 12), 0.1, 0.0, 3, 5.0);
                if (b == 3)
                    AddKick(stereo, at + beat / 2);
            }
        }
        const int third = (root == 45) ? 3 : 4; // A minor; the others major
        for (int note : {root + 12, root + 12 + third, root + 19})
            AddTone(stereo, barStart, 4 * beat, NoteFrequency(note), 0.05, (note % 3 - 1) * 0.3, 3, 0.4);
        if (bar >= 4)
            for (int n = 0; n < 4; ++n)
                AddTone(stereo, barStart + n * beat, beat * 0.8, NoteFrequency(melody[(bar * 4 + n) % 16]), 0.12, 0.2, 2, 2.0);
    }
    for (float& sample : stereo)
        sample = static_cast<float>(std::tanh(sample * 1.2) * 0.8);
    std::vector<float> song(static_cast<size_t>(kSongLeadIn * kRate) * 2, 0.0f);
    song.insert(song.end(), body.begin(), body.end());
    return song;
}

std::vector<float> MakeBlip(double length, std::initializer_list<int> notes)
{
    std::vector<float> stereo(static_cast<size_t>(length * kRate) * 2, 0.0f);
    const double step = length / static_cast<double>(notes.size());
    int index = 0;
    for (int note : notes)
        AddTone(stereo, step * index++, step, NoteFrequency(note), 0.3, 0.0, 3, 8.0);
    return stereo;
}

bool WriteSound(const std::string& path, const std::vector<float>& stereo, const std::string& title)
{
    std::string error;
    if (!EncodeAudioFile(path, stereo.data(), stereo.size() / 2, kRate, 2, error, title, title.empty() ? "" : "Orvel"))
    {
        std::fprintf(stderr, "orvel-bundlesounds: %s\n", error.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvel-bundlesounds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = WriteSound(folder + "/vovazari_dov.mp3", MakeSong(), "vovazari_dov");
    ok = WriteSound(folder + "/enter.caf", MakeBlip(0.18, {76, 83}), "") && ok;
    ok = WriteSound(folder + "/advance.caf", MakeBlip(0.12, {79}), "") && ok;
    ok = WriteSound(folder + "/return.caf", MakeBlip(0.12, {72}), "") && ok;
    ok = WriteSound(folder + "/select.caf", MakeBlip(0.08, {84}), "") && ok;
    ok = WriteSound(folder + "/camera_button.caf", MakeBlip(0.1, {88, 81}), "") && ok;
    ok = WriteSound(folder + "/jingle.caf", MakeBlip(0.6, {72, 76, 79, 84}), "") && ok;
    return ok ? 0 : 1;
}
