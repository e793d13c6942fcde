/*
 * Draws each picture of a short clip by arithmetic on its frame number, then feeds pictures and
 * matching slices of synthesised sound to a MovieWriter. The drawing keeps no state, so a frame
 * can be made alone and in any order; the writing asks for them from 0 upwards and follows each
 * picture with its own stretch of sound. A failure while writing ends the loop, and the text left
 * in the shared error string is reported after it.
 */
#include "Tools/DemoVideoBuild.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/Media/MovieWriter.h"
#include "Runtime/Core/ErrorReporting.h"

std::vector<uint8_t> MakeDemoVideoFrame(int frame)
{
    const int w = kDemoVideoWidth, h = kDemoVideoHeight;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    const float t = static_cast<float>(frame) / kDemoVideoFramesPerSecond;
    const float discX = w * 0.5f + std::cos(t * 2.1f) * w * 0.3f;
    const float discY = h * 0.45f + std::sin(t * 2.1f) * h * 0.25f;
    const float discRadius = h * 0.16f;
    // Counting frame + 1 lets the bar end full: frame 0 fills 3 of the 256 columns, frame 74 all
    // of them.
    const int barFill = static_cast<int>(static_cast<float>(w) * static_cast<float>(frame + 1) / kDemoVideoFrames);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            // Diagonal bands of colour that sweep to the right with time.
            const float phase = (static_cast<float>(x + y) * 0.045f) - t * 3.0f;
            // The offsets 2.1 and 4.2 are about one and two thirds of a turn, so the three
            // channels peak in different bands.
            float r = 0.5f + 0.5f * std::sin(phase);
            float g = 0.5f + 0.5f * std::sin(phase + 2.1f);
            float b = 0.5f + 0.5f * std::sin(phase + 4.2f);
            const float dx = static_cast<float>(x) - discX, dy = static_cast<float>(y) - discY;
            if (dx * dx + dy * dy < discRadius * discRadius)
                r = g = b = 1.0f;
            // The disc's lowest edge is near y 124, so the bar, from row 132 down, covers bands
            // only.
            if (y >= h - 12)
            {
                const bool filled = x < barFill;
                r = filled ? 1.0f : 0.1f;
                g = filled ? 0.8f : 0.1f;
                b = filled ? 0.1f : 0.1f;
            }
            p[0] = static_cast<uint8_t>(r * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(g * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(b * 255.0f + 0.5f);
            p[3] = 255;
        }
    }
    // The frame counter: one white dot per frame along the top (rows of 25).
    for (int i = 0; i <= frame; ++i)
    {
        // For i = 30 this is column 5 of the second row: a 5x5 dot centred on (56, 13).
        const int cx = 6 + (i % 25) * 10, cy = 5 + (i / 25) * 8;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && x < w && y >= 0 && y < h)
                {
                    uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
                    p[0] = p[1] = p[2] = 255;
                }
    }
    return rgba;
}

bool WriteDemoVideoFile(const std::string& path)
{
    MovieWriterSettings settings;
    settings.width = kDemoVideoWidth;
    settings.height = kDemoVideoHeight;
    settings.framesPerSecond = kDemoVideoFramesPerSecond;
    settings.soundRate = kDemoVideoSoundRate;
    settings.quality = 30;
    std::string error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::Create(path, settings, error);
    if (writer == nullptr)
    {
        ORVEL_ERROR("Data build: the demo video could not be made: %s", error.c_str());
        return false;
    }
    // The chime: C5, E5, G5, a second each, with a soft decay.
    const float notes[3] = {523.25f, 659.25f, 783.99f};
    // 44100 / 25 is exactly 1764. With rates that do not divide evenly the remainder would be
    // dropped at each frame and the sound would end before the picture.
    const int samplesPerFrame = kDemoVideoSoundRate / kDemoVideoFramesPerSecond;
    std::vector<float> sound(static_cast<size_t>(samplesPerFrame) * 2);
    for (int frame = 0; frame < kDemoVideoFrames; ++frame)
    {
        if (!writer->WriteVideoFrame(MakeDemoVideoFrame(frame).data(), error))
            break;
        for (int s = 0; s < samplesPerFrame; ++s)
        {
            const long index = static_cast<long>(frame) * samplesPerFrame + s;
            const float seconds = static_cast<float>(index) / kDemoVideoSoundRate;
            // Whole seconds pick the note, capped at 2 to stay inside the array should the clip
            // grow longer. The decay restarts with each note and falls from 0.3 to about 0.025
            // within its second.
            const int note = std::min(2, static_cast<int>(seconds));
            const float local = seconds - static_cast<float>(note);
            const float value = 0.3f * std::exp(-2.5f * local) * std::sin(6.2831853f * notes[note] * seconds);
            sound[static_cast<size_t>(s) * 2] = value;
            sound[static_cast<size_t>(s) * 2 + 1] = value;
        }
        if (!writer->WriteAudio(sound.data(), static_cast<size_t>(samplesPerFrame), error))
            break;
    }
    // The movie is finished only while no error text is set; text set by Finish itself also makes
    // the function fail.
    if (error.empty())
        writer->Finish(error);
    if (!error.empty())
    {
        ORVEL_ERROR("Data build: the demo video could not be written: %s", error.c_str());
        return false;
    }
    return true;
}
