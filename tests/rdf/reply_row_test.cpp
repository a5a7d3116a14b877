// Which statements a reply row can hand back, and how wide the server
// writes each field.
#include <gtest/gtest.h>

#include <string>

#include "rdf/reply_row.h"

namespace {

using rdf::WireKind;

TEST(ReplyRow, CountsFieldsAsTheServerWritesThem)
{
    // A resource has two brackets: 6 + 2 = 8. The literal has six characters, three of them
    // escaped to two bytes, plus quotes: 9 + 2 = 11. An integer beyond 32 signed bits takes two
    // bytes more than its digits: 2147483648 gives 12.
    const struct {
        WireKind kind;
        std::string text;
        size_t bytes;
    } cases[] = {
        {WireKind::Resource, "luid:1", 8},     {WireKind::Literal, "a\tb\"c\\", 11},
        {WireKind::Integer, "2147483647", 10}, {WireKind::Integer, "-2147483648", 11},
        {WireKind::Integer, "2147483648", 12}, {WireKind::Integer, "-4294967296", 13},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rdf::replyFieldBytes({c.kind, c.text}), c.bytes) << c.text;
}

TEST(ReplyRow, RefusesWhatNoSelectCouldHandBack)
{
    const std::string s = "luid:1", p = "http://purl.org/dc/elements/1.1/title";
    // Subject and property fields, the type column as wide as the property,
    // four TABs: the widest literal that fits.
    const size_t room = 2047 - (s.size() + 2) - 2 * (p.size() + 2) - 4 - 2;
    const struct {
        const char *name;
        WireKind kind;
        std::string value;
        bool stored;
    } cases[] = {
        {"a literal that just fits", WireKind::Literal, std::string(room, 'x'), true},
        {"one byte more", WireKind::Literal, std::string(room + 1, 'x'), false},
        {"escapes count twice", WireKind::Literal, std::string(room / 2 + 1, '\t'), false},
        {"2.4 KB of lyrics", WireKind::Literal, std::string(2400, 'l'), false},
        {"a NUL", WireKind::Literal, std::string("a\0b", 3), false},
        {"a resource with a space", WireKind::Resource, "a b", false},
        {"a resource with >", WireKind::Resource, "a>b", false},
        {"a long resource counts twice", WireKind::Resource, std::string(1000, 'r'), false},
        {"an integer", WireKind::Integer, "4294967296", true},
    };
    // An empty refusal means that the statement can be stored. The 1000-byte resource fails
    // because its 1002 bytes count twice: 8 + 39 + 2004 + 4 = 2055.
    for (const auto &c : cases)
        EXPECT_EQ(rdf::statementRefusal({WireKind::Resource, s}, {WireKind::Resource, p}, {c.kind, c.value})
                      .empty(),
                  c.stored)
            << c.name;
}

} // namespace
