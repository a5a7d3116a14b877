// file_names.h - what of a file argument the library is asked about.
#ifndef VESMER_CLI_FILE_NAMES_H
#define VESMER_CLI_FILE_NAMES_H

#include <string>

namespace cli {

// The last component of a path: what follows the last "/" (and on Windows
// also "\"). The library looks for markers and tags in the name only; on
// Linux it would otherwise take a marker in a folder name for the file's.
std::string lastPathComponent(const std::string &path);

// Whether the text has the form of an absolute URI, "scheme:rest", with a
// scheme of at least two characters (so that "C:\music" is not one).
bool looksLikeUri(const std::string &text);

} // namespace cli

#endif
