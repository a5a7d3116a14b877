// Reply formatting.
#include "reply_writer.h"

#include "rdf/reply_row.h"

namespace rdfdbd {
namespace {

void appendQuotedLiteral(std::string &out, std::string_view text)
{
    out += '"';
    size_t plain = 0; // start of the run of bytes that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        const char *escape = nullptr;
        switch (text[i]) {
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        default:
            continue;
        }
        out.append(text, plain, i - plain);
        out += escape;
        plain = i + 1;
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

void appendField(std::string &out, TermKind kind, std::string_view text)
{
    switch (kind) {
    case TermKind::Resource:
        out += '<';
        out += text;
        out += '>';
        break;
    case TermKind::Literal:
        appendQuotedLiteral(out, text);
        break;
    case TermKind::Integer:
        // The protocol's clients read integers into 32 bits and clamp the
        // rest; beyond that range the digits go as a literal, whole.
        if (rdf::fitsInt32(text)) {
            out += text;
        } else {
            out += '"';
            out += text;
            out += '"';
        }
        break;
    case TermKind::Variable:
        out += '?';
        out += text;
        break;
    }
}

std::string cleanStatusText(std::string text, bool isFirst, size_t limit)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
        if (isFirst && c == ':')
            c = ';';
    }
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

} // namespace

std::string formatField(const ReplyField &field)
{
    std::string out;
    if (field.bound)
        appendField(out, field.term.kind, field.term.text);
    return out;
}

ReplyWriter::RowResult ReplyWriter::addRow(const std::vector<ReplyField> &fields)
{
    beginRow();
    for (const ReplyField &field : fields) {
        if (field.bound)
            addField(field.term.kind, field.term.text);
        else
            addUnbound();
        if (line_.size() > MAX_LINE_BYTES)
            return RowResult::LineTooLong;
    }
    return endRow();
}

void ReplyWriter::addField(TermKind kind, std::string_view text)
{
    // A field beyond the limit is never sent, so stop copying it early.
    if (line_.size() <= MAX_LINE_BYTES)
        appendField(line_, kind, text);
    line_ += '\t';
}

ReplyWriter::RowResult ReplyWriter::endRow()
{
    if (line_.size() > MAX_LINE_BYTES)
        return RowResult::LineTooLong;
    if (handedOn_ + out_.size() + line_.size() + 1 > MAX_REPLY_BYTES)
        return RowResult::ReplyTooLarge;
    out_ += line_;
    out_ += '\n';
    return handOnPiece();
}

ReplyWriter::RowResult ReplyWriter::addStreamLine(std::string_view line)
{
    out_ += line;
    return handOnPiece();
}

ReplyWriter::RowResult ReplyWriter::handOnPiece()
{
    if (out_.size() >= REPLY_PIECE_BYTES)
        pushPending();
    switch (verdict_) {
    case SinkVerdict::ClientGone:
        return RowResult::ClientGone;
    case SinkVerdict::ServerBusy:
        return RowResult::ServerBusy;
    case SinkVerdict::Go:
        break;
    }
    return RowResult::Added;
}

void ReplyWriter::pushPending()
{
    if (!sink_ || out_.empty() || verdict_ != SinkVerdict::Go)
        return;
    const size_t before = out_.size();
    verdict_ = sink_(out_);
    handedOn_ += before - out_.size();
}

void ReplyWriter::finish(int code, const std::string &text1, const std::string &text2)
{
    std::string line = "#" + std::to_string(code);
    if (!text1.empty() || !text2.empty()) {
        line += ':';
        line += cleanStatusText(text1, true, 512);
        if (!text2.empty()) {
            line += ':';
            line += cleanStatusText(text2, false, MAX_LINE_BYTES - line.size());
        }
    }
    out_ += line;
    out_ += '\n';
}

} // namespace rdfdbd
