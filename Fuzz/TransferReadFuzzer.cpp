// Fuzzes the binary read pass, through which every stored object of a data file is filled: the
// input is the stream of one record holding every kind of field (basic values, strings, nested
// sequences, maps, sets, references, a blob). Whatever the bytes say, the read must stay inside
// the stream (the sanitizer watches), never allocate what a corrupt count claims, and leave a
// record that writes back and reads again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
struct Element
{
    static const char* GetTypeString() { return "Element"; }
    std::string name;
    std::vector<int16_t> values;
    PPtr<Object> reference;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(values, "values");
        transfer.Align();
        transfer.Transfer(reference, "reference");
    }
    bool operator==(const Element& o) const { return name == o.name && values == o.values && reference == o.reference; }
};

struct Record
{
    static const char* GetTypeString() { return "Record"; }
    bool flag = false;
    uint8_t byte = 0;
    int32_t integer = 0;
    uint64_t wide = 0;
    std::string text;
    std::vector<std::string> words;
    std::vector<Element> elements;
    std::map<int32_t, std::vector<int32_t>> table;
    std::set<std::string> keys;
    std::vector<uint8_t> blob;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(byte, "byte");
        transfer.Align();
        transfer.Transfer(integer, "integer");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(text, "text");
        transfer.Align();
        transfer.Transfer(words, "words");
        transfer.Transfer(elements, "elements");
        transfer.Transfer(table, "table");
        transfer.Transfer(keys, "keys");
        // A blob whose count is checked against what is left before allocating, as every class
        // that reads one must.
        uint32_t count = static_cast<uint32_t>(blob.size());
        transfer.TransferTypeless(&count, "blob");
        if constexpr (TransferFunction::IsReading())
        {
            if (count > transfer.GetCachedReader().GetBytesLeftInRange())
                count = 0;
            blob.resize(count);
        }
        transfer.TransferTypelessData(count, blob.empty() ? nullptr : blob.data());
    }
    bool operator==(const Record& o) const
    {
        return flag == o.flag && byte == o.byte && integer == o.integer && wide == o.wide && text == o.text &&
               words == o.words && elements == o.elements && table == o.table && keys == o.keys && blob == o.blob;
    }
};

void ReadRecord(const dynamic_array<uint8_t>& bytes, Record& record)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    transfer.Transfer(record, "Base");
    transfer.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> input(kMemDynamicArray);
    // The view never writes through the pointer; the input stays the fuzzer's.
    input.assign_external(const_cast<uint8_t*>(data), const_cast<uint8_t*>(data) + size);
    Record record;
    ReadRecord(input, record);

    // Every count that survived fit in the stream, so the record is no larger than its input.
    FuzzCheck(record.text.size() <= size && record.words.size() <= size && record.blob.size() <= size);

    dynamic_array<uint8_t> written(kMemDynamicArray);
    {
        MemoryCacheWriter cacher(written);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cacher);
        transfer.Transfer(record, "Base");
        FuzzCheck(transfer.GetCachedWriter().CompleteWriting());
    }
    Record again;
    ReadRecord(written, again);
    FuzzCheck(again == record);
    return 0;
}
