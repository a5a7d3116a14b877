// Result-code messages and the two last-error texts.
#include "vesmerlib.h"

#include "common/last_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string messageOf(int code)
{
    const char *text = nullptr;
    EXPECT_EQ(VL_GetLastError(code, VL_ERRTEXT_MESSAGE, &text), VL_OK);
    return text != nullptr ? text : "(null)";
}

std::string text(int selector)
{
    const char *value = nullptr;
    EXPECT_EQ(VL_GetLastError(0, selector, &value), VL_OK);
    return value != nullptr ? value : "(null)";
}

TEST(LastError, MessagesOfKnownAndUnknownCodes)
{
    EXPECT_EQ(messageOf(503), "No more results (usually this shouldn't be regarded as an error).");
    EXPECT_EQ(messageOf(103), "The host where RDFDB should be wasn't not found.");
    EXPECT_EQ(messageOf(-10), "RDFDB didn't have the right file permissions.");
    EXPECT_EQ(messageOf(0), "No error. Nothing is wrong.");
    for (int code : {7, 99, 200, 505, -11})
        EXPECT_EQ(messageOf(code), "Unkown error") << code;
}

TEST(LastError, InvalidSelectorChangesNothing)
{
    setLastErrorTexts("one", "two");
    const char *sentinel = "unchanged";
    const char *value = sentinel;
    EXPECT_EQ(VL_GetLastError(0, 3, &value), VL_E_INVALID_FLAG);
    EXPECT_EQ(VL_GetLastError(0, -1, &value), VL_E_INVALID_FLAG);
    EXPECT_EQ(value, sentinel);
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), "one");
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), "two");
}

TEST(LastError, NullPlaceGives2AndEmptiesBothTexts)
{
    setLastErrorTexts("one", "two");
    EXPECT_EQ(VL_GetLastError(0, VL_ERRTEXT_FIRST, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), "");
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), "");
}

TEST(LastError, TextsAreCutToTheirCapacity)
{
    const std::string first(1500, 'a');
    const std::string second(3000, 'b');
    setLastErrorTexts(first.c_str(), second.c_str());
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), std::string(1023, 'a'));
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), std::string(2047, 'b'));

    setLastErrorRanges(second.data(), second.data() + 3000, first.data(), first.data() + 3);
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), std::string(1023, 'b'));
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), "aaa");

    setLastErrorRanges(nullptr, nullptr, first.data(), first.data());
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), "");
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), "");

    setLastErrorTexts(nullptr, "only the second");
    EXPECT_EQ(text(VL_ERRTEXT_FIRST), "");
    EXPECT_EQ(text(VL_ERRTEXT_SECOND), "only the second");
}

} // namespace
