// Reply formatting.
#include "reply_writer.h"

namespace rdfdbd {
namespace {

void appendQuotedLiteral(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
        }
    }
    out += '"';
}

std::string cleanStatusText(std::string text, bool isFirst, size_t limit) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
        if (isFirst && c == ':') c = ';';
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::string formatField(const ReplyField& field) {
    if (!field.bound) return {};
    const Term& term = field.term;
    std::string out;
    switch (term.kind) {
        case TermKind::Resource: out = "<" + term.text + ">"; break;
        case TermKind::Literal: appendQuotedLiteral(out, term.text); break;
        case TermKind::Integer: out = term.text; break;
        case TermKind::Variable: out = "?" + term.text; break;
    }
    return out;
}

ReplyWriter::RowResult ReplyWriter::addRow(const std::vector<ReplyField>& fields) {
    line_.clear();
    for (const ReplyField& field : fields) {
        line_ += formatField(field);
        line_ += '\t';
        if (line_.size() > kMaxLineBytes) return RowResult::LineTooLong;
    }
    if (out_.size() + line_.size() + 1 > kMaxReplyBytes) return RowResult::ReplyTooLarge;
    out_ += line_;
    out_ += '\n';
    return RowResult::Added;
}

void ReplyWriter::finish(int code, const std::string& text1, const std::string& text2) {
    std::string line = "#" + std::to_string(code);
    if (!text1.empty() || !text2.empty()) {
        line += ':';
        line += cleanStatusText(text1, true, 512);
        if (!text2.empty()) {
            line += ':';
            line += cleanStatusText(text2, false, kMaxLineBytes - line.size());
        }
    }
    out_ += line;
    out_ += '\n';
}

}  // namespace rdfdbd
