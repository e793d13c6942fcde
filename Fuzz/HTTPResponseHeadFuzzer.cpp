// Fuzzes the reading of an HTTP response's head, which comes from the server: the input is split
// into lines (at '\n', each kept with its line end) and read in order, the way the transfer hands
// them over. Checks what the head promises: a status from 100 to 999 or none, an expected length
// of -1 or 0 to 2^31 - 1, a header text of whole "Name: value\n" lines without control line
// breaks inside. Any broken promise aborts, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Net/HTTPResponseHead.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    HTTPResponseHead head;
    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\n', start);
        end = end == std::string_view::npos ? input.size() : end + 1;
        head.ReadLine(input.substr(start, end - start));
        start = end;

        Check(head.GetStatus() == 0 || (head.GetStatus() >= 100 && head.GetStatus() <= 999));
        Check(head.GetExpectedLength() >= -1 && head.GetExpectedLength() <= HTTPResponseHead::kLargestExpectedLength);
        const std::string& text = head.GetHeaderText();
        Check(text.empty() || text.back() == '\n');
        size_t lineStart = 0;
        while (lineStart < text.size())
        {
            const size_t lineEnd = text.find('\n', lineStart);
            const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
            Check(line.find('\r') == std::string_view::npos);
            const size_t colon = line.find(": ");
            Check(colon != std::string_view::npos && colon > 0);
            lineStart = lineEnd + 1;
        }
    }
    Check(HTTPResponseHead::StandardReasonPhrase(head.GetStatus()) != nullptr);
    return 0;
}
