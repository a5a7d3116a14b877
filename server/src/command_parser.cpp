// Recursive-descent parser over the lexer's tokens.
#include "command_parser.h"

#include <cstring>

#include <strings.h>

#include <cctype>
#include <optional>
#include <utility>

#include "command_lexer.h"
#include "status.h"

namespace rdfdbd {
namespace {

constexpr size_t MAX_DATABASE_NAME = 64;

bool sameWord(std::string_view word, std::string_view keyword)
{
    return word.size() == keyword.size() && strncasecmp(word.data(), keyword.data(), word.size()) == 0;
}

std::optional<Comparison> comparisonFor(const Token &token)
{
    if (token.kind == TokenKind::Word) {
        if (sameWord(token.word, "eq"))
            return Comparison::TermEqual;
        if (sameWord(token.word, "ne"))
            return Comparison::TermNotEqual;
        return std::nullopt;
    }
    if (token.kind != TokenKind::Operator)
        return std::nullopt;
    const std::string_view op = token.word;
    if (op == "==")
        return Comparison::NumEqual;
    if (op == "!=")
        return Comparison::NumNotEqual;
    if (op == "<")
        return Comparison::Less;
    if (op == ">")
        return Comparison::Greater;
    if (op == "<=")
        return Comparison::LessEqual;
    if (op == ">=")
        return Comparison::GreaterEqual;
    if (op == "~~")
        return Comparison::Contains;
    if (op == "!~")
        return Comparison::NotContains;
    return std::nullopt;
}

class Parser {
public:
    Parser(std::string_view text, std::vector<Token> &tokens) : text_(text), tokens_(tokens)
    {
    }

    Command parseAny()
    {
        const Token &first = peek();
        if (first.kind != TokenKind::Word)
            fail("unknown command");
        const std::string_view verb = first.word;
        ++pos_;
        Command command = dispatch(verb);
        if (peek().kind != TokenKind::End)
            fail("unexpected text after command");
        return command;
    }

private:
    Command dispatch(std::string_view verb)
    {
        if (is(verb, "select"))
            return parseSelect();
        if (is(verb, "insert"))
            return parseChange(ChangeCommand::Insert, "into");
        if (is(verb, "delete"))
            return parseChange(ChangeCommand::Delete, "from");
        if (is(verb, "create"))
            return parseDatabase(DatabaseCommand::Create);
        if (is(verb, "drop"))
            return parseDatabase(DatabaseCommand::Drop);
        if (is(verb, "stats"))
            return StatsCommand{};
        fail("unknown command", pos_ - 1);
    }

    static bool is(std::string_view word, const char *keyword)
    {
        return sameWord(word, keyword);
    }
    const Token &peek() const
    {
        return tokens_[pos_];
    }
    bool peekWord(const char *keyword) const
    {
        return peek().kind == TokenKind::Word && is(peek().word, keyword);
    }
    [[noreturn]] void fail(const char *what) const
    {
        fail(what, pos_);
    }
    [[noreturn]] void fail(const char *what, size_t tokenIndex) const
    {
        throw ProtocolError(STATUS_SYNTAX, what, excerptAt(text_, tokens_[tokenIndex].offset));
    }

    void expectWord(const char *keyword)
    {
        if (!peekWord(keyword))
            fail((std::string("expected ") + keyword).c_str());
        ++pos_;
    }
    void expect(TokenKind kind, const char *what)
    {
        if (peek().kind != kind)
            fail(what);
        ++pos_;
    }

    std::string databaseName()
    {
        if (peek().kind != TokenKind::Word || !validDatabaseName(peek().word))
            fail("expected a database name");
        return std::string(tokens_[pos_++].word);
    }

    // Each token is read once, so its term can be moved out.
    Term term(const char *what)
    {
        if (peek().kind != TokenKind::Term)
            fail(what);
        return std::move(tokens_[pos_++].term);
    }

    Term constantTerm(const char *what)
    {
        if (peek().kind == TokenKind::Term && peek().term.isVariable())
            fail("variables are not allowed here");
        return term(what);
    }

    SelectCommand parseSelect()
    {
        SelectCommand select;
        while (peek().kind == TokenKind::Term)
            select.columns.push_back(std::move(tokens_[pos_++].term));
        if (select.columns.empty())
            fail("expected variables or terms to select");
        expectWord("from");
        select.database = databaseName();
        expectWord("where");
        select.patterns.reserve(4);
        while (peek().kind == TokenKind::OpenGroup || peek().kind == TokenKind::OpenOptional)
            select.patterns.push_back(pattern());
        if (select.patterns.empty())
            fail("expected a triple pattern");
        if (peekWord("and")) {
            ++pos_;
            do {
                if (peekWord("and"))
                    ++pos_;
                select.conditions.push_back(condition());
            } while (peek().kind != TokenKind::End);
        }
        return select;
    }

    TriplePattern pattern()
    {
        TriplePattern pattern;
        pattern.optional = peek().kind == TokenKind::OpenOptional;
        ++pos_;
        pattern.subject = term("expected a subject");
        pattern.predicate = term("expected a predicate");
        pattern.object = term("expected an object");
        expect(TokenKind::Close, "expected ')' after the object");
        return pattern;
    }

    Condition condition()
    {
        Condition condition;
        condition.left = term("expected a term to compare");
        std::optional<Comparison> comparison = comparisonFor(peek());
        if (!comparison)
            fail("expected a comparison operator");
        ++pos_;
        condition.comparison = *comparison;
        condition.right = term("expected a term to compare with");
        return condition;
    }

    ChangeCommand parseChange(ChangeCommand::Kind kind, const char *preposition)
    {
        ChangeCommand change{kind, {}, {}};
        expectWord(preposition);
        change.database = databaseName();
        do {
            expect(TokenKind::OpenGroup, "expected '(' before a statement");
            Statement statement;
            const size_t subjectAt = pos_;
            statement.subject = constantTerm("expected a subject");
            if (statement.subject.kind != TermKind::Resource)
                fail("the subject must be a resource", subjectAt);
            const size_t predicateAt = pos_;
            statement.predicate = constantTerm("expected a predicate");
            if (statement.predicate.kind != TermKind::Resource)
                fail("the predicate must be a resource", predicateAt);
            statement.object = constantTerm("expected an object");
            expect(TokenKind::Close, "expected ')' after the object");
            change.statements.push_back(std::move(statement));
        } while (peek().kind == TokenKind::OpenGroup);
        return change;
    }

    DatabaseCommand parseDatabase(DatabaseCommand::Kind kind)
    {
        expectWord("database");
        return DatabaseCommand{kind, databaseName()};
    }

    std::string_view text_;
    std::vector<Token> &tokens_;
    size_t pos_ = 0;
};

// Tokens of the commands a thread parses, kept between its commands so that
// a command costs no allocation for them; the room a long command took is
// given back after it.
class ThreadTokens {
public:
    ThreadTokens() : tokens_(buffer())
    {
    }
    ~ThreadTokens()
    {
        if (tokens_.capacity() > KEPT_TOKENS)
            std::vector<Token>().swap(tokens_);
    }
    ThreadTokens(const ThreadTokens &) = delete;
    ThreadTokens &operator=(const ThreadTokens &) = delete;

    std::vector<Token> &tokens()
    {
        return tokens_;
    }

private:
    static constexpr size_t KEPT_TOKENS = 256;

    static std::vector<Token> &buffer()
    {
        thread_local std::vector<Token> tokens;
        return tokens;
    }

    std::vector<Token> &tokens_;
};

// Login is parsed on its own so that no error ever quotes its text.
LoginCommand parseLogin(std::string_view text, const std::vector<Token> &tokens)
{
    if (tokens.size() == 4 && tokens[1].kind == TokenKind::Term && tokens[1].term.kind == TermKind::Literal &&
        tokens[2].kind == TokenKind::Term && tokens[2].term.kind == TermKind::Literal &&
        tokens[3].kind == TokenKind::End)
        return LoginCommand{tokens[1].term.text, tokens[2].term.text};
    (void)text;
    throw ProtocolError(STATUS_SYNTAX, "expected login \"user\" \"password\"", "login");
}

} // namespace

bool validDatabaseName(std::string_view name)
{
    if (name.empty() || name.size() > MAX_DATABASE_NAME)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

namespace {

bool firstWordIs(std::string_view text, const char *word)
{
    const size_t length = std::strlen(word);
    size_t pos = text.find_first_not_of(" \t\r\n");
    if (pos == std::string_view::npos || text.size() - pos < length)
        return false;
    if (strncasecmp(text.data() + pos, word, length) != 0)
        return false;
    return text.size() - pos == length || !std::isalnum(static_cast<unsigned char>(text[pos + length]));
}

} // namespace

bool isLoginCommand(std::string_view text)
{
    return firstWordIs(text, "login");
}

bool isStatsCommand(std::string_view text)
{
    return firstWordIs(text, "stats");
}

bool mentionsLogin(std::string_view text)
{
    // The cheap test of one letter comes first.
    for (size_t at = 0; at + 5 <= text.size(); ++at)
        if ((text[at] | 0x20) == 'l' && strncasecmp(text.data() + at, "login", 5) == 0)
            return true;
    return false;
}

Command parseCommand(std::string_view text)
{
    if (isLoginCommand(text)) {
        std::vector<Token> tokens;
        try {
            tokens = tokenizeCommand(text);
        } catch (const ProtocolError &error) {
            throw ProtocolError(error.code(), error.text1(), "login");
        }
        return parseLogin(text, tokens);
    }
    try {
        ThreadTokens tokens;
        tokenizeCommand(text, tokens.tokens());
        return Parser(text, tokens.tokens()).parseAny();
    } catch (const ProtocolError &error) {
        // The error would quote the command, which may hold a password:
        // searched for only once there is an error to report.
        if (mentionsLogin(text))
            throw ProtocolError(error.code(), error.text1(), "login");
        throw;
    }
}

} // namespace rdfdbd
