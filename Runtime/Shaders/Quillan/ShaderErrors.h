#pragma once
// The problems found by one parse and build of a shader: errors and warnings with their source
// line. The scanner, the parser and the runtime build all report into the one list of the shader
// being built; the build asks it whether the shader may be built (HasErrors).
//
// The list is an ordered set: errors before warnings, then by line (ascending, -1 for a report
// without a line), then by message text (byte-wise). A report equal to one already held in all
// three (message, line, warning) is dropped, so a problem met twice is listed once.
//
// Main thread only.

#include <set>
#include <string>

namespace Quillan
{
struct ShaderError
{
    std::string message;
    int line = -1;        // source line; -1 when the report has none
    bool warning = false; // true for a warning, false for an error

    bool operator<(const ShaderError& other) const;
    bool operator==(const ShaderError& other) const
    {
        return warning == other.warning && line == other.line && message == other.message;
    }
};

class ShaderErrors
{
public:
    using ErrorSet = std::set<ShaderError>;

    // Adds the report in list order; an identical report already held is kept and this one dropped.
    void AddError(const std::string& message, int line, bool warning);
    void Clear() { m_Errors.clear(); }
    // True when some report is an error (not a warning).
    bool HasErrors() const;
    bool IsEmpty() const { return m_Errors.empty(); }
    size_t GetCount() const { return m_Errors.size(); }
    const ErrorSet& GetErrors() const { return m_Errors; }

private:
    ErrorSet m_Errors;
};
} // namespace Quillan
