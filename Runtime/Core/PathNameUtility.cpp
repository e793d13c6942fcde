/*
 * Joins, cuts and splits path strings by looking only at their characters. GetExtension and
 * StripExtension share one search for the dot, so they agree on where a name ends. Each result
 * owns its text, so it outlives the views or buffer passed in.
 */
#include "Runtime/Core/PathNameUtility.h"

std::string JoinPath(std::string_view a, std::string_view b)
{
    if (b.empty())
        return std::string(a);
    if (a.empty())
        return std::string(b);

    // Both views are non-empty here, which back() and front() require.
    const bool aEnds = a.back() == '/';
    const bool bBegins = b.front() == '/';
    std::string result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    // Only one slash is dropped: "a/" and "/b" give "a/b", but "a//" and "/b" give "a//b".
    if (aEnds && bBegins)
        result.append(b.substr(1));
    else if (!aEnds && !bBegins)
        result.append(1, '/').append(b);
    else
        result.append(b);
    return result;
}

std::string AppendExtension(std::string_view name, std::string_view extension)
{
    std::string result(name);
    if (!extension.empty())
        result.append(1, '.').append(extension);
    return result;
}

namespace
{
// Position of the extension's "." in path, or npos when the last component has none.
size_t ExtensionDot(std::string_view path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return dot;
    // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
    // slash at 4, so there is no extension.
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot)
        return std::string_view::npos;
    return dot;
}
} // namespace

std::string GetExtension(std::string_view path)
{
    const size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string StripExtension(std::string_view path)
{
    const size_t dot = ExtensionDot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string ParentDirectory(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string LastPathComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::string> SplitByChar(const char* buffer, size_t length, char separator)
{
    std::vector<std::string> pieces;
    if (buffer == nullptr)
        return pieces;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        // The end counts as a separator, so the last piece is stored too; testing it first keeps
        // buffer[length] from being read.
        if (i == length || buffer[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(buffer + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}
