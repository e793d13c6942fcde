/*
 * Formats into a stack buffer and copies the result out; the variadic form only wraps the va_list
 * form.
 */
#include "Runtime/Core/FormatString.h"

#include <cstdio>

std::string VFormatString(const char* format, va_list args)
{
    char buffer[kFormatStringBufferSize];
    const int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return std::string();
    // vsnprintf returns the untruncated length, so 12000 becomes 10239 here instead of reading
    // past the buffer.
    const size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written) : sizeof(buffer) - 1;
    return std::string(buffer, length);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}
