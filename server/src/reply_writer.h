// Builds the bytes of one reply: rows of TAB-terminated fields, then exactly
// one status line. Keeps every line within the protocol's 2047 bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "term.h"

namespace rdfdbd {

constexpr size_t MAX_LINE_BYTES = 2047;         // before the LF
constexpr size_t MAX_REPLY_BYTES = 256u << 20;  // one reply, sent or not
constexpr size_t REPLY_PIECE_BYTES = 64u << 10; // rows handed to the sink at a time

// One field of a row: a term, or the empty field of an unbound variable.
struct ReplyField {
    bool bound = false;
    Term term;

    static ReplyField unbound()
    {
        return {};
    }
    static ReplyField of(Term term)
    {
        return {true, std::move(term)};
    }
};

// The field as it appears on the wire, without its TAB: "?name", "<uri>",
// a double-quoted literal with TAB, LF, CR, '"' and '\' escaped, a decimal
// integer, or "" for an unbound field.
std::string formatField(const ReplyField &field);

// Takes a reply's bytes as they are made: sends what the client will take
// now and erases that from the front of `pending`. Its verdict stops the
// reply early when the client has gone or too much waits unsent.
enum class SinkVerdict {
    Go,
    ClientGone,
    ServerBusy
};
using ReplySink = std::function<SinkVerdict(std::string &pending)>;

class ReplyWriter {
public:
    enum class RowResult {
        Added,
        LineTooLong,
        ReplyTooLarge,
        ClientGone,
        ServerBusy
    };

    ReplyWriter() = default;
    // Rows are handed to `sink` a piece at a time; what it leaves unsent
    // stays in bytes().
    explicit ReplyWriter(ReplySink sink) : sink_(std::move(sink))
    {
    }

    // Appends a row. Writes nothing when the row's line would be longer than
    // MAX_LINE_BYTES or the reply would outgrow MAX_REPLY_BYTES (counting
    // what the sink has sent); the caller then ends the reply with an error
    // status. ClientGone and ServerBusy come from the sink: the row is kept.
    RowResult addRow(const std::vector<ReplyField> &fields);

    // The same, a field at a time, for rows made straight from query
    // results: beginRow, then addField or addUnbound per field, then endRow,
    // which gives the verdict and appends the row only when Added.
    // A line of an administrator's dump or backup, its LF included, as it
    // is: neither the line limit nor the reply's limit applies (the client
    // is rdfdbd itself, which reads lines of any length).
    RowResult addStreamLine(std::string_view line);

    void beginRow()
    {
        line_.clear();
    }
    void addField(TermKind kind, std::string_view text);
    void addUnbound()
    {
        line_ += '\t';
    }
    RowResult endRow();
    // Hands what is pending to the sink now, between rows (a select whose
    // rows come slowly). The sink's verdict shows in the next endRow.
    void pushPending();
    SinkVerdict sinkVerdict() const
    {
        return verdict_;
    }

    // Appends "#code[:text1[:text2]]". Line breaks in the texts become
    // spaces, ':' in the first text becomes ';' (it would split the texts),
    // and the texts are cut so the line fits.
    void finish(int code, const std::string &text1 = {}, const std::string &text2 = {});

    // The bytes not yet handed on: the whole reply without a sink.
    const std::string &bytes() const
    {
        return out_;
    }
    std::string take()
    {
        return std::move(out_);
    }

private:
    // After a line: hands a full piece to the sink; the sink's verdict.
    RowResult handOnPiece();
    ReplySink sink_;
    std::string out_;
    std::string line_;
    size_t handedOn_ = 0; // bytes the sink has sent
    SinkVerdict verdict_ = SinkVerdict::Go;
};

} // namespace rdfdbd
