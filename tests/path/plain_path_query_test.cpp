// The one-pass writer of plain paths: which paths it writes, and that it
// writes exactly the bytes the parser's callbacks write for them.
#include "common/memory.h"
#include "path/path_query.h"
#include "path/plain_path_query.h"
#include "nested_path.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Inputs {
    std::string database;
    std::string uri;
};

// The ordinary inputs, and the marks a template is compiled with (NUL bytes).
const Inputs INPUTS[] = {{"foo", "luid:12"}, {std::string(2, '\0'), std::string(1, '\0')}};

// The plain writer's text, or "(not plain)".
std::string plainText(const std::string &path, const Inputs &inputs)
{
    PlainQueryScratch scratch;
    size_t length = 0;
    const char *text =
        writePlainPathQuery(scratch, inputs.database.data(), inputs.database.size(), inputs.uri.data(),
                            inputs.uri.size(), path.c_str(), path.size(), &length);
    return text != nullptr ? std::string(text, length) : "(not plain)";
}

// The parser's text, or "(refused)".
std::string parsedText(const std::string &path, const Inputs &inputs)
{
    char *query = nullptr;
    size_t length = 0;
    ResultCode code =
        buildPathQueryTextFromParse(inputs.database.data(), inputs.database.size(), inputs.uri.data(),
                                    inputs.uri.size(), path.c_str(), &query, &length);
    std::string text = code == VL_OK ? std::string(query, length) : "(refused)";
    memFree(query);
    return text;
}

std::string twentySteps()
{
    std::string path;
    for (int i = 0; i < 20; ++i) {
        path += (i > 0 ? "/" : "") + std::string("mm:p") + std::to_string(i);
        if (i % 2 == 0)
            path += "[dc:title='v" + std::to_string(i) + "',.!=" + std::to_string(i) + "]";
    }
    return path;
}

std::string steps(int count)
{
    std::string path = "a";
    for (int i = 1; i < count; ++i)
        path += "/a";
    return path;
}

TEST(PlainPathQuery, WritesThePlainPathsAsTheParseDoesAndLeavesTheOthers)
{
    struct Case {
        std::string path;
        bool plain;
    };
    const Case cases[] = {
        {"dc:title", true},
        {"dc:creator/dc:title", true},
        {"_x/A-b.c_d:e9", true},
        {"<http://x/y z>/dc:title", true},
        {"dc:creator[dc:title='Foo']/dc:title", true},
        {"dc:creator[dc:title=\"it's\"]", true},
        {"a[b,c=1]", true},
        {"a[b<=1,b>=2,.<3,.>4,.~'x',.!~'y',.!=-5,.='-']", true},
        {"a[.=-]", true},
        {"a[.=b:c,.!=<u:v>]", true},
        {"a[b[c='1']='2']/d", true},
        {"./a/./b[.]", true},
        {"./a/.[b]", false}, // a self step takes no constraints: text is left behind
        {"./a/./b", true},
        {"a/.", true},
        {"a[]", false},
        {twentySteps(), true},
        {steps(30), true}, // ?aa and on
        {nestedPath(64), true},
        // The parser's to write: axes, reverse steps, "*", values, types, the root node.
        {nestedPath(65), false},
        {"/dc:title", false},
        {"..dc:creator", false},
        {"subj!dc:title", false},
        {"subject!dc:title", false},
        {"state!='x'", false}, // not an axis, but left to the parser all the same
        {"a[sub!='x']", false},
        {"*", false},
        {"", false},
        {".", false},
        {"a/", false},
        {"a@5", false},
        {"a#t:T", false},
        {"a[.='x'^^t:T]", false},
        {"a[.='x\\'y']", false},
        {"a[.='x\"y']", false},
        {"a[.='x\ty']", false},
        {"a[.='x']^b", false},
        {"a[.=]", false},
        {"a[.=*]", false},
        {"a[.='x'", false},
        {"a[b", false},
        {"a]", false},
        {"a:", false},
        {"a:1", false},
        {"<a", false},
        {"a[.=<u]", false},
        {"a b", false},
        // Paths and queries beyond the rooms.
        {"dc:" + std::string(PLAIN_QUERY_PATH_ROOM - 3, 't'), true},
        {"dc:" + std::string(PLAIN_QUERY_PATH_ROOM - 2, 't'), false},
        {steps(400), false},
        {"a[" + std::string(200, '.') + "=1" + std::string(120, ',') + "]", false},
    };
    for (const Case &c : cases) {
        for (const Inputs &inputs : INPUTS) {
            std::string plain = plainText(c.path, inputs);
            EXPECT_EQ(plain != "(not plain)", c.plain) << c.path << "\n" << plain;
            if (plain != "(not plain)") {
                EXPECT_EQ(plain, parsedText(c.path, inputs)) << c.path;
            }
        }
    }
}

TEST(PlainPathQuery, LongInputsGoToTheParse)
{
    const Inputs longUri = {"foo", std::string(PLAIN_QUERY_TEXT_ROOM, 'u')};
    const Inputs longDatabase = {std::string(PLAIN_QUERY_TEXT_ROOM, 'd'), "luid:12"};
    EXPECT_EQ(plainText("dc:title", longUri), "(not plain)");
    EXPECT_EQ(plainText("dc:title", longDatabase), "(not plain)");
    const Inputs longishUri = {"foo", std::string(300, 'u')};
    EXPECT_EQ(plainText("dc:title/dc:title", longishUri), parsedText("dc:title/dc:title", longishUri));
}

TEST(PlainPathQuery, DensePathsAroundTheLengthThatIsWrittenUnmeasuredAreWrittenAsTheParseDoes)
{
    // Paths of up to about 340 bytes (with the ordinary inputs) are written
    // without measuring each piece against the room left; these write the
    // most query per byte of path, on both sides of that length.
    auto repeated = [](const std::string &head, const std::string &piece, const std::string &tail,
                       size_t length) {
        std::string path = head;
        while (path.size() + piece.size() + tail.size() <= length)
            path += piece;
        return path + tail;
    };
    for (size_t length : {330, 338, 341, 342, 345, 360}) {
        const std::string paths[] = {
            repeated("a", "/a", "", length),
            repeated("a[a", ",a", "]", length),
            repeated("a[", ".=b,", ".=b]", length),
            repeated("a[b[", "c=<u>,", "c]]", length),
        };
        for (const std::string &path : paths) {
            for (const Inputs &inputs : INPUTS) {
                std::string plain = plainText(path, inputs);
                EXPECT_NE(plain, "(not plain)") << path;
                EXPECT_EQ(plain, parsedText(path, inputs)) << path;
            }
        }
    }
}

TEST(PlainPathQuery, RandomPlainishPathsAreWrittenAsTheParseWritesThem)
{
    // Pieces of plain paths and of some that are not, put together at random;
    // the first 15, those of plain paths, nine times out of ten.
    const char *const pieces[] = {"a",   "dc:t",  "<u>", "/",    "[",    "]",   ",", ".",  "='x'", "=\"y'\"",
                                  "!=3", "<-1",   ">=b", "~<v>", "!~''", "..",  "*", "@1", "#t",   "'",
                                  "\\",  "subj!", "s!",  ":",    "x:",   "^^t", "-", "9",  " ",    "]/"};
    std::mt19937 random(15);
    int plainCount = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string path;
        int count = 1 + static_cast<int>(random() % 12);
        for (int j = 0; j < count; ++j)
            path +=
                pieces[random() % 10 != 0 ? random() % 15 : random() % (sizeof pieces / sizeof pieces[0])];
        for (const Inputs &inputs : INPUTS) {
            std::string plain = plainText(path, inputs);
            if (plain == "(not plain)")
                continue;
            ++plainCount;
            ASSERT_EQ(plain, parsedText(path, inputs)) << path;
        }
    }
    EXPECT_GT(plainCount, 1000); // the table of pieces makes plain paths often enough to tell
}

} // namespace
