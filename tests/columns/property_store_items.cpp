// property_store_items.cpp - see property_store_items.h.
#include "property_store_items.h"

#include "property_handler.h"

#include <shlwapi.h>

#include <algorithm>

Values sorted(Values values)
{
    std::sort(values.begin(), values.end());
    return values;
}

SampleFile::SampleFile(const std::wstring &name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"colvane-values-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = folder_ + L"\\" + name;
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

SampleFile::~SampleFile()
{
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
}

IPropertyStore *SampleFile::openHandler(DWORD mode) const
{
    IStream *stream = nullptr;
    if (FAILED(
            SHCreateStreamOnFileEx(path_.c_str(), mode | STGM_SHARE_DENY_NONE, 0, FALSE, nullptr, &stream)))
        return nullptr;
    PropertyHandler *handler = PropertyHandler::create();
    HRESULT result = handler != nullptr ? handler->Initialize(stream, mode) : E_OUTOFMEMORY;
    stream->Release();
    if (handler != nullptr && FAILED(result)) {
        handler->Release();
        return nullptr;
    }
    return handler;
}

Answer answer(IPropertyStore *store, const PROPERTYKEY &key)
{
    PROPVARIANT value;
    Answer got{store->GetValue(key, &value), value.vt, {}};
    if (value.vt == VT_LPWSTR)
        got.texts.push_back(value.pwszVal);
    else if (value.vt == (VT_VECTOR | VT_LPWSTR))
        got.texts.assign(value.calpwstr.pElems, value.calpwstr.pElems + value.calpwstr.cElems);
    PropVariantClear(&value);
    return got;
}
