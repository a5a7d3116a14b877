// Reply bytes: field forms, the 2047-byte line limit, status lines.
#include <gtest/gtest.h>

#include "reply_writer.h"

namespace rdfdbd {
namespace {

TEST(ReplyWriter, WritesEachFieldForm)
{
    ReplyWriter reply;
    ASSERT_EQ(reply.addRow({ReplyField::of(Term::variable("a")), ReplyField::unbound(),
                            ReplyField::of(Term::resource("luid:1")),
                            ReplyField::of(Term::literal("t\tl\nc\r\"q\"\\ 'ü'", "t:T")),
                            ReplyField::of(Term::integer(-2147483648LL))}),
              ReplyWriter::RowResult::Added);
    reply.finish(0);
    EXPECT_EQ(reply.bytes(), "?a\t\t<luid:1>\t\"t\\tl\\nc\\r\\\"q\\\"\\\\ 'ü'\"\t-2147483648\t\n#0\n");
}

TEST(ReplyWriter, AcceptsA2047ByteLineAndRefusesLonger)
{
    ReplyWriter reply;
    EXPECT_EQ(reply.addRow({ReplyField::of(Term::resource(std::string(2044, 'u')))}),
              ReplyWriter::RowResult::Added);
    EXPECT_EQ(reply.bytes().size(), 2048u);
    EXPECT_EQ(reply.addRow({ReplyField::of(Term::resource(std::string(2045, 'u')))}),
              ReplyWriter::RowResult::LineTooLong);
    EXPECT_EQ(reply.bytes().size(), 2048u) << "a refused row leaves nothing behind";
}

TEST(ReplyWriter, KeepsStatusTextsOnOneShortLine)
{
    const struct {
        const char *text1;
        std::string text2;
        std::string line;
    } cases[] = {
        {"", "", "#-2\n"},
        {"what", "", "#-2:what\n"},
        {"a:b", "c:d\ne", "#-2:a;b:c:d e\n"},
        {"", "where", "#-2::where\n"},
    };
    for (const auto &c : cases) {
        ReplyWriter reply;
        reply.finish(-2, c.text1, c.text2);
        EXPECT_EQ(reply.bytes(), c.line);
    }
    ReplyWriter reply;
    reply.finish(-4, std::string(3000, 'a'), std::string(3000, 'b'));
    EXPECT_EQ(reply.bytes().size(), 2048u);
}

} // namespace
} // namespace rdfdbd
