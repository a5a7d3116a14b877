// property_store_items.h - a property handler on a file of a given name, as
// the property system opens one, and what its GetValue answers.
#ifndef COLVANE_TESTS_PROPERTY_STORE_ITEMS_H
#define COLVANE_TESTS_PROPERTY_STORE_ITEMS_H

#include <windows.h>
#include <propsys.h>

#include <string>
#include <vector>

using Values = std::vector<std::wstring>;

Values sorted(Values values);

// An empty file of that name in a folder of this process's own, for a
// stream that names it as Explorer's would.
class SampleFile {
public:
    explicit SampleFile(const std::wstring &name);
    ~SampleFile();
    SampleFile(const SampleFile &) = delete;
    SampleFile &operator=(const SampleFile &) = delete;

    // A handler initialised with a stream of the file in `mode`; null when refused.
    IPropertyStore *openHandler(DWORD mode = STGM_READ) const;

private:
    std::wstring folder_;
    std::wstring path_;
};

// What GetValue answered: its type and its texts.
struct Answer {
    HRESULT result;
    VARTYPE type;
    Values texts;
};

Answer answer(IPropertyStore *store, const PROPERTYKEY &key);

#endif
