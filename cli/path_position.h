// path_position.h - where a path expression stops parsing. The library
// tells only that a path does not parse; the tool reads it once more, by
// the same grammar, to point at the character at fault.
#ifndef VESMER_CLI_PATH_POSITION_H
#define VESMER_CLI_PATH_POSITION_H

#include <cstddef>
#include <string>

namespace cli {

// The 1-based position of the character at which the path stops parsing
// (one past its end when it stops at the end), or 0 when it parses.
size_t pathFaultPosition(const std::string &path);

} // namespace cli

#endif
