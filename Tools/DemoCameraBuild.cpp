/*
 * Paints a few test frames in memory and encodes them into a short video, stopping at the first
 * step that fails.
 */
#include "Tools/DemoCameraBuild.h"

#include <memory>

#include "Platform/Media/MovieWriter.h"
#include "Runtime/Core/ErrorReporting.h"

std::vector<uint8_t> MakeDemoCameraFrame(int frame)
{
    const int w = kDemoCameraWidth, h = kDemoCameraHeight;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // 120 rows over 8 frames make a bar 15 rows high. Frame 3 covers rows 45 to 59, and frame 8
    // wraps round to row 0.
    const int barHeight = h / kDemoCameraFrames;
    const int barTop = (frame % kDemoCameraFrames) * barHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            const bool bar = y >= barTop && y < barTop + barHeight;
            p[0] = bar ? 20 : 240;
            p[1] = bar ? 170 : 140;
            p[2] = bar ? 160 : 40;
            p[3] = 255;
        }
    return rgba;
}

bool WriteDemoCameraFile(const std::string& path)
{
    MovieWriterSettings settings;
    settings.width = kDemoCameraWidth;
    settings.height = kDemoCameraHeight;
    settings.framesPerSecond = kDemoCameraFramesPerSecond;
    std::string error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::Create(path, settings, error);
    // This flag chains the steps: once one fails, the loop ends and Finish is skipped, so the
    // error text reported below is that of the failed step.
    bool written = writer != nullptr;
    for (int i = 0; i < kDemoCameraFrames && written; ++i)
        written = writer->WriteVideoFrame(MakeDemoCameraFrame(i).data(), error);
    if (written)
        written = writer->Finish(error);
    if (!written)
        ORVEL_ERROR("Data build: the demo camera's video %s could not be written: %s", path.c_str(), error.c_str());
    return written;
}
