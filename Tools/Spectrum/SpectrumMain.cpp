// orvel-spectrum FILE --at SECONDS: the music analyser's 512 magnitudes of the block of 1,024
// frames (mono, 22,050 Hz) that holds the time, one a line ("bin magnitude"), as the scripts would
// receive them while the song plays there.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "App/Main/FFTManager.h"
#include "Platform/Media/AudioReader.h"

// Finds the block that holds the time, copies its samples into the analyser and prints the
// resulting magnitudes. It returns 2 for a wrong command line and 1 when the audio or the analyser
// fails.
int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* at = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        // A trailing "--at" without a value, a second file or an unknown option clears both
        // arguments and ends the loop, which leads to the usage message.
        if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc)
            at = argv[++i];
        else if (file == nullptr && argv[i][0] != '-')
            file = argv[i];
        else
            file = nullptr, at = nullptr, i = argc;
    }
    char* end = nullptr;
    errno = 0;
    const double seconds = at != nullptr ? std::strtod(at, &end) : 0.0;
    // The end pointer rejects text without a number and trailing characters such as "12x", errno
    // rejects values out of range, and isfinite rejects "inf" and "nan".
    if (file == nullptr || at == nullptr || end == at || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0.0)
    {
        std::fprintf(stderr, "usage: orvel-spectrum FILE --at SECONDS (SECONDS a number of 0 or more)\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<AudioReader> reader = AudioReader::Open(file, error);
    if (reader == nullptr)
    {
        std::fprintf(stderr, "orvel-spectrum: %s\n", error.c_str());
        return 1;
    }
    CFFTManager analyser;
    if (!analyser.isUsable())
    {
        std::fprintf(stderr, "orvel-spectrum: the analyser's buffers could not be made\n");
        return 1;
    }
    // The size is in bytes and a sample takes four, so 4,096 bytes make 1,024 frames.
    const int64_t blockFrames = analyser.waveBufferBlockSize() / 4;
    const int64_t frame = static_cast<int64_t>(seconds * AudioReader::kDefaultRate);
    // Rounds down to a block's start: at 1 s, frame 22,050 lies 546 frames into its block, which
    // starts at 21,504.
    const int64_t start = frame - frame % blockFrames;
    std::vector<float> block;
    if (!reader->Seek(start) || !reader->ReadFrames(block, static_cast<size_t>(blockFrames)))
    {
        std::fprintf(stderr, "orvel-spectrum: %s: nothing to read at %g s\n", file, seconds);
        return 1;
    }
    std::memcpy(analyser.waveBuffer(), block.data(), block.size() * sizeof(float));
    analyser.setWaveBufferIndex(0);
    analyser.computeFFT();
    const float* spectrum = analyser.spectrumBuffer();
    for (uint32_t k = 0; k < analyser.spectrumBufferSize() / 4; ++k)
        std::printf("%u %.7g\n", k, spectrum[k]);
    return 0;
}
