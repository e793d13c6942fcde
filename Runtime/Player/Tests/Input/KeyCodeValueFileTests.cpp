// The managed key-code enumeration (Managed/Engine/KeyCodeValue.cs) is written from the engine's
// key-name table, so that a script's key codes are the engine's. This test makes the file's text
// from the table and compares: when the table changes, it writes the new text into the build
// folder and names it, to be copied over the managed file.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "Runtime/Player/InputManager.h"

namespace
{
// The member name of a key: printable characters by what they are, keypad keys with "Keypad",
// everything else the key name's words run together with capitals ("left ctrl" LeftCtrl,
// "joystick 2 button 5" Joystick2Button5).
std::string MemberName(int code, const std::string& keyName)
{
    struct Named
    {
        int code;
        const char* member;
    };
    static const Named kNamed[] = {
        {'!', "Exclaim"},    {'"', "DoubleQuote"}, {'#', "Hash"},         {'$', "Dollar"},      {'&', "Ampersand"},
        {'\'', "Quote"},     {'(', "LeftParen"},   {')', "RightParen"},   {'*', "Asterisk"},    {'+', "Plus"},
        {',', "Comma"},      {'-', "Minus"},       {'.', "Period"},       {'/', "Slash"},       {':', "Colon"},
        {';', "Semicolon"},  {'<', "Less"},        {'=', "Equal"},        {'>', "Greater"},     {'?', "Question"},
        {'@', "At"},         {'[', "LeftBracket"}, {'\\', "Backslash"},   {']', "RightBracket"}, {'^', "Caret"},
        {'_', "Underscore"}, {'`', "BackQuote"},   {266, "KeypadPeriod"}, {267, "KeypadDivide"},
        {268, "KeypadMultiply"}, {269, "KeypadMinus"}, {270, "KeypadPlus"}, {271, "KeypadEnter"},
        {272, "KeypadEquals"},
    };
    for (const Named& named : kNamed)
    {
        if (named.code == code)
            return named.member;
    }
    if (keyName.size() == 1 && std::isalpha(static_cast<unsigned char>(keyName[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(keyName[0]))));
    if (keyName.size() == 1 && std::isdigit(static_cast<unsigned char>(keyName[0])))
        return "Alpha" + keyName;
    if (keyName.size() == 3 && keyName[0] == '[' && std::isdigit(static_cast<unsigned char>(keyName[1])))
        return std::string("Keypad") + keyName[1];
    std::string member;
    bool capital = true;
    for (char c : keyName)
    {
        if (c == ' ')
        {
            capital = true;
            continue;
        }
        member += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        capital = false;
    }
    return member;
}

std::string ManagedFileText()
{
    std::ostringstream text;
    text << "// Written from the engine's key-name table by Runtime/Player/Tests/Input/KeyCodeValueFileTests.cpp,\n"
            "// which checks that the two agree; change the table, not this file.\n"
            "namespace OrvelEngine\n"
            "{\n"
            "    // The engine's key codes: printable keys by their character code, the keypad, arrow, paging,\n"
            "    // function and modifier keys from 256 up, mouse button n at 323 + n and the joystick buttons\n"
            "    // from 330 up (button b of joystick j at 330 + 20 j + b). Codes run from 1 to 569.\n"
            "    public enum KeyCodeValue\n"
            "    {\n"
            "        None = 0,\n";
    for (int code = 1; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyToString(code);
        if (!name.empty())
            text << "        " << MemberName(code, name) << " = " << code << ",\n";
    }
    text << "    }\n"
            "}\n";
    return text.str();
}
} // namespace

TEST(KeyCodeValueFile, MemberNamesAreDistinctIgnoringCase)
{
    // Scripts parse member names ignoring case, so two names may not differ in case only.
    std::set<std::string> seen;
    for (int code = 1; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyToString(code);
        if (name.empty())
            continue;
        std::string member = MemberName(code, name);
        for (char& c : member)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(member).second) << member << " (" << code << ")";
    }
    EXPECT_EQ(seen.size(), 478u);
}

TEST(KeyCodeValueFile, TheManagedEnumerationIsTheKeyTable)
{
    std::ifstream file(ORVEL_ENGINE_MANAGED_SOURCE "/KeyCodeValue.cs", std::ios::binary);
    ASSERT_TRUE(file.good()) << "no " ORVEL_ENGINE_MANAGED_SOURCE "/KeyCodeValue.cs";
    std::ostringstream stored;
    stored << file.rdbuf();
    const std::string expected = ManagedFileText();
    if (stored.str() != expected)
    {
        const std::string fresh = ORVEL_KEY_CODE_FILE_OUTPUT;
        std::ofstream(fresh, std::ios::binary) << expected;
        ADD_FAILURE() << "Managed/Engine/KeyCodeValue.cs differs from the key table; the table's form is in " << fresh;
    }
}
