// folder_listing.cpp - reading a folder's entries.
#include "folder_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform.h"

namespace cli {

namespace {

bool foldedLess(char x, char y)
{
    auto fold = [](char c) { return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); };
    return fold(x) < fold(y);
}

bool caseFoldedLess(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess);
}

} // namespace

bool explorerOrder(const FolderEntry &a, const FolderEntry &b)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    if (caseFoldedLess(a.name, b.name))
        return true;
    if (caseFoldedLess(b.name, a.name))
        return false;
    return a.name < b.name; // names that differ only in case keep a fixed order
}

bool listFolder(const std::string &folder, std::vector<FolderEntry> &entries, Failure &failure)
{
    std::error_code error;
    std::filesystem::directory_iterator it(pathFromUtf8(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        FolderEntry entry;
        entry.name = utf8FromPath(it->path().filename());
        std::error_code typeError;
        entry.isFolder = it->is_directory(typeError);
        entry.isLink = it->is_symlink(typeError);
        entries.push_back(entry);
    }
    if (error) {
        failure.action = "cannot list the folder '" + folder + "'";
        failure.message = error.message();
        return false;
    }
    std::sort(entries.begin(), entries.end(), explorerOrder);
    return true;
}

} // namespace cli
