// column_provider.h - the COM object through which Explorer asks for column text.
#ifndef COLVANE_COLUMN_PROVIDER_H
#define COLVANE_COLUMN_PROVIDER_H

#include "com_object.h"
#include "connection_slot.h"

#include <windows.h>
#include <shlobj.h>
#include <shlguid.h>

// Made with one reference, which belongs to the caller; dies at the Release
// that brings its count to zero, handing its connection to the pool. Called
// only on the apartment thread that made it. Each GetItemData waits on the
// network at most TimeoutMilliseconds in all (the property handler's
// setting), reconnect included; a server that does not answer is then left
// alone for RetryMilliseconds, as the property handler leaves it.
class ColumnProvider final : public ComObject<IColumnProvider, IID_IColumnProvider> {
public:
    // A new object with its count at 1 and an empty slot; null without memory.
    static ColumnProvider *create();

    STDMETHODIMP Initialize(LPCSHCOLUMNINIT init) override;
    STDMETHODIMP GetColumnInfo(DWORD index, SHCOLUMNINFO *info) override;
    STDMETHODIMP GetItemData(LPCSHCOLUMNID column, LPCSHCOLUMNDATA file, VARIANT *result) override;

private:
    ColumnProvider();
    ~ColumnProvider() override;

    MetadataConnection *ensureConnection(ULONGLONG started, DWORD limit, HRESULT *failure);
    HRESULT openValues(const char *identifier, const char *pathExpression, MetadataCursor *cursor,
                       ULONGLONG started, DWORD limit);

    ConnectionSlot slot_;
};

#endif
