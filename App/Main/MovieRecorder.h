#pragma once
// CMovieRecorder: the movie of the main screen's record button. While the countdown runs, each
// frame it is handed (read back from the presented frame, rows bottom-up) is encoded at once
// through the media layer's MovieWriter (H.264 and AAC in MP4, bit-exact, one thread), and the
// sound mixed meanwhile (interleaved stereo at 44,100 Hz, as the loopback device renders it) goes
// into the sound track; a run whose sound plays to a device has no track. The movie is written to
// a temporary file beside "Photos/movie-NNNN.mp4" and renamed once it is complete, so a movie is
// whole or absent. A writer that cannot be opened, or a frame that cannot be encoded, gives one
// error and ends the recording; the run goes on. Main thread only (the sound is handed over on
// the thread that mixes it, the main one here).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MovieWriter;

class CMovieRecorder
{
public:
    CMovieRecorder();
    ~CMovieRecorder();
    CMovieRecorder(CMovieRecorder&& other) noexcept;
    // Drops the movie being recorded here first.
    CMovieRecorder& operator=(CMovieRecorder&& other) noexcept;

    // The folder of the movies ("" follows the documents folder's "Photos").
    static void setMoviesFolder(std::string folder);
    static std::string nextMoviePath();

    // Opens the movie at path for frames of width × height at framesPerSecond, with a sound track
    // at soundRate (0: none). False, with error, when it cannot be opened.
    bool start(const std::string& path, int width, int height, int framesPerSecond, int soundRate, std::string& error);
    // One frame of the size given to start (RGBA, rows bottom-up).
    bool addFrame(const uint8_t* rgba, int width, int height, std::string& error);
    // Interleaved stereo samples.
    bool addSound(const float* stereo, size_t frames, std::string& error);
    // Completes the file (renamed into place); false, with error, when it cannot be.
    bool finish(std::string& error);
    // Drops the movie (the temporary file goes).
    void cancel();

    bool isRecording() const { return m_Writer != nullptr; }
    const std::string& path() const { return m_Path; }
    int64_t framesWritten() const { return m_Frames; }
    int64_t soundFramesWritten() const { return m_SoundFrames; }

private:
    std::unique_ptr<MovieWriter> m_Writer;
    std::string m_Path;
    std::string m_TemporaryPath;
    int m_Width = 0, m_Height = 0;
    int64_t m_Frames = 0;
    int64_t m_SoundFrames = 0;
};
