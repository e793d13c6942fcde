#include "Runtime/Core/StringUtility.h"

#include <gtest/gtest.h>

TEST(StringUtility, ToLowerFoldsOnlyTheAsciiCapitals)
{
    struct Case
    {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"Library/Orvel Default Resources", "library/orvel default resources"},
        {"@AZ[`az{", "@az[`az{"},             // the neighbours of A-Z and a-z stay
        {"\xC3\x84pfel", "\xC3\x84pfel"},     // UTF-8 bytes are not letters here
        {std::string("A\0B", 3), std::string("a\0b", 3)}, // embedded zero: the whole view is copied
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToLower(c.in), c.out);
}
