// details_view.cpp - an Explorer-like client of IColumnProvider.
#include "details_view.h"

#include "table_format.h"

#include <windows.h>
#include <shlobj.h>
#include <shlguid.h>

#include <algorithm>
#include <stdio.h>

namespace {

const wchar_t COLUMN_HANDLERS_KEY[] = L"Folder\\shellex\\ColumnHandlers";

struct ProviderColumn {
    IColumnProvider *provider;
    SHCOLUMNID id;
};

std::vector<CLSID> listColumnHandlers(std::string *error)
{
    std::vector<CLSID> handlers;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, COLUMN_HANDLERS_KEY, 0, KEY_ENUMERATE_SUB_KEYS, &key) !=
        ERROR_SUCCESS) {
        *error = "no column handlers are registered";
        return handlers;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        DWORD length = 64;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CLSID clsid;
        if (CLSIDFromString(name, &clsid) == S_OK)
            handlers.push_back(clsid);
    }
    RegCloseKey(key);
    return handlers;
}

// The provider's columns, asked for from index 0 until it answers S_FALSE.
void addColumns(IColumnProvider *provider, std::vector<ProviderColumn> *columns,
                std::vector<std::string> *titles)
{
    for (DWORD index = 0;; ++index) {
        SHCOLUMNINFO info = {};
        if (provider->GetColumnInfo(index, &info) != S_OK)
            break;
        columns->push_back(ProviderColumn{provider, info.scid});
        titles->push_back(toUtf8(info.wszTitle));
    }
}

std::string cellText(const ProviderColumn &column, const std::wstring &folder, const std::wstring &file)
{
    SHCOLUMNDATA data = {};
    data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    std::wstring path = folder + L"\\" + file;
    lstrcpynW(data.wszFile, path.c_str(), MAX_PATH);
    data.pwszExt = wcsrchr(data.wszFile, L'.');
    VARIANT value;
    VariantInit(&value);
    HRESULT result = column.provider->GetItemData(&column.id, &data, &value);
    std::string text;
    if (result == S_OK && value.vt == VT_BSTR)
        text = toUtf8(value.bstrVal);
    else if (FAILED(result))
        text = hresultText(result);
    VariantClear(&value);
    return text;
}

} // namespace

std::vector<std::wstring> listFiles(const std::wstring &folder)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(files.begin(), files.end());
    return files;
}

std::string hresultText(long result)
{
    char text[16];
    snprintf(text, sizeof text, "!%08lx", static_cast<unsigned long>(result));
    return text;
}

std::string toUtf8(const std::wstring &text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

std::wstring fromUtf8(const std::string &text)
{
    int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], count);
    return result;
}

bool buildDetailsView(const std::wstring &folder, DetailsView *view, std::string *error)
{
    std::vector<CLSID> handlers = listColumnHandlers(error);
    if (handlers.empty()) {
        if (error->empty())
            *error = "the column handler list is empty";
        return false;
    }
    SHCOLUMNINIT init = {};
    lstrcpynW(init.wszFolder, folder.c_str(), MAX_PATH);

    std::vector<IColumnProvider *> providers;
    std::vector<ProviderColumn> columns;
    view->columnTitles = {"Name"};
    for (const CLSID &clsid : handlers) {
        IColumnProvider *provider = nullptr;
        if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IColumnProvider,
                             reinterpret_cast<void **>(&provider)) != S_OK)
            continue;
        providers.push_back(provider);
        provider->Initialize(&init);
        addColumns(provider, &columns, &view->columnTitles);
    }
    view->handlerCount = static_cast<int>(providers.size());

    for (const std::wstring &file : listFiles(folder)) {
        std::vector<std::string> row = {toUtf8(file)};
        for (const ProviderColumn &column : columns)
            row.push_back(cellText(column, folder, file));
        view->rows.push_back(row);
    }
    for (IColumnProvider *provider : providers)
        provider->Release();
    return true;
}

std::string formatDetailsView(const DetailsView &view)
{
    std::vector<size_t> widths;
    for (const std::string &title : view.columnTitles)
        widths.push_back(cli::displayWidth(title));
    for (const auto &row : view.rows)
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], cli::displayWidth(row[i]));

    auto formatRow = [&widths](const std::vector<std::string> &cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i != 0)
                line += " | ";
            line += cells[i];
            if (i + 1 < cells.size())
                line.append(widths[i] - cli::displayWidth(cells[i]), ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        return line + "\n";
    };
    std::string text = formatRow(view.columnTitles);
    std::vector<std::string> rule;
    for (size_t width : widths)
        rule.push_back(std::string(width, '-'));
    text += formatRow(rule);
    for (const auto &row : view.rows)
        text += formatRow(row);
    return text;
}
