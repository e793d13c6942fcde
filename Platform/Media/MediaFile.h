#pragma once
// MediaFile: one media container opened from a file through FFmpeg's libavformat, with its stream
// information read. The video and audio decoders of this layer start from it; it owns the format
// context and closes it on destruction.
//
// Open never throws: a missing, unreadable or unrecognised file gives null and the reason
// ("<path>: <FFmpeg's text>"). One thread at a time per file.

#include <memory>
#include <string>

struct AVFormatContext;

class MediaFile
{
public:
    enum class StreamKind { Video, Audio };

    static std::unique_ptr<MediaFile> Open(const std::string& path, std::string& error);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    const std::string& Path() const { return m_Path; }
    AVFormatContext* Format() const { return m_Format; }

    // The index of the stream FFmpeg judges best of the kind, or -1 when the file has none.
    int BestStream(StreamKind kind) const;
    // The container's metadata value for key ("title", "artist", ...; case-insensitive), or "".
    std::string Metadata(const char* key) const;
    // The container's duration in seconds, or 0 when it does not say.
    double DurationSeconds() const;

private:
    MediaFile() = default;
    std::string m_Path;
    AVFormatContext* m_Format = nullptr;
};

// FFmpeg's text for one of its error codes (a negative AVERROR).
std::string MediaErrorText(int error);
