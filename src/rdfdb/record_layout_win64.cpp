// record_layout_win64.cpp - pins the layout of the records that cross the
// library's interface on 64-bit x64 Windows, where callers built by other
// compilers read them field by field. The layout is the platform's natural
// alignment (LLP64: int and long 4 bytes, pointers 8, each field on a
// multiple of its size), so a pointer after an int starts 4 bytes later.
// Compiled in the x64 Windows build only; no code.
#if defined(_WIN64)

#include "vesmerlib.h"

#include "rdfdb/connection.h"

#include <stddef.h>

static_assert(sizeof(void *) == 8, "the 64-bit library");
static_assert(sizeof(int) == 4 && sizeof(long) == 4, "LLP64");

static_assert(sizeof(Data) == 16, "Data: a 32-bit type, 4 bytes of padding, a 64-bit value");
static_assert(offsetof(Data, type) == 0 && offsetof(Data, value) == 8, "Data: type, then value");
static_assert(sizeof(ResultCode) == 4 && sizeof(DataType) == 4, "32-bit codes");

static_assert(sizeof(RdfdbCredentials) == 16, "RdfdbCredentials");
static_assert(offsetof(RdfdbCredentials, user) == 0 && offsetof(RdfdbCredentials, password) == 8,
              "RdfdbCredentials: user, then password");

static_assert(sizeof(RdfdbResultRow) == 24, "RdfdbResultRow");
static_assert(offsetof(RdfdbResultRow, next) == 0 && offsetof(RdfdbResultRow, columnCount) == 8 &&
                  offsetof(RdfdbResultRow, columns) == 16,
              "RdfdbResultRow: next, columnCount, columns");

static_assert(sizeof(FSData) == 40, "FSData");
static_assert(offsetof(FSData, flags) == 0 && offsetof(FSData, property) == 8 &&
                  offsetof(FSData, value) == 16 && offsetof(FSData, valueType) == 32,
              "FSData: flags, property, value, valueType");

static_assert(sizeof(KeyValuePair) == 24, "KeyValuePair");
static_assert(offsetof(KeyValuePair, key) == 0 && offsetof(KeyValuePair, value) == 8,
              "KeyValuePair: key, then value");

static_assert(sizeof(IDHit) == 24, "IDHit");
static_assert(offsetof(IDHit, identifier) == 0 && offsetof(IDHit, secondIdentifier) == 8 &&
                  offsetof(IDHit, hits) == 16,
              "IDHit: identifier, secondIdentifier, hits");

// The connection record keeps the field order of the 32-bit build; the
// socket handle is 64 bits wide (a SOCKET is a UINT_PTR), and the
// credentials pointer has RdfdbCredentials' layout.
static_assert(sizeof(SocketHandle) == 8 && sizeof(CredentialsCopy) == sizeof(RdfdbCredentials),
              "connection field widths");
static_assert(offsetof(RdfdbConnection, socketHandle) == 0 && offsetof(RdfdbConnection, serverType) == 8 &&
                  offsetof(RdfdbConnection, credentials) == 16 && offsetof(RdfdbConnection, busy) == 24 &&
                  offsetof(RdfdbConnection, receiveBuffer) == 28 &&
                  offsetof(RdfdbConnection, pendingLength) == 28 + RECEIVE_BUFFER_SIZE &&
                  offsetof(RdfdbConnection, readPosition) == 32 + RECEIVE_BUFFER_SIZE &&
                  offsetof(RdfdbConnection, replyUnfinished) == 40 + RECEIVE_BUFFER_SIZE &&
                  sizeof(RdfdbConnection) == 48 + RECEIVE_BUFFER_SIZE,
              "RdfdbConnection: socketHandle, serverType, credentials, busy, receiveBuffer, "
              "pendingLength, readPosition, then the unfinished-reply flag");

#endif
