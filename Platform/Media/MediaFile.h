#pragma once
// MediaFile: one media container opened from a file through FFmpeg's libavformat, with its stream
// information read. The video and audio decoders of this layer start from it; it owns the format
// context and closes it on destruction.
//
// Open never throws: a missing, unreadable or unrecognised file gives null and the reason
// ("<path>: <FFmpeg's text>"). One thread at a time per file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;

class MediaFile
{
public:
    enum class StreamKind { Video, Audio };

    static std::unique_ptr<MediaFile> Open(const std::string& path, std::string& error);
    // A container held in memory (copied: the bytes need not outlive the call). formatName, when
    // not empty, is FFmpeg's short name of the container to assume ("mp3", "ogg", "wav", "xm",
    // ...); otherwise the bytes are probed. name stands for the bytes in the error texts.
    static std::unique_ptr<MediaFile> OpenMemory(const void* data, size_t size, const std::string& formatName,
                                                 const std::string& name, std::string& error);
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
    static int ReadMemory(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekMemory(void* opaque, int64_t offset, int whence);
    std::string m_Path;
    AVFormatContext* m_Format = nullptr;
    // The bytes of a container in memory and the read position in them.
    std::vector<uint8_t> m_Bytes;
    size_t m_BytePosition = 0;
    struct AVIOContext* m_IO = nullptr;
};

// FFmpeg's text for one of its error codes (a negative AVERROR).
std::string MediaErrorText(int error);
