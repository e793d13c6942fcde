#include "MediaFile.h"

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
        avformat_close_input(&format);
        error = path + ": " + MediaErrorText(result);
        return nullptr;
    }
    std::unique_ptr<MediaFile> file(new MediaFile());
    file->m_Path = path;
    file->m_Format = format;
    return file;
}

MediaFile::~MediaFile()
{
    if (m_Format != nullptr)
        avformat_close_input(&m_Format);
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
    return static_cast<double>(m_Format->duration) / AV_TIME_BASE;
}
