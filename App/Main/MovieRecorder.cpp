/*
 * Encodes frames and sound into an MP4 through a MovieWriter and picks the numbered names of the
 * movies. A recording runs from start, through addFrame and addSound, to finish or cancel, and a
 * non-null m_Writer is what marks it as open. The temporary path set by start is what finish
 * renames and cancel deletes. The movies folder and the next number are shared by all recorders.
 */
#include "App/Main/MovieRecorder.h"

#include <filesystem>

#include "App/Main/ScreenCapture.h"
#include "Platform/Media/MovieWriter.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
std::string s_MoviesFolder;
// Zero means the folder has still to be scanned; real numbers start at 1.
int s_NextMovieNumber = 0;
}

CMovieRecorder::CMovieRecorder() = default;
CMovieRecorder::~CMovieRecorder() { cancel(); }
CMovieRecorder::CMovieRecorder(CMovieRecorder&& other) noexcept { *this = std::move(other); }

CMovieRecorder& CMovieRecorder::operator=(CMovieRecorder&& other) noexcept
{
    if (this != &other)
    {
        // Must precede the moves, since cancel deletes the file named by the old m_TemporaryPath.
        cancel();
        // The other recorder's writer is null after this, so its destructor leaves the temporary
        // file alone.
        m_Writer = std::move(other.m_Writer);
        m_Path = std::move(other.m_Path);
        m_TemporaryPath = std::move(other.m_TemporaryPath);
        m_Width = other.m_Width;
        m_Height = other.m_Height;
        m_Frames = other.m_Frames;
        m_SoundFrames = other.m_SoundFrames;
    }
    return *this;
}

void CMovieRecorder::setMoviesFolder(std::string folder)
{
    s_MoviesFolder = std::move(folder);
    s_NextMovieNumber = 0;
}

// Scans the folder once, then counts in memory, so each path handed out uses up a number even if
// no movie follows. Without a folder the result is empty, which start reports as an error.
std::string CMovieRecorder::nextMoviePath()
{
    const std::string folder = s_MoviesFolder.empty() ? CScreenCapture::photosFolder() : s_MoviesFolder;
    if (folder.empty())
        return std::string();
    if (s_NextMovieNumber == 0)
    {
        int highest = 0;
        std::error_code error;
        // With the error code, a folder that cannot be opened gives no entries instead of an
        // exception, and numbering starts at 1.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            const std::string name = entry.path().filename().string();
            if (name.size() <= 10 || name.rfind("movie-", 0) != 0 || name.compare(name.size() - 4, 4, ".mp4") != 0)
                continue;
            // The 10 is "movie-" plus ".mp4": "movie-0012.mp4" has 14 characters, so 4 are taken
            // from position 6, "0012".
            const std::string digits = name.substr(6, name.size() - 10);
            // Nine digits always fit an int, so std::stoi cannot overflow. A leftover
            // "movie-0012.mp4.part.mp4" fails the digit test.
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            highest = std::max(highest, std::stoi(digits));
        }
        s_NextMovieNumber = highest + 1;
    }
    return JoinPath(folder, FormatString("movie-%04d.mp4", s_NextMovieNumber++));
}

bool CMovieRecorder::start(const std::string& path, int width, int height, int framesPerSecond, int soundRate, std::string& error)
{
    cancel();
    if (path.empty())
    {
        error = "there is no folder for the movie";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = framesPerSecond;
    settings.soundRate = soundRate;
    settings.quality = 23;
    settings.threads = 1;
    // The MP4 muxer picks the container by the name: the temporary file keeps ".mp4".
    const std::string temporary = path + ".part.mp4";
    m_Writer = MovieWriter::Create(temporary, settings, error);
    if (m_Writer == nullptr)
    {
        std::error_code removed;
        std::filesystem::remove(temporary, removed);
        return false;
    }
    // Set only once the writer exists: after a failed start, path() and the counts still describe
    // the previous movie.
    m_Path = path;
    m_TemporaryPath = temporary;
    m_Width = width;
    m_Height = height;
    m_Frames = 0;
    m_SoundFrames = 0;
    return true;
}

bool CMovieRecorder::addFrame(const uint8_t* rgba, int width, int height, std::string& error)
{
    if (m_Writer == nullptr)
    {
        error = "no movie is being recorded";
        return false;
    }
    if (width != m_Width || height != m_Height)
    {
        error = FormatString("a %dx%d frame in a %dx%d movie", width, height, m_Width, m_Height);
        return false;
    }
    if (!m_Writer->WriteVideoFrame(rgba, error, true))
        return false;
    ++m_Frames;
    return true;
}

bool CMovieRecorder::addSound(const float* stereo, size_t frames, std::string& error)
{
    // Unlike a frame, sound without an open movie is dropped and counts as success, so callers
    // need not ask isRecording first.
    if (m_Writer == nullptr)
        return true;
    if (!m_Writer->WriteAudio(stereo, frames, error))
        return false;
    m_SoundFrames += static_cast<int64_t>(frames);
    return true;
}

bool CMovieRecorder::finish(std::string& error)
{
    if (m_Writer == nullptr)
    {
        error = "no movie is being recorded";
        return false;
    }
    const bool finished = m_Writer->Finish(error);
    // Destroyed before the rename or removal, as some platforms refuse either on an open file. The
    // recording is over from here, even on failure.
    m_Writer.reset();
    std::error_code renamed;
    if (finished)
        std::filesystem::rename(m_TemporaryPath, m_Path, renamed);
    if (!finished || renamed)
    {
        if (finished)
            error = m_Path + ": " + renamed.message();
        std::error_code removed;
        std::filesystem::remove(m_TemporaryPath, removed);
        return false;
    }
    return true;
}

void CMovieRecorder::cancel()
{
    // After a finished movie the writer is null, so the destructor's call touches no file.
    if (m_Writer == nullptr)
        return;
    m_Writer.reset();
    std::error_code removed;
    std::filesystem::remove(m_TemporaryPath, removed);
}
