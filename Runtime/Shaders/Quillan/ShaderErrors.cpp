#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace Quillan
{
bool ShaderError::operator<(const ShaderError& other) const
{
    if (warning != other.warning)
        return !warning; // errors first
    if (line != other.line)
        return line < other.line;
    return message < other.message; // std::string compares byte-wise (char_traits<char>::compare)
}

void ShaderErrors::AddError(const std::string& message, int line, bool warning)
{
    m_Errors.insert(ShaderError{message, line, warning});
}

bool ShaderErrors::HasErrors() const
{
    // Errors sort before warnings, so the first record tells.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}
} // namespace Quillan
