// Splits one command's text (without its terminator) into tokens. Terms come
// out finished: URIs with known prefixes expanded, literals unescaped and
// typed, integers in canonical decimal. Knows nothing about sockets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term.h"

namespace rdfdbd {

enum class TokenKind {
    Word,
    Term,
    OpenGroup,
    OpenOptional,
    Close,
    Operator,
    End
};

struct Token {
    TokenKind kind = TokenKind::End;
    // Word: the word; Operator: "==", "<=", ... Points into the command
    // text, which outlives its tokens.
    std::string_view word;
    Term term;         // Term only
    size_t offset = 0; // where the token starts in the command text
};

// Throws ProtocolError: -3 for an unterminated or malformed literal, -2 for
// anything else that is no token.
std::vector<Token> tokenizeCommand(std::string_view text);
// The same into `tokens`, whose earlier contents are dropped (its room is kept).
void tokenizeCommand(std::string_view text, std::vector<Token> &tokens);

// A short, single-line excerpt of the command from `offset` on, for the
// second text of an error status.
std::string excerptAt(std::string_view text, size_t offset);

} // namespace rdfdbd
