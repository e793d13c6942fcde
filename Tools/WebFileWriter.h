#pragma once
// WebFileWriter: packs named files into a web file, either one LZMA stream ("OrvelWeb", for
// downloads) or stored plain ("OrvelRaw", the layout uncompressed asset bundles on disk use), in
// exactly the layout the runtime reader (Runtime/Serialization/WebFile.h) takes:
//
//   header (big-endian, format 3): signature, 3, headerText1, headerText2, auxWord 0, headerSize,
//   readyLevelCount, levelCount, levels, fileSize, directorySize, zero filler to a multiple of 4;
//   payload data: the directory (count; name, offset, size per file), then the files packed in the
//   order added, offsets counted from the first payload-data byte.
//
// The two header texts default to 12 characters in total: the bundle loader takes the level table
// to begin at byte 43, which is where it lies only then. Levels: every EndLevel marks the files
// added so far as one level; without any, the whole payload is one level. A level record holds
// (bytes of the file that must have arrived, payload-data bytes the level ends at); for an LZMA
// stream the first value is the whole file, since a level cannot be cut out of one stream.
//
//     WebFileWriter writer;
//     writer.AddFile("CAB-dancers", bytes.data(), bytes.size());
//     dynamic_array<uint8_t> file;
//     uint32_t crc = 0;
//     writer.WriteToMemory(WebFileWriter::kRaw, file, &crc);

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <class T>
class dynamic_array;

class WebFileWriter
{
public:
    enum Format
    {
        kCompressed, // "OrvelWeb"
        kRaw,        // "OrvelRaw"
    };

    static constexpr uint32_t kFormatVersion = 3;
    static constexpr const char* kDefaultHeaderText1 = "web-3";
    static constexpr const char* kDefaultHeaderText2 = "4.5.3f3";
    // The size the runtime keeps one cached dictionary buffer for.
    static constexpr uint32_t kDefaultDictionarySize = 8u << 20;

    WebFileWriter() = default;

    // Adds a file under name. Reported and false for an empty name, a name with a zero byte, a
    // name already added, or null data with a non-zero size.
    bool AddFile(std::string_view name, const void* data, size_t size);
    // Ends a level after the files added so far. Reported and false when no file was added since
    // the previous level ended.
    bool EndLevel();
    void SetReadyLevelCount(uint32_t count) { m_ReadyLevelCount = count; }
    void SetHeaderTexts(std::string_view text1, std::string_view text2);
    // LZMA settings: level 0 to 9, dictionary 4 KiB to 256 MiB (the encoder clamps outside values).
    void SetCompression(int level, uint32_t dictionarySize);

    // Builds the web file. outCRC, when given, receives the CRC-32 of the contained files (what a
    // loader is handed as the expected CRC). False (reported) when the layout does not fit the
    // format (more than 4 GiB, a directory beyond the first 102,400-byte block, more ready levels
    // than levels) or the encoder fails; out then holds nothing.
    bool WriteToMemory(Format format, dynamic_array<uint8_t>& out, uint32_t* outCRC = nullptr) const;
    // Builds the web file and writes it to path through the atomic writer, as
    // SerializedFileWriter::WriteToFile does.
    bool WriteToFile(Format format, std::string_view path, uint32_t* outCRC = nullptr) const;

    size_t GetFileCount() const { return m_Files.size(); }

private:
    struct File
    {
        std::string name;
        std::vector<uint8_t> data;
    };

    bool BuildPayloadData(std::vector<uint8_t>& payload, std::vector<uint32_t>& levelEnds, uint32_t& directorySize) const;

    std::vector<File> m_Files;
    std::vector<size_t> m_LevelFileCounts; // files complete at the end of each level
    uint32_t m_ReadyLevelCount = 1;
    std::string m_HeaderText1 = kDefaultHeaderText1;
    std::string m_HeaderText2 = kDefaultHeaderText2;
    int m_CompressionLevel = 5;
    uint32_t m_DictionarySize = kDefaultDictionarySize;
};

// LZMA-alone compression as the web-file payload stores it: 5 property bytes, the 8-byte
// little-endian size, the data (no end marker). Shared by the writer and its users that need the
// bare stream. False (reported) when the encoder fails.
bool CompressLzmaAlone(const uint8_t* data, size_t size, int level, uint32_t dictionarySize, std::vector<uint8_t>& out);
