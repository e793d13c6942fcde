#pragma once
// Path-string helpers. The separator is "/" and the extension separator "."; nothing here touches
// the file system, and no path is normalised beyond what each helper says.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// a when b is empty, b when a is empty; otherwise a and b with one "/" between them: one "/" is
// dropped when a ends and b begins with one, one is added when neither has it.
std::string JoinPath(std::string_view a, std::string_view b);
// name when extension is empty, else name + "." + extension.
std::string AppendExtension(std::string_view name, std::string_view extension);
// The text after the last "." of the last path component; empty when that component has none.
std::string GetExtension(std::string_view path);
// The path up to (not including) its last "." when that "." lies after the last "/"; otherwise
// the whole path.
std::string StripExtension(std::string_view path);
// The text before the last "/"; empty when there is none.
std::string ParentDirectory(std::string_view path);
// The text after the last "/"; the whole path when there is none.
std::string LastPathComponent(std::string_view path);
// The non-empty pieces of buffer[0, length) between separators, in order. A null buffer gives
// no pieces.
std::vector<std::string> SplitByChar(const char* buffer, size_t length, char separator);
