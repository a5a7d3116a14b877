// path_position.cpp - reading a path expression by its grammar to find
// where it stops: no white space; steps split by "/"; a step is ".", or an
// optional axis prefix ("subj!" ...), "..", a name or "*", "@VALUE",
// "#NAME" and one constraint list "[PATH OP VALUE, ...]".
#include "path_position.h"

namespace cli {

namespace {

const char *const AXIS_PREFIXES[] = {"subject!", "subj!", "predicate!", "pred!",
                                     "object!",  "obj!",  "statement!", "stat!"};
const char *const OPERATORS[] = {"!=", "!~", "<=", ">=", "=", "<", ">", "~"};

class PathScanner {
public:
    explicit PathScanner(const std::string &text) : text_(text)
    {
    }

    size_t faultPosition()
    {
        if (peek() == '/')
            ++pos_;
        if (readPath() && pos_ == text_.size())
            return 0;
        return (failed_ ? fault_ : pos_) + 1;
    }

private:
    char peek(size_t ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool startsWith(const char *word) const
    {
        return text_.compare(pos_, std::char_traits<char>::length(word), word) == 0;
    }
    bool fail(size_t at)
    {
        failed_ = true;
        fault_ = at;
        return false;
    }
    static bool isLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    static bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    static bool isNameCharacter(char c)
    {
        return isLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_';
    }

    bool readPath()
    {
        if (!readStep())
            return false;
        while (peek() == '/') {
            ++pos_;
            if (!readStep())
                return false;
        }
        return true;
    }

    bool readStep()
    {
        if (peek() == '.' && peek(1) != '.') {
            ++pos_;
            return true;
        }
        for (const char *prefix : AXIS_PREFIXES)
            if (startsWith(prefix)) {
                pos_ += std::char_traits<char>::length(prefix);
                break;
            }
        if (startsWith(".."))
            pos_ += 2;
        if (peek() == '*')
            ++pos_;
        else if (!readName())
            return false;
        if (peek() == '@') {
            ++pos_;
            if (!readValue())
                return false;
        }
        if (peek() == '#') {
            ++pos_;
            if (!readName())
                return false;
        }
        if (peek() != '[')
            return true;
        do {
            ++pos_;
            if (!readConstraint())
                return false;
        } while (peek() == ',');
        if (peek() != ']')
            return fail(pos_);
        ++pos_;
        return true;
    }

    bool readConstraint()
    {
        if (!readPath())
            return false;
        for (const char *op : OPERATORS)
            if (startsWith(op)) {
                pos_ += std::char_traits<char>::length(op);
                return readValue();
            }
        return true;
    }

    // A URI between brackets or a QName; nothing at all is a name too.
    bool readName()
    {
        if (peek() == '<') {
            size_t close = text_.find('>', pos_);
            if (close == std::string::npos)
                return fail(pos_);
            pos_ = close + 1;
            return true;
        }
        if (!isLetter(peek()) && peek() != '_')
            return true;
        while (isNameCharacter(peek()))
            ++pos_;
        if (peek() != ':')
            return true;
        ++pos_;
        if (!isLetter(peek()) && peek() != '_')
            return fail(pos_);
        while (isNameCharacter(peek()))
            ++pos_;
        return true;
    }

    bool readValue()
    {
        char quote = peek();
        if (quote == '"' || quote == '\'') {
            size_t open = pos_++;
            while (pos_ < text_.size() && text_[pos_] != quote)
                pos_ += text_[pos_] == '\\' ? 2 : 1;
            if (pos_ >= text_.size())
                return fail(open);
            ++pos_;
            if (startsWith("^^")) {
                pos_ += 2;
                return readName();
            }
            return true;
        }
        if (quote == '-' || isDigit(quote)) {
            ++pos_;
            while (isDigit(peek()))
                ++pos_;
            return true;
        }
        return readName();
    }

    const std::string &text_;
    size_t pos_ = 0;
    bool failed_ = false;
    size_t fault_ = 0;
};

} // namespace

size_t pathFaultPosition(const std::string &path)
{
    return PathScanner(path).faultPosition();
}

} // namespace cli
