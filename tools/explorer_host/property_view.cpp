// property_view.cpp - an Explorer-like client of property handlers.
#include "property_view.h"

#include "property_schema.h"

#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdio.h>
#include <string.h>

namespace {

const wchar_t PROPERTY_HANDLERS_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
// The handlers Windows keeps for itself, a value per extension.
const wchar_t SYSTEM_PROPERTY_HANDLERS_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\SystemPropertyHandlers";

// System.Title: the property every media handler of the system answers.
const PROPERTYKEY TITLE_KEY = {{0xf29f85e0, 0x4ff9, 0x1068, {0xab, 0x91, 0x08, 0x00, 0x2b, 0x27, 0xb3, 0xd9}},
                               2};

// The handler of the file's type, as the property system looks it up: the
// one Windows keeps for the type, else the type's PropertyHandlers key.
bool findHandler(const std::wstring &file, CLSID *clsid)
{
    size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    std::wstring extension = file.substr(dot);
    std::wstring keyPath = PROPERTY_HANDLERS_KEY + extension;
    wchar_t text[64];
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SYSTEM_PROPERTY_HANDLERS_KEY, extension.c_str(), RRF_RT_REG_SZ,
                     nullptr, text, &size) != ERROR_SUCCESS) {
        size = sizeof text;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, keyPath.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
            ERROR_SUCCESS)
            return false;
    }
    return CLSIDFromString(text, clsid) == S_OK;
}

// The values of a multi-value property as Explorer's columns and Details
// tab show them: joined by "; ".
std::string joinedAsExplorerShows(const CALPWSTR &values)
{
    std::string text;
    for (ULONG i = 0; i < values.cElems; ++i)
        text += (i == 0 ? "" : "; ") + toUtf8(values.pElems[i] != nullptr ? values.pElems[i] : L"");
    return text;
}

std::string valueText(IPropertyStore *store, const PROPERTYKEY &key)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    HRESULT result = store->GetValue(key, &value);
    std::string text;
    if (FAILED(result))
        text = hresultText(result);
    else if (value.vt == VT_LPWSTR && value.pwszVal != nullptr)
        text = toUtf8(value.pwszVal);
    else if (value.vt == VT_BSTR && value.bstrVal != nullptr)
        text = toUtf8(value.bstrVal);
    else if (value.vt == (VT_VECTOR | VT_LPWSTR))
        text = joinedAsExplorerShows(value.calpwstr);
    else if (value.vt != VT_EMPTY)
        text = "?vt" + std::to_string(value.vt);
    PropVariantClear(&value);
    return text;
}

// Opens the file's handler with a stream of the file; null (with the
// reason in *result) when the type has none or it refuses.
IPropertyStore *openStore(const std::wstring &path, const CLSID &clsid, HRESULT *result)
{
    IInitializeWithStream *initializer = nullptr;
    *result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                               reinterpret_cast<void **>(&initializer));
    if (FAILED(*result))
        return nullptr;
    IStream *stream = nullptr;
    *result = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL,
                                     FALSE, nullptr, &stream);
    IPropertyStore *store = nullptr;
    if (SUCCEEDED(*result))
        *result = initializer->Initialize(stream, STGM_READ);
    if (SUCCEEDED(*result))
        *result = initializer->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store));
    if (stream != nullptr)
        stream->Release();
    initializer->Release();
    return SUCCEEDED(*result) ? store : nullptr;
}

} // namespace

bool readPropertyColumns(const std::wstring &schemaPath, std::vector<PropertyColumn> *columns,
                         std::string *error)
{
    std::ifstream file(schemaPath.c_str(), std::ios::binary);
    if (!file) {
        *error = "the property schema " + toUtf8(schemaPath) + " cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    columns->clear();
    columns->push_back(PropertyColumn{TITLE_KEY, "Title", L"System.Title"});
    for (const char *name : {"Vesmer.Title", "Vesmer.Author"}) {
        SchemaProperty property;
        if (!findSchemaProperty(text.str(), name, &property)) {
            *error = std::string("the property schema has no ") + name;
            return false;
        }
        columns->push_back(
            PropertyColumn{property.key, property.label, std::wstring(name, name + strlen(name))});
    }
    return true;
}

void buildPropertyView(const std::wstring &folder, const std::vector<PropertyColumn> &columns,
                       DetailsView *view)
{
    view->columnTitles = {"Name"};
    for (const PropertyColumn &column : columns)
        view->columnTitles.push_back(column.title);
    view->rows.clear();
    view->handlerCount = 0;
    for (const std::wstring &file : listFiles(folder)) {
        std::vector<std::string> row = {toUtf8(file)};
        CLSID clsid;
        HRESULT result = S_OK;
        IPropertyStore *store =
            findHandler(file, &clsid) ? openStore(folder + L"\\" + file, clsid, &result) : nullptr;
        for (const PropertyColumn &column : columns)
            row.push_back(store != nullptr ? valueText(store, column.key)
                                           : (FAILED(result) ? hresultText(result) : ""));
        if (store != nullptr) {
            ++view->handlerCount;
            store->Release();
        }
        view->rows.push_back(row);
    }
}

namespace {

// A REG_SZ value under HKCR, or false.
bool classesText(const std::wstring &keyPath, const wchar_t *name, std::wstring *text)
{
    wchar_t buffer[4096];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, keyPath.c_str(), name,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buffer,
                     &size) != ERROR_SUCCESS)
        return false;
    *text = buffer;
    return true;
}

bool findFullDetails(const std::wstring &extension, std::wstring *holder, std::wstring *list)
{
    std::vector<std::wstring> keys;
    std::wstring progId;
    if (classesText(extension, nullptr, &progId) && !progId.empty())
        keys.push_back(progId);
    keys.push_back(extension);
    keys.push_back(L"SystemFileAssociations\\" + extension);
    std::wstring perceived;
    if (classesText(extension, L"PerceivedType", &perceived) && !perceived.empty())
        keys.push_back(L"SystemFileAssociations\\" + perceived);
    keys.push_back(L"*");
    for (const std::wstring &key : keys) {
        if (classesText(key, L"FullDetails", list)) {
            *holder = key;
            return true;
        }
    }
    return false;
}

} // namespace

bool buildDetailsTab(const std::wstring &path, const std::vector<PropertyColumn> &columns, DetailsView *view,
                     std::string *source)
{
    view->columnTitles = {"Property", "Value"};
    view->rows.clear();
    view->handlerCount = 0;
    std::wstring file = path.substr(path.find_last_of(L"\\/") + 1);
    size_t dot = file.rfind(L'.');
    std::wstring holder;
    std::wstring list;
    if (dot == std::wstring::npos || !findFullDetails(file.substr(dot), &holder, &list))
        return false;
    *source = "FullDetails of HKCR\\" + toUtf8(holder) + ": " + toUtf8(list);
    CLSID clsid;
    HRESULT result = S_OK;
    IPropertyStore *store = findHandler(file, &clsid) ? openStore(path, clsid, &result) : nullptr;
    if (store != nullptr)
        ++view->handlerCount;
    std::wstring names = list.compare(0, 5, L"prop:") == 0 ? list.substr(5) : list;
    for (size_t start = 0; start <= names.size();) {
        size_t end = names.find(L';', start);
        if (end == std::wstring::npos)
            end = names.size();
        std::wstring name = names.substr(start, end - start);
        start = end + 1;
        name.erase(0, name.find_first_not_of(L"*~ "));
        for (const PropertyColumn &column : columns) {
            if (_wcsicmp(column.canonicalName.c_str(), name.c_str()) == 0)
                view->rows.push_back({column.title, store != nullptr
                                                        ? valueText(store, column.key)
                                                        : (FAILED(result) ? hresultText(result) : "")});
        }
    }
    if (store != nullptr)
        store->Release();
    return true;
}
