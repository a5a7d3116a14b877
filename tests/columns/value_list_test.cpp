// value_list_test.cpp - a property's values as they arrive from the rows, as
// the property handler answers them: one text joined by ",", or one value
// each in the order the rows came, and the joined text of the Properties tab.
#include "common/memory.h"
#include "value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// The list made from `rows` as the fetch makes it; null for no value.
wchar_t *listOf(const std::vector<const char *> &rows)
{
    JoinedValues joined = {nullptr, 0, 0, false};
    for (const char *row : rows)
        appendListedValue(&joined, row);
    wchar_t *list = convertValueListToWide(&joined);
    releaseJoinedValues(&joined);
    return list;
}

// What storeValueList put in the PROPVARIANT, as its type and texts.
VARTYPE stored(const wchar_t *list, bool multipleValues, Texts *texts)
{
    PROPVARIANT value;
    EXPECT_EQ(storeValueList(list, multipleValues, &value), S_OK);
    if (value.vt == VT_LPWSTR)
        texts->push_back(value.pwszVal);
    else if (value.vt == (VT_VECTOR | VT_LPWSTR))
        texts->assign(value.calpwstr.pElems, value.calpwstr.pElems + value.calpwstr.cElems);
    VARTYPE type = value.vt;
    PropVariantClear(&value);
    return type;
}

TEST(ValueList, EachValueInTheOrderTheRowsCameOrOneJoinedText)
{
    const struct {
        std::vector<const char *> rows;
        Texts values; // one per value, in row order
        std::wstring joined;
    } cases[] = {
        {{"The Quiet Harbour", "Anja Vesterlund"},
         {L"The Quiet Harbour", L"Anja Vesterlund"},
         L"The Quiet Harbour,Anja Vesterlund"},
        {{"Anja Vesterlund", "The Quiet Harbour"},
         {L"Anja Vesterlund", L"The Quiet Harbour"},
         L"Anja Vesterlund,The Quiet Harbour"},
        {{"J\xc3\xb3zef Kram\xc3\xa1rik"}, {L"J\u00f3zef Kram\u00e1rik"}, L"J\u00f3zef Kram\u00e1rik"},
        // A value holding "," stays one value; an empty literal is no value.
        {{"Smith, Jane", "", "Doe"}, {L"Smith, Jane", L"Doe"}, L"Smith, Jane,Doe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows.size() << " rows, the first " << c.rows[0]);
        wchar_t *list = listOf(c.rows);
        ASSERT_NE(list, nullptr);
        Texts values;
        EXPECT_EQ(stored(list, true, &values), VT_VECTOR | VT_LPWSTR);
        EXPECT_EQ(values, c.values);
        Texts text;
        EXPECT_EQ(stored(list, false, &text), VT_LPWSTR);
        EXPECT_EQ(text, Texts{c.joined});
        wchar_t *joined = joinValueList(list);
        EXPECT_EQ(std::wstring(joined), c.joined) << "the Properties tab's text";
        wchar_t *copy = copyValueList(list);
        Texts copied;
        stored(copy, true, &copied);
        EXPECT_EQ(copied, c.values) << "a copy keeps every value";
        memFree(copy);
        memFree(joined);
        memFree(list);
    }
}

TEST(ValueList, NoValueIsEmpty)
{
    EXPECT_EQ(listOf({}), nullptr);
    EXPECT_EQ(listOf({""}), nullptr);
    Texts none;
    EXPECT_EQ(stored(nullptr, true, &none), VT_EMPTY);
    EXPECT_EQ(stored(nullptr, false, &none), VT_EMPTY);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(joinValueList(nullptr), nullptr);
    EXPECT_EQ(copyValueList(nullptr), nullptr);
}

} // namespace
