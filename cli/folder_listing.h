// folder_listing.h - the entries of a folder in the order Explorer shows
// them by name.
#ifndef VESMER_CLI_FOLDER_LISTING_H
#define VESMER_CLI_FOLDER_LISTING_H

#include <string>
#include <vector>

#include "failure.h"

namespace cli {

struct FolderEntry {
    std::string name; // UTF-8
    bool isFolder = false;
    bool isLink = false; // a symbolic link: ls -R does not follow it
};

// Folders first, then files, each by name without regard to ASCII case.
bool explorerOrder(const FolderEntry &a, const FolderEntry &b);

// False, with `failure` filled, when the folder cannot be read.
bool listFolder(const std::string &folder, std::vector<FolderEntry> &entries, Failure &failure);

} // namespace cli

#endif
