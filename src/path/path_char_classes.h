// path_char_classes.h - what each byte may be in a path, in one table for
// the path parser and the one-pass writer of plain paths, so that the two
// agree on what a name, a number and a plain literal are.
#ifndef VESMER_PATH_PATH_CHAR_CLASSES_H
#define VESMER_PATH_PATH_CHAR_CLASSES_H

enum : unsigned char {
    CLASS_NAME = 1,          // may stand in a name behind its first character
    CLASS_NAME_START = 2,    // may begin a name: a letter or "_"
    CLASS_DIGIT = 4,         // "0" to "9"
    CLASS_HEX = 8,           // a hexadecimal digit, either case
    CLASS_LITERAL_STOP = 16, // ends the plain run of a literal: a quote, "\", NUL or a byte the query escapes
    CLASS_NOT_PLAIN_BEHIND_NAME = 32 // "!" (perhaps of an axis prefix), "@" or "#" behind a step's name
};

struct PathCharClasses {
    unsigned char of[256];
};

constexpr PathCharClasses makePathCharClasses()
{
    PathCharClasses table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table.of[c] = CLASS_NAME | CLASS_NAME_START;
    for (int c = 'a'; c <= 'z'; ++c)
        table.of[c] = CLASS_NAME | CLASS_NAME_START;
    for (int c = '0'; c <= '9'; ++c)
        table.of[c] = CLASS_NAME | CLASS_DIGIT | CLASS_HEX;
    for (int c = 'A'; c <= 'F'; ++c)
        table.of[c] |= CLASS_HEX;
    for (int c = 'a'; c <= 'f'; ++c)
        table.of[c] |= CLASS_HEX;
    table.of[static_cast<unsigned char>('-')] = CLASS_NAME;
    table.of[static_cast<unsigned char>('.')] = CLASS_NAME;
    table.of[static_cast<unsigned char>('_')] = CLASS_NAME | CLASS_NAME_START;
    const char stops[] = {'\0', '\\', '\'', '"', '\t', '\n', '\r'};
    for (char c : stops)
        table.of[static_cast<unsigned char>(c)] = CLASS_LITERAL_STOP;
    table.of[static_cast<unsigned char>('!')] = CLASS_NOT_PLAIN_BEHIND_NAME;
    table.of[static_cast<unsigned char>('@')] = CLASS_NOT_PLAIN_BEHIND_NAME;
    table.of[static_cast<unsigned char>('#')] = CLASS_NOT_PLAIN_BEHIND_NAME;
    return table;
}

constexpr PathCharClasses pathCharClasses = makePathCharClasses();

inline bool hasClass(char c, unsigned char mask)
{
    return (pathCharClasses.of[static_cast<unsigned char>(c)] & mask) != 0;
}

#endif
