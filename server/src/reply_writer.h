// Builds the bytes of one reply: rows of TAB-terminated fields, then exactly
// one status line. Keeps every line within the protocol's 2047 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "term.h"

namespace rdfdbd {

constexpr size_t MAX_LINE_BYTES = 2047;        // before the LF
constexpr size_t MAX_REPLY_BYTES = 256u << 20; // one reply held in memory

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

class ReplyWriter {
public:
    enum class RowResult {
        Added,
        LineTooLong,
        ReplyTooLarge
    };

    // Appends a row. Writes nothing when the row's line would be longer than
    // MAX_LINE_BYTES or the reply would outgrow MAX_REPLY_BYTES; the caller
    // then ends the reply with an error status.
    RowResult addRow(const std::vector<ReplyField> &fields);

    // The same, a field at a time, for rows made straight from query
    // results: beginRow, then addField or addUnbound per field, then endRow,
    // which gives the verdict and appends the row only when Added.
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

    // Appends "#code[:text1[:text2]]". Line breaks in the texts become
    // spaces, ':' in the first text becomes ';' (it would split the texts),
    // and the texts are cut so the line fits.
    void finish(int code, const std::string &text1 = {}, const std::string &text2 = {});

    const std::string &bytes() const
    {
        return out_;
    }
    std::string take()
    {
        return std::move(out_);
    }

private:
    std::string out_;
    std::string line_;
};

} // namespace rdfdbd
