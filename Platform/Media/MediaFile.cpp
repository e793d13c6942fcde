/*
 * Opens media containers through libavformat, either from a path or from a private copy of bytes
 * in memory, and answers questions about their streams, tags and length. Both ways of opening read
 * the stream information before handing out an object, or give null and put the reason in error.
 * For memory, libavformat pulls its data through ReadMemory and SeekMemory, which receive the
 * MediaFile as their opaque pointer and share its bytes and read position. The destructor
 * therefore closes the format context before the reader beneath it.
 */
#include "MediaFile.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

std::string MediaErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof(text)) < 0)
        return "FFmpeg error " + std::to_string(error);
    return text;
}

std::unique_ptr<MediaFile> MediaFile::Open(const std::string& path, std::string& error)
{
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (result < 0)
    {
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0)
    {
        // No MediaFile owns the context yet, so it is closed by hand here; a failed
        // avformat_open_input has already freed its own.
        avformat_close_input(&format);
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    std::unique_ptr<MediaFile> file(new MediaFile());
    file->m_Path = path;
    file->m_Format = format;
    return file;
}

int MediaFile::ReadMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<MediaFile*>(opaque);
    if (size <= 0 || file->m_BytePosition >= file->m_Bytes.size())
        return AVERROR_EOF;
    // The check above keeps the subtraction from wrapping. With 40000 bytes and the position at
    // 32768, a request for 16384 gets the last 7232.
    const size_t count = std::min(static_cast<size_t>(size), file->m_Bytes.size() - file->m_BytePosition);
    std::memcpy(buffer, file->m_Bytes.data() + file->m_BytePosition, count);
    file->m_BytePosition += count;
    return static_cast<int>(count);
}

int64_t MediaFile::SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<MediaFile*>(opaque);
    const int64_t size = static_cast<int64_t>(file->m_Bytes.size());
    // AVSEEK_SIZE asks for the total size only, so the read position must stay where it is.
    if ((whence & AVSEEK_SIZE) != 0)
        return size;
    int64_t target = offset;
    if ((whence & 3) == SEEK_CUR)
        target = static_cast<int64_t>(file->m_BytePosition) + offset;
    else if ((whence & 3) == SEEK_END)
        target = size + offset;
    // A target equal to the size is valid: the next read then reports the end of the file.
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    file->m_BytePosition = static_cast<size_t>(target);
    return target;
}

std::unique_ptr<MediaFile> MediaFile::OpenMemory(const void* data, size_t size, const std::string& formatName,
                                                 const std::string& name, std::string& error)
{
    if (data == nullptr || size == 0)
    {
        error = name + ": no bytes";
        return nullptr;
    }
    const AVInputFormat* input = nullptr;
    if (!formatName.empty())
    {
        input = av_find_input_format(formatName.c_str());
        if (input == nullptr)
        {
            error = name + ": this FFmpeg has no \"" + formatName + "\" reader";
            return nullptr;
        }
    }
    std::unique_ptr<MediaFile> file(new MediaFile());
    file->m_Path = name;
    const auto* bytes = static_cast<const uint8_t*>(data);
    file->m_Bytes.assign(bytes, bytes + size);
    constexpr int kBufferSize = 16384;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    // The callbacks keep this raw pointer. Returning the unique_ptr moves ownership but not the
    // object, so the pointer stays valid.
    file->m_IO = buffer != nullptr ? avio_alloc_context(buffer, kBufferSize, 0, file.get(), &MediaFile::ReadMemory, nullptr,
                                                         &MediaFile::SeekMemory)
                                   : nullptr;
    if (file->m_IO == nullptr)
    {
        av_free(buffer);
        error = name + ": out of memory";
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr)
    {
        error = name + ": out of memory";
        return nullptr;
    }
    format->pb = file->m_IO;
    // Tells libavformat that pb belongs to the caller, so closing the format leaves m_IO for the
    // destructor to free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context (not our reader).
    int result = avformat_open_input(&format, nullptr, input, nullptr);
    if (result < 0)
    {
        error = name + ": " + MediaErrorText(result);
        return nullptr;
    }
    // From here the destructor closes the format too, which is why the failure below needs no
    // cleanup of its own.
    file->m_Format = format;
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0)
    {
        error = name + ": " + MediaErrorText(result);
        return nullptr;
    }
    return file;
}

MediaFile::~MediaFile()
{
    if (m_Format != nullptr)
        avformat_close_input(&m_Format);
    if (m_IO != nullptr)
    {
        // libavformat may have replaced the buffer given at creation, so the current one is freed,
        // and before the context that points to it.
        av_freep(&m_IO->buffer);
        avio_context_free(&m_IO);
    }
}

int MediaFile::BestStream(StreamKind kind) const
{
    AVMediaType type = kind == StreamKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int index = av_find_best_stream(m_Format, type, -1, -1, nullptr, 0);
    return index < 0 ? -1 : index;
}

std::string MediaFile::Metadata(const char* key) const
{
    const AVDictionaryEntry* entry = av_dict_get(m_Format->metadata, key, nullptr, 0);
    return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

double MediaFile::DurationSeconds() const
{
    if (m_Format->duration == AV_NOPTS_VALUE || m_Format->duration <= 0)
        return 0.0;
    // The duration counts microseconds: 2500000 gives 2.5.
    return static_cast<double>(m_Format->duration) / AV_TIME_BASE;
}
