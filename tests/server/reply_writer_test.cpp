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

// A sink that takes everything, as a client that reads at once.
TEST(ReplyWriter, StreamsPiecesAndCountsWhatWasSentAgainstTheReplyLimit)
{
    std::string sent;
    size_t pieces = 0;
    ReplyWriter reply([&](std::string &pending) {
        EXPECT_GE(pending.size(), REPLY_PIECE_BYTES);
        sent += pending;
        pending.clear();
        ++pieces;
        return SinkVerdict::Go;
    });
    const ReplyField field = ReplyField::of(Term::resource(std::string(2000, 'u')));
    ReplyWriter::RowResult result = ReplyWriter::RowResult::Added;
    size_t rows = 0;
    while ((result = reply.addRow({field})) == ReplyWriter::RowResult::Added)
        ++rows;
    EXPECT_EQ(result, ReplyWriter::RowResult::ReplyTooLarge) << "the limit holds though nothing piles up";
    EXPECT_EQ(rows, MAX_REPLY_BYTES / 2004);
    EXPECT_LT(reply.bytes().size(), REPLY_PIECE_BYTES);
    EXPECT_EQ(sent.size() + reply.bytes().size(), rows * 2004);
    EXPECT_GT(pieces, MAX_REPLY_BYTES / REPLY_PIECE_BYTES / 2) << "pieces of one piece size or a little more";
}

TEST(ReplyWriter, StopsWhereTheSinkSaysTheClientIsGoneOrTheServerBusy)
{
    for (SinkVerdict verdict : {SinkVerdict::ClientGone, SinkVerdict::ServerBusy}) {
        ReplyWriter reply([verdict](std::string &) { return verdict; });
        const ReplyField field = ReplyField::of(Term::resource(std::string(2000, 'u')));
        ReplyWriter::RowResult result = ReplyWriter::RowResult::Added;
        size_t rows = 0;
        while ((result = reply.addRow({field})) == ReplyWriter::RowResult::Added)
            ++rows;
        EXPECT_EQ(result, verdict == SinkVerdict::ClientGone ? ReplyWriter::RowResult::ClientGone
                                                             : ReplyWriter::RowResult::ServerBusy);
        EXPECT_EQ(rows, REPLY_PIECE_BYTES / 2004) << "at the first piece";
    }
}

} // namespace
} // namespace rdfdbd
