// Tokenizer of the command language.
#include "command_lexer.h"

#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

constexpr size_t EXCERPT_BYTES = 40;
constexpr size_t EXPECTED_TOKENS = 32; // a select of a few patterns

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}
bool isWordChar(char c)
{
    return isNameChar(c) || c == '.' || c == ':' || c == '-';
}
bool endsToken(std::string_view text, size_t pos)
{
    return pos >= text.size() || isSpace(text[pos]) || text[pos] == ')';
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text)
    {
    }

    void run(std::vector<Token> &tokens)
    {
        tokens.clear();
        tokens.reserve(EXPECTED_TOKENS);
        for (;;) {
            while (pos_ < text_.size() && isSpace(text_[pos_]))
                ++pos_;
            // Made in place: a token holds a term's two strings.
            Token &token = tokens.emplace_back();
            token.offset = pos_;
            if (pos_ >= text_.size())
                return;
            readToken(token);
        }
    }

private:
    [[noreturn]] void fail(int code, const char *what, size_t at) const
    {
        throw ProtocolError(code, what, excerptAt(text_, at));
    }
    char peek(size_t ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void readToken(Token &token)
    {
        const char c = text_[pos_];
        const size_t start = pos_;
        if (c == '(')
            return single(token, TokenKind::OpenGroup);
        if (c == ')')
            return single(token, TokenKind::Close);
        if (c == '?')
            return readQuestionMark(token);
        if (c == '<')
            return readAngle(token);
        if (c == '"' || c == '\'')
            return readLiteral(token);
        if (isDigit(c) || ((c == '-' || c == '+') && isDigit(peek(1))))
            return readInteger(token);
        if (isNameChar(c)) {
            while (pos_ < text_.size() && isWordChar(text_[pos_]))
                ++pos_;
            token.kind = TokenKind::Word;
            token.word = text_.substr(start, pos_ - start);
            return;
        }
        for (std::string_view op : {"==", "!=", "~~", "!~", ">=", ">"}) {
            if (text_.substr(pos_, op.size()) == op) {
                token.kind = TokenKind::Operator;
                token.word = op;
                pos_ += op.size();
                return;
            }
        }
        fail(STATUS_SYNTAX, "unexpected character", start);
    }

    void single(Token &token, TokenKind kind)
    {
        token.kind = kind;
        ++pos_;
    }

    void readQuestionMark(Token &token)
    {
        if (peek(1) == '(') {
            token.kind = TokenKind::OpenOptional;
            pos_ += 2;
            return;
        }
        const size_t start = ++pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        if (pos_ == start || !endsToken(text_, pos_))
            fail(STATUS_SYNTAX, "bad variable name", start - 1);
        token.kind = TokenKind::Term;
        token.term.kind = TermKind::Variable;
        token.term.text.assign(text_.substr(start, pos_ - start));
    }

    // "<" starts a URI unless it is the operator "<" or "<=".
    void readAngle(Token &token)
    {
        const char next = peek(1);
        if (next == '=' || next == '\0' || isSpace(next)) {
            token.kind = TokenKind::Operator;
            token.word = next == '=' ? "<=" : "<";
            pos_ += next == '=' ? 2 : 1;
            return;
        }
        token.kind = TokenKind::Term;
        token.term.kind = TermKind::Resource;
        token.term.text = readUri();
    }

    std::string readUri()
    {
        const size_t start = pos_++;
        while (pos_ < text_.size() && text_[pos_] != '>') {
            const char c = text_[pos_];
            if (isSpace(c) || c == '<' || c == '"' || c == '\0')
                break;
            ++pos_;
        }
        if (pos_ >= text_.size() || text_[pos_] != '>')
            fail(STATUS_SYNTAX, "unterminated URI", start);
        const std::string_view name = text_.substr(start + 1, pos_ - start - 1);
        ++pos_;
        return vocabulary::expandPrefixedName(name);
    }

    void readLiteral(Token &token)
    {
        const size_t start = pos_;
        const char quote = text_[pos_++];
        std::string value;
        for (;;) {
            if (pos_ >= text_.size())
                fail(STATUS_MALFORMED_LITERAL, "unterminated literal", start);
            const char c = text_[pos_++];
            if (c == quote)
                break;
            if (c == '\0')
                fail(STATUS_MALFORMED_LITERAL, "NUL byte in literal", start);
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos_ >= text_.size())
                fail(STATUS_MALFORMED_LITERAL, "unterminated literal", start);
            if (text_[pos_] == '\0') // escaped or not, a NUL would cut the text short in C clients
                fail(STATUS_MALFORMED_LITERAL, "NUL byte in literal", start);
            appendEscape(value, text_[pos_++]);
        }
        std::string datatype = readLiteralSuffix();
        if (!endsToken(text_, pos_))
            fail(STATUS_MALFORMED_LITERAL, "junk after literal", start);
        token.kind = TokenKind::Term;
        token.term = normaliseTypedInteger(Term::literal(std::move(value), std::move(datatype)));
    }

    void appendEscape(std::string &value, char escaped)
    {
        switch (escaped) {
        case 't':
            value += '\t';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case '"':
        case '\'':
        case '\\':
            value += escaped;
            break;
        case '\n':
            break; // line continuation
        default:
            value += '\\';
            value += escaped;
            break;
        }
    }

    // "^^" + <uri> or prefixed name, or "@" + language tag; "" when neither.
    std::string readLiteralSuffix()
    {
        if (peek() == '@') {
            const size_t start = pos_++;
            while (pos_ < text_.size() && (isNameChar(text_[pos_]) || text_[pos_] == '-'))
                ++pos_;
            if (pos_ == start + 1)
                fail(STATUS_MALFORMED_LITERAL, "empty language tag", start);
            return std::string(text_.substr(start, pos_ - start));
        }
        if (peek() != '^' || peek(1) != '^')
            return {};
        pos_ += 2;
        if (peek() == '<')
            return readUri();
        const size_t start = pos_;
        while (pos_ < text_.size() && isWordChar(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            fail(STATUS_MALFORMED_LITERAL, "missing datatype", start);
        return vocabulary::expandPrefixedName(text_.substr(start, pos_ - start));
    }

    void readInteger(Token &token)
    {
        const size_t start = pos_;
        ++pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_]))
            ++pos_;
        if (!endsToken(text_, pos_))
            fail(STATUS_SYNTAX, "bad number", start);
        std::optional<int64_t> value = parseInteger(std::string(text_.substr(start, pos_ - start)));
        if (!value)
            fail(STATUS_SYNTAX, "number out of range", start);
        token.kind = TokenKind::Term;
        token.term = Term::integer(*value);
    }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

std::vector<Token> tokenizeCommand(std::string_view text)
{
    std::vector<Token> tokens;
    Lexer(text).run(tokens);
    return tokens;
}

void tokenizeCommand(std::string_view text, std::vector<Token> &tokens)
{
    Lexer(text).run(tokens);
}

std::string excerptAt(std::string_view text, size_t offset)
{
    if (offset >= text.size())
        return "end of command";
    std::string excerpt(text.substr(offset, EXCERPT_BYTES));
    for (char &c : excerpt) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = ' ';
    }
    return excerpt;
}

} // namespace rdfdbd
