// Text routines: quoting, unescaping, decimal form and scans.
#include "common/memory.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

namespace {

std::string quoted(const std::string &source)
{
    std::string out(2 * source.size() + 3, '\0');
    char *end = appendQuoted(&out[0], source.c_str());
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

std::string unescaped(const std::string &literal, char quote)
{
    char *text = unescapeLiteral(literal.data(), literal.data() + literal.size(), quote);
    std::string out = text;
    memFree(text);
    return out;
}

TEST(Quoting, EscapesTheFiveSpecialBytesOnly)
{
    EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted(""), "\"\"");
    EXPECT_EQ(quoted("\t\n\r"), "\"\\t\\n\\r\"");
    EXPECT_EQ(quoted("it's \xC8"), "\"it's \xC8\"");
}

TEST(Unescaping, UndoesEscapesAndDropsTheOpeningQuote)
{
    struct Case {
        std::string literal;
        char quote;
        std::string expected;
    };
    const Case cases[] = {
        {"\"a\\nb", '"', "a\nb"}, {"'a\"b", '\'', "a\"b"},   {"\"a\\\r\nb", '"', "ab"},
        {"\"\\x", '"', "\\x"},    {"\"end\\", '"', "end\\"}, {"\"q\\\"", '"', "q\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unescaped(c.literal, c.quote), c.expected) << c.literal;
}

TEST(Decimal, WritesEveryValueOfTheRange)
{
    struct Case {
        int32_t value;
        const char *text;
    };
    const Case cases[] = {{0, "0"}, {-7, "-7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const Case &c : cases) {
        char buffer[16];
        char *end = appendDecimal(buffer, c.value);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(end - buffer, decimalLength(c.value));
    }
}

TEST(Identifiers, OnlyThoseAUriHoldsUnescapedFit)
{
    struct Case {
        std::string identifier;
        bool fits;
    } cases[] = {
        {"luid:12", true}, {"urn:x-vesmer:caf\xc3\xa9", true},
        {"", true},        {"luid: 12", false},
        {"a\tb", false},   {"a\x7f", false},
        {"a\x01", false},  {std::string("a\0b", 3), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(identifierFitsUri(c.identifier.data(), c.identifier.size()), c.fits) << c.identifier;
    for (char refused : std::string("<>\"{}|\\^`")) {
        std::string identifier = std::string("luid:") + refused + "1";
        EXPECT_FALSE(identifierFitsUri(identifier.data(), identifier.size())) << identifier;
    }
}

TEST(Scans, FindLastCharGivesTheStartWhenAbsentOrAtStart)
{
    const char text[] = "xab";
    EXPECT_EQ(findLastChar(text, text + 3, 'x'), text);
    EXPECT_EQ(findLastChar(text, text + 3, 'z'), text);
    EXPECT_EQ(findLastChar(text, text + 3, 'b'), text + 2);
}

TEST(Scans, FindEitherCharGivesTheFirstOfTheTwoAtEveryPosition)
{
    // Every length around the 16-byte steps, each byte of interest at every
    // position with the other one after it; a block of exactly the range's
    // size, so a read past its end shows under the sanitizers.
    for (size_t length = 0; length <= 50; ++length) {
        for (size_t position = 0; position <= length; ++position) {
            for (char wanted : {'"', '\\'}) {
                std::unique_ptr<char[]> block(new char[length + 1]);
                char *begin = block.get() + 1; // unaligned on purpose
                memset(begin, 'x', length);
                if (position < length)
                    begin[position] = wanted;
                if (position + 1 < length)
                    begin[position + 1] = wanted == '"' ? '\\' : '"';
                EXPECT_EQ(findEitherChar(begin, begin + length, '"', '\\') - begin,
                          static_cast<ptrdiff_t>(position))
                    << "length " << length << ", position " << position;
            }
        }
    }
}

TEST(Scans, FindUnescapedCharSkipsEscapedOnes)
{
    const char text[] = "a\\\"b\"c";
    EXPECT_EQ(findUnescapedChar(text, text + 6, '"'), text + 4);
    EXPECT_EQ(findUnescapedChar(text, text + 6, '\\'), text + 1);
    EXPECT_EQ(findUnescapedChar(text, text + 3, 'z'), text + 3);
}

} // namespace
