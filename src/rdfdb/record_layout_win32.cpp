// record_layout_win32.cpp - pins the layout of the records that cross the
// library's interface on 32-bit x86 Windows, where callers built by other
// compilers read them field by field. Compiled in the 32-bit Windows build
// only (record_layout_win64.cpp pins the x64 layouts); no code.
#if !defined(_WIN64)

#include "vesmerlib.h"

#include "rdfdb/connection.h"

#include <stddef.h>

static_assert(sizeof(void *) == 4, "VesmerLib is a 32-bit x86 library");

static_assert(sizeof(Data) == 8, "Data: two 32-bit fields");
static_assert(offsetof(Data, type) == 0 && offsetof(Data, value) == 4, "Data: type, then value");
static_assert(sizeof(ResultCode) == 4 && sizeof(DataType) == 4, "32-bit codes");

static_assert(sizeof(RdfdbCredentials) == 8, "RdfdbCredentials");
static_assert(offsetof(RdfdbCredentials, user) == 0 && offsetof(RdfdbCredentials, password) == 4,
              "RdfdbCredentials: user, then password");

static_assert(sizeof(RdfdbResultRow) == 12, "RdfdbResultRow");
static_assert(offsetof(RdfdbResultRow, next) == 0 && offsetof(RdfdbResultRow, columnCount) == 4 &&
                  offsetof(RdfdbResultRow, columns) == 8,
              "RdfdbResultRow: next, columnCount, columns");

static_assert(sizeof(FSData) == 20, "FSData");
static_assert(offsetof(FSData, flags) == 0 && offsetof(FSData, property) == 4 &&
                  offsetof(FSData, value) == 8 && offsetof(FSData, valueType) == 16,
              "FSData: flags, property, value, valueType");

static_assert(sizeof(KeyValuePair) == 12, "KeyValuePair");
static_assert(offsetof(KeyValuePair, key) == 0 && offsetof(KeyValuePair, value) == 4,
              "KeyValuePair: key, then value");

static_assert(sizeof(IDHit) == 12, "IDHit");
static_assert(offsetof(IDHit, identifier) == 0 && offsetof(IDHit, secondIdentifier) == 4 &&
                  offsetof(IDHit, hits) == 8,
              "IDHit: identifier, secondIdentifier, hits");

// The connection record keeps its fields in this order; the metadata layer
// reads `busy`, and the credentials pointer has RdfdbCredentials' layout.
// The reply reader works on the last fields in place, through pointers.
static_assert(sizeof(SocketHandle) == 4 && sizeof(CredentialsCopy) == sizeof(RdfdbCredentials),
              "connection field widths");
static_assert(offsetof(RdfdbConnection, socketHandle) == 0 && offsetof(RdfdbConnection, serverType) == 4 &&
                  offsetof(RdfdbConnection, credentials) == 8 && offsetof(RdfdbConnection, busy) == 12 &&
                  offsetof(RdfdbConnection, receiveBuffer) == 16 &&
                  offsetof(RdfdbConnection, pendingLength) == 16 + RECEIVE_BUFFER_SIZE &&
                  offsetof(RdfdbConnection, readPosition) == 20 + RECEIVE_BUFFER_SIZE &&
                  offsetof(RdfdbConnection, replyUnfinished) == 24 + RECEIVE_BUFFER_SIZE &&
                  sizeof(RdfdbConnection) == 28 + RECEIVE_BUFFER_SIZE,
              "RdfdbConnection: socketHandle, serverType, credentials, busy, receiveBuffer, "
              "pendingLength, readPosition, then the unfinished-reply flag");

#endif
