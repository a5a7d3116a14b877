/*
 * vesmerlib.h - the public interface of VesmerLib.
 *
 * Two layers of plain C functions:
 *   RDFDB_  a client of an RDFDB server's text protocol over TCP: connect and
 *           log in, send one command at a time, read reply rows as Data arrays;
 *   VL_     the metadata API: metadata connections, statements of a resource,
 *           schema queries, identification of files by their names, and path
 *           expressions such as "dc:creator/dc:title".
 *
 * Conventions that hold for every function below:
 *   - Functions that can fail return a ResultCode: 0 (VL_OK) is success,
 *     positive codes are the library's own, negative codes are the server's
 *     status codes passed through unchanged.
 *   - Out-parameters (named out...) are written only on success.
 *   - A missing required pointer argument gives VL_E_INVALID_PARAMETER (2).
 *   - Release functions return nothing and accept null.
 *   - Every block the library hands out comes from the library's own heap and
 *     is released only through the library (VL_Free, the VL_Destroy...
 *     functions, RDFDB_DestroyQueryResult), never with the caller's allocator.
 *   - Cursor families (Open/Next/Close): Open stores a cursor only on success;
 *     Next returns 0 per row; any other result of Next except 2 means Next has
 *     already closed and released the cursor, RDFDB_E_NO_MORE_RESULTS (503)
 *     being the ordinary end of the rows. Close is only for stopping early.
 *     A cursor goes only to the Next and Close of the family that opened it;
 *     a cursor of another family gives 2 and stays open. While a cursor is
 *     open its RDFDB connection is busy: one cursor (or query) per RDFDB
 *     connection at a time.
 *   - A cursor never outlives its connections: end it (Next returned
 *     non-zero, or Close) before VL_Disconnect of its metadata connection and
 *     before RDFDB_Disconnect of the RDFDB connection below. Neither function
 *     looks for open cursors: VL_Disconnect leaves the RDFDB connection busy
 *     with the cursor's query (the next query there gives 500 until
 *     RDFDB_QueryClose), and RDFDB_Disconnect ends the query with the
 *     connection. Either way the cursor's record is never released and the
 *     cursor must not be passed to any function again, Close included.
 *   - Nothing takes a lock: a connection and everything built on it serve one
 *     thread at a time; the two last-error texts are one process-wide pair.
 *   - Texts are NUL-terminated byte strings; the library does not interpret
 *     their encoding.
 */
#ifndef VESMERLIB_H
#define VESMERLIB_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VL_CALL __cdecl
#else
#define VL_CALL
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */

/* Numbers and meanings never change; new codes get new numbers. */
typedef int ResultCode;

#define VL_OK 0 /* success */
/* No socket could be made (or given its time limit), the server closed the
   connection, the peer address of a connection to clone is unreadable, the
   socket layer would not start, or a restriction array could not be made. */
#define VL_E_ERROR 1
/* A required argument missing or unusable, or a cursor of another family;
   nothing was done. */
#define VL_E_INVALID_PARAMETER 2
#define VL_E_OUT_OF_MEMORY 3         /* an allocation failed; nothing is left half-made */
#define VL_E_BAD_REPLY 4             /* a reply row that does not parse, or of a kind the call cannot use */
#define VL_E_INVALID_DATA_TYPE 5     /* a statement value of a type that cannot be stored */
#define VL_E_NETWORK 6               /* connect, send or receive failed, or waited past the time limit */
#define VL_E_FILE_NOT_FOUND 100      /* has a message only: the library never returns it */
#define VL_E_FILE_OPEN 101           /* has a message only: the library never returns it */
#define VL_E_FILE_PRESENT 102        /* has a message only: the library never returns it */
#define RDFDB_E_HOST_NOT_FOUND 103   /* the host name cannot be resolved */
#define RDFDB_E_SERVER_TYPE 104      /* a server type other than 0 */
#define RDFDB_E_QUERY_TYPE 105       /* a query type other than the three RDFDB_QUERY_ values */
#define VL_E_UNTRANSLATABLE 106      /* a path that parses but cannot become a query (VL_GetMetadataOpen) */
#define VL_E_CHANGED 107             /* the values are not those expected: nothing was written */
#define VL_E_INVALID_FLAG 300        /* a VL_GetLastError selector other than the three VL_ERRTEXT_ values */
#define VL_E_SYNTAX 400              /* a path expression that does not parse */
#define RDFDB_E_BUSY 500             /* a query (or a cursor) is already open on the RDFDB connection */
#define RDFDB_E_NO_QUERY 501         /* RDFDB_QueryNext with no query open */
#define RDFDB_E_LINE_TOO_LONG 502    /* a reply line longer than 2047 bytes */
#define RDFDB_E_NO_MORE_RESULTS 503  /* the reply is complete (status 0): the ordinary end, not a failure */
#define VL_E_CONNECTION_QUERYING 504 /* VL_SetRDFDBConnection while a query is open */
#define VL_E_GLUE 700                /* has a message only: the library never returns it */

/*
 * Status codes of the RDFDB server, passed through with the texts of its
 * status line; the library never makes them itself. A server may send other
 * codes too, and they reach the caller as well.
 */
#define RDFDB_E_QUERY_UNSUPPORTED (-1)      /* the server cannot handle this kind of query */
#define RDFDB_E_QUERY_SYNTAX (-2)           /* the query has a syntax error */
#define RDFDB_E_MALFORMED_LITERAL (-3)      /* the query holds a malformed literal */
#define RDFDB_E_SERVER (-4)                 /* the server failed */
#define RDFDB_E_NO_DATABASE (-5)            /* the database does not exist */
#define RDFDB_E_DATA_ACCESS (-6)            /* the server could not reach the data */
#define RDFDB_E_UNAUTHORIZED (-7)           /* the login or the access was refused */
#define RDFDB_E_UNCONSTRAINED_VARIABLE (-8) /* a selected variable is not bound by the query */
#define RDFDB_E_UNKNOWN_FORMAT (-9)         /* a file format the server does not know */
#define RDFDB_E_FILE_PERMISSIONS (-10)      /* the server lacks file permissions */

/* Selectors of VL_GetLastError. */
#define VL_ERRTEXT_MESSAGE 0 /* the fixed message of a code */
#define VL_ERRTEXT_SECOND 1  /* second text of the last status line, or the last path syntax error */
#define VL_ERRTEXT_FIRST 2   /* first text of the last status line */

/*
 * Hands out a constant text in *text: for VL_ERRTEXT_MESSAGE the message of
 * `code` ("Unkown error" for an unknown code), for the other two selectors
 * the process-wide last-error text (code ignored). The text belongs to the
 * library; the last-error texts change with the next failing call.
 * Returns 0; 300 for another selector (nothing changed); 2 for a null
 * `text` (both last-error texts emptied).
 */
ResultCode VL_CALL VL_GetLastError(int code, int selector, const char **text);

/* ------------------------------------------------------------------------ */
/* Data values                                                              */
/* ------------------------------------------------------------------------ */

typedef int DataType;

#define VL_DATA_NONE 0       /* no value, or its text was taken over */
#define VL_DATA_LITERAL 1    /* value.text: the literal, escapes undone */
#define VL_DATA_INTEGER 2    /* value.integer */
#define VL_DATA_RESOURCE 3   /* value.text: the URI without < > */
#define VL_DATA_VARIABLE 100 /* value.text: the name without ? */
#define VL_DATA_NULL 1000    /* an empty (unbound) field */

/*
 * One typed value. Types 1, 3 and 100 own their text (which may be null).
 * To take a text over without copying, keep the pointer and set `type` to
 * VL_DATA_NONE; the destroy functions then leave it alone.
 */
typedef struct Data {
    DataType type;
    union {
        char *text;
        int integer;
    } value;
} Data;

/* Frees the texts of `count` elements (types 1, 3, 100); leaves the elements as they are. */
void VL_CALL VL_DestroyDataArrayMembers(Data *array, int count);
/* VL_DestroyDataArrayMembers, then frees the array block itself. */
void VL_CALL VL_DestroyDataArray(Data *array, int count);
/* Frees one block that the library handed out. */
void VL_CALL VL_Free(void *block);
/* The library keeps no account of its allocations: always -1. */
int VL_CALL VL_GetTotalAllocSize(void);

/* ------------------------------------------------------------------------ */
/* RDFDB connections and queries                                            */
/* ------------------------------------------------------------------------ */

/*
 * Query types of RDFDB_QueryOpen, RDFDB_Query and RDFDB_QueryCallback. The
 * type is only checked (another value gives 105) and changes nothing else:
 * nothing of it is sent. The library itself sends its selects of a single
 * variable as RDFDB_QUERY_SINGLE_VARIABLE and everything else (selects of
 * several variables, insert into, delete from, the login) as
 * RDFDB_QUERY_GENERAL; RDFDB_QUERY_UNSPECIFIED names no kind at all.
 */
#define RDFDB_QUERY_UNSPECIFIED 0
#define RDFDB_QUERY_SINGLE_VARIABLE 1
#define RDFDB_QUERY_GENERAL 2

/* One TCP connection to an RDFDB server; opaque. */
typedef struct RdfdbConnection RdfdbConnection;

/* Login credentials; only read by RDFDB_Connect, which keeps its own copy. */
typedef struct RdfdbCredentials {
    const char *user;
    const char *password;
} RdfdbCredentials;

/*
 * Resolves `host` (dotted quad or host name), connects to `port` (low 16
 * bits) and logs in. `serverType` must be 0 (else 104). Host not found: 103;
 * socket cannot be made: 1; connect fails: 6; login refused: the server's
 * status code with its texts. The connection belongs to the caller until
 * RDFDB_Disconnect.
 */
ResultCode VL_CALL RDFDB_Connect(const char *host, int port, int serverType,
                                 const RdfdbCredentials *credentials, RdfdbConnection **outConnection);

/*
 * RDFDB_Connect with a time limit: `timeoutMilliseconds` (> 0, else 2) bounds
 * the connect and the login together and, afterwards, every send and
 * receive on the connection. After the login it bounds each wait on its
 * own, not a call: a server that sends a little within every limit keeps a
 * call going (RDFDB_Disconnect's drain included); RDFDB_SetTimeLimit bounds
 * several waits together. When a wait passes it, the call fails with 6 and
 * the first last-error text is "Time limit passed". After a receive, the stream is
 * whole and the rest of the reply may still come: the next RDFDB_QueryOpen
 * drops it first. After a send, part of the command may have left and
 * anything sent later would be read as its rest: the connection sends
 * nothing more (every later RDFDB_QueryOpen gives 6 with the first text
 * "Connection unusable"); disconnect it and connect again. Name lookup is
 * not bounded. Clones of the connection keep its time limit as given.
 */
ResultCode VL_CALL RDFDB_ConnectWithTimeout(const char *host, int port, int serverType,
                                            const RdfdbCredentials *credentials, int timeoutMilliseconds,
                                            RdfdbConnection **outConnection);

/*
 * A new connection to the same server address and port, logged in anew with
 * the same credentials (and the same time limit, if any), stored in
 * *outConnection for the caller to RDFDB_Disconnect. The source connection
 * is neither read from nor changed, whatever its state. Its peer address
 * unreadable: 1, the last-error texts left as they were; otherwise the
 * failures of RDFDB_Connect.
 */
ResultCode VL_CALL RDFDB_CloneConnection(RdfdbConnection *connection, RdfdbConnection **outConnection);

/*
 * Gives the connection a time limit of `timeoutMilliseconds` counted from
 * this call, for all of its later waits together: each send and receive
 * (RDFDB_Disconnect's drain included) waits at most for what is left of it,
 * and never longer than the connection's own limit of
 * RDFDB_ConnectWithTimeout, if it has one. Once the limit has passed, a call
 * that has to wait fails as a wait past a time limit does (6, first text
 * "Time limit passed", the second naming this limit), with the same
 * consequences for the reply and the connection; bytes already received are
 * still read. The limit stays until the next call; 0 removes it, and the
 * waits are bounded as before. So one limit can bound several calls (a
 * query, its rows, a second query). Allowed with a query open. A null
 * connection or a negative limit: 2. Clones do not take it over.
 */
ResultCode VL_CALL RDFDB_SetTimeLimit(RdfdbConnection *connection, int timeoutMilliseconds);

/*
 * Shuts down the sending direction, reads and drops whatever the server still
 * sends until it closes, closes the socket and frees the connection. Blocks
 * until the server closes its side; on a connection with a time limit, until
 * one wait passes that limit, so a server that keeps sending a little
 * within every limit keeps it waiting. Always 0 for a connection. An open query ends
 * with the connection; a cursor still open on it is dead and must not be
 * used again (its record is not released: end cursors first). Metadata
 * connections on it are not freed either and may only be VL_Disconnect-ed or
 * given another RDFDB connection with VL_SetRDFDBConnection.
 */
ResultCode VL_CALL RDFDB_Disconnect(RdfdbConnection *connection);

/*
 * Sends `command` followed by the terminator " </>\n". `queryType` is one
 * of the RDFDB_QUERY_ values (else 105). A query already open gives 500 (it
 * continues). Send failed: 6; a send that waited past the time limit leaves
 * the connection unusable (see RDFDB_ConnectWithTimeout), so that no
 * command is ever read as the rest of one cut short. When both `columnCount` and `columns` are
 * given, the first row is read into them as by RDFDB_QueryNext; a failure
 * there closes the query and is returned (503 when the reply has no row).
 * If the previous reply on this connection was left unfinished (a query
 * closed early, a malformed or over-long row, a failed allocation, a wait
 * past the time limit), its remaining lines are read and dropped first, so
 * the rows read after this call are always this command's own; should that
 * wait pass the time limit again, the result is 6 and nothing is sent.
 * After the server closed the connection or a receive failed there is
 * nothing left to drop: the command is sent as usual.
 */
ResultCode VL_CALL RDFDB_QueryOpen(RdfdbConnection *connection, const char *command, int queryType,
                                   int *columnCount, Data **columns);

/*
 * Reads the next row. On input *columnCount 0 means "as many fields as the
 * row has", another value the number of fields to read (further fields are
 * ignored, fewer is a malformed row, 4); *columns null asks the library to
 * allocate the array (free it with VL_DestroyDataArray), otherwise it is the
 * caller's array with room for the count. Either pointer null: the row is
 * skipped. Returns 0 per row; at the closing status line the query is closed
 * and the result is 503 for status 0, else the status code (texts set from
 * the line). No query open: 501. A line over 2047 bytes: 502. Server closed
 * the connection: 1. Receive failed: 6. Failed allocation: 3. Every failure
 * closes the query, except 2 (no connection, or a negative *columnCount),
 * which reads nothing. The caller releases the texts of each row read into
 * its array before the next call; after a failure (1, 3, 4, 6, 502) every
 * element of a caller's array of a given count is VL_DATA_NONE, so those
 * texts are never found in it again. At the status line it is not written.
 */
ResultCode VL_CALL RDFDB_QueryNext(RdfdbConnection *connection, int *columnCount, Data **columns);

/*
 * Ends the open query; nothing is read or sent (the next Open drops the rest
 * of its reply). 0, also when no query is open.
 */
ResultCode VL_CALL RDFDB_QueryClose(RdfdbConnection *connection);

/* One row of a collected result; the row's Data elements follow in the same block. */
typedef struct RdfdbResultRow {
    struct RdfdbResultRow *next;
    int columnCount;
    Data *columns;
} RdfdbResultRow;

/* Called per row by RDFDB_QueryCallback; return 0 for the next row, non-zero to stop. */
typedef int(VL_CALL *RdfdbRowCallback)(int columnCount, Data *columns, void *userData);

/*
 * Runs `command` to its status line. With `outRows` null every row is
 * skipped and status 0 gives 0. With `outRows` given, all rows (for a select
 * the header row first) are collected into a list, each row with the first
 * row's column count; a reply without any row gives 503 and stores nothing.
 * Free the list with RDFDB_DestroyQueryResult.
 *
 * A first row without any field fixes the column count at 0; a later row
 * that has fields is then refused as malformed (4), so no element is ever
 * written beyond the room a row was given.
 */
ResultCode VL_CALL RDFDB_Query(RdfdbConnection *connection, const char *command, int queryType,
                               RdfdbResultRow **outRows);

/*
 * Runs `command` and hands each row to `callback` (texts valid during the
 * call only). A callback that returns non-zero stops the query: the result
 * is then 0. A reply without any row gives 503 without a call. The same
 * zero-field rule as RDFDB_Query applies.
 */
ResultCode VL_CALL RDFDB_QueryCallback(RdfdbConnection *connection, const char *command, int queryType,
                                       RdfdbRowCallback callback, void *userData);

/* Frees a result list and every text it holds; null does nothing. */
void VL_CALL RDFDB_DestroyQueryResult(RdfdbResultRow *rows);

/* ------------------------------------------------------------------------ */
/* Library start and stop, metadata connections                             */
/* ------------------------------------------------------------------------ */

/* Starts the socket layer once per process (Windows Sockets 2.2); 1 when it cannot start. */
ResultCode VL_CALL VL_Init(void);
/* Stops the socket layer if VL_Init started it; always 0. */
ResultCode VL_CALL VL_Deinit(void);

/* A database name bound to a borrowed RDFDB connection; opaque. */
typedef struct MetadataConnection MetadataConnection;

/* The handle of every Open/Next/Close family; each family has its own record behind it. */
typedef void *MetadataCursor;

/*
 * Binds `databaseName` to `rdfdbConnection` (borrowed: never closed by the
 * metadata layer). The name may hold only ASCII letters, digits, "_", "-"
 * and "." and must not be empty (else 2), since it is spliced into every
 * query text. Nothing is sent.
 */
ResultCode VL_CALL VL_Connect(RdfdbConnection *rdfdbConnection, const char *databaseName,
                              MetadataConnection **outConnection);
/*
 * Frees the metadata connection; its RDFDB connection stays open, in
 * whatever state it is. End its cursors first: a cursor still open is dead
 * afterwards (its record is not released and its query keeps the RDFDB
 * connection busy until RDFDB_QueryClose).
 */
ResultCode VL_CALL VL_Disconnect(MetadataConnection *connection);
/*
 * A new metadata connection with the same database name over
 * `rdfdbConnection`, or over the existing one's when that is null (which
 * then serves both). Nothing is sent. Release it with VL_Disconnect.
 */
ResultCode VL_CALL VL_CloneConnection(MetadataConnection *connection, RdfdbConnection *rdfdbConnection,
                                      MetadataConnection **outConnection);
/*
 * Stores the RDFDB connection the metadata connection currently uses in
 * *outRdfdbConnection. It stays the caller's (the metadata layer never
 * closes it); either argument null gives 2.
 */
ResultCode VL_CALL VL_GetRDFDBConnection(MetadataConnection *connection,
                                         RdfdbConnection **outRdfdbConnection);
/*
 * Replaces the RDFDB connection; 504 while the current one has a query open
 * (nothing changes). The replaced connection is not closed.
 */
ResultCode VL_CALL VL_SetRDFDBConnection(MetadataConnection *connection, RdfdbConnection *rdfdbConnection);

/* ------------------------------------------------------------------------ */
/* Statements of a resource                                                 */
/* ------------------------------------------------------------------------ */

/* A NUL-terminated heap text naming a resource, without angle brackets. */
typedef char *URI;

#define VL_FSDATA_REVERSE 0x1 /* the value is the subject, the given resource the object */

/* One statement seen from a given resource. */
typedef struct FSData {
    int flags; /* bit 0: VL_FSDATA_REVERSE */
    URI property;
    Data value;    /* a literal, an integer or a resource */
    URI valueType; /* filled by VL_FindPropertyNext for resource values; may be null */
} FSData;

/*
 * Lists the statements whose subject (or, with VL_FSDATA_REVERSE, object)
 * is `resource` (a URI without angle brackets; ">" or a byte below 0x20 in
 * it gives 2). On success *outCursor receives a cursor for
 * VL_FindPropertyNext and VL_FindPropertyClose.
 */
ResultCode VL_CALL VL_FindPropertyOpen(MetadataConnection *connection, const char *resource, int flags,
                                       MetadataCursor *outCursor);
/*
 * Fills *record (its old contents are overwritten, not released); release
 * with VL_DestroyFSDataMembers. A row that is not a statement gives 4. Any
 * result but 0 and 2 has released the cursor.
 */
ResultCode VL_CALL VL_FindPropertyNext(MetadataCursor cursor, FSData *record);
/* Stops a listing early: ends its query and releases the cursor. 2 for null or another family's cursor. */
ResultCode VL_CALL VL_FindPropertyClose(MetadataCursor cursor);
/*
 * Adds the statement that `record` describes, `resource` being its subject
 * (or object). A value type that cannot be stored gives 5; nothing is sent.
 */
ResultCode VL_CALL VL_PutProperty(MetadataConnection *connection, const char *resource, const FSData *record);
/* Removes the statement that `record` describes. */
ResultCode VL_CALL VL_RemoveProperty(MetadataConnection *connection, const char *resource,
                                     const FSData *record);
/* Frees the texts a record owns; the record itself is not freed. Null does nothing. */
void VL_CALL VL_DestroyFSDataMembers(FSData *record);

/* ------------------------------------------------------------------------ */
/* Editing a record's title and authors                                     */
/* ------------------------------------------------------------------------ */

/* expectedCount of the two functions below: write without comparing. */
#define VL_EXPECT_ANY (-1)

/*
 * Both functions first read the record's current values. With
 * `expectedCount` >= 0, `expected` holds the values the caller expects now
 * (the ones it showed); when the current values differ from them as sets
 * of texts (order and repetitions aside), nothing is written and the
 * result is 107 with the first last-error text "values changed" and the
 * second naming the property. With VL_EXPECT_ANY `expected` is not read.
 * The protocol has no conditional write: a change another client makes
 * between that read and the writes is not noticed.
 *
 * The writes add what is new in one insert, then remove what is old in one
 * delete (each a transaction of its own), so a failure in between leaves
 * the old values together with the new ones, never fewer than one complete
 * set; the result is then that failure's code. Nothing to change: no write.
 *
 * Failures besides 107: 2 for a null argument, a `resource` holding ">" or
 * a byte below 0x20, a negative count other than VL_EXPECT_ANY, a null
 * element; 3; 500 when a query is open on the RDFDB connection; the
 * transport failures; a server status code with its texts, for example
 * -7 for a user who may only read (nothing was written).
 */

/*
 * Replaces every dc:title value of `resource` by the one literal `title`
 * (kept whole, never split); an empty `title` removes every title and adds
 * none. Expected values compare with the current ones by their texts (an
 * integer by its decimal digits).
 */
ResultCode VL_CALL VL_ReplaceTitle(MetadataConnection *connection, const char *resource, const char *title,
                                   const char *const *expected, int expectedCount);

/*
 * Makes the dc:creator links of `resource` exactly the artists named by
 * `names` (`nameCount` >= 0; repeated names count once; an empty name
 * gives 2). An artist is a resource of type mm:Artist; for each name the
 * one whose dc:title is the name is linked: of several, one already
 * linked (the smallest URI of those), else the smallest URI of all
 * (bytewise). A name that no artist has gets a new artist "urn:uuid:" + a
 * random UUID, with its type and its dc:title, added in the same insert as
 * the link. No artist's own title is ever changed. The current values that
 * `expected` is compared with are the dc:title texts of the linked
 * resources (a link without a title adds none). A new identifier that
 * cannot be drawn gives 1 before anything is written.
 */
ResultCode VL_CALL VL_ReplaceAuthors(MetadataConnection *connection, const char *resource,
                                     const char *const *names, int nameCount, const char *const *expected,
                                     int expectedCount);

/* ------------------------------------------------------------------------ */
/* Schema queries                                                           */
/* ------------------------------------------------------------------------ */

/* Optional columns of VL_FindPropertyByClassOpen (other bits are ignored). */
#define VL_RESTRICTION_LABEL 0x1
#define VL_RESTRICTION_COMMENT 0x2
#define VL_RESTRICTION_ALL_VALUES_FROM 0x10
#define VL_RESTRICTION_MIN_CARDINALITY 0x100
#define VL_RESTRICTION_MAX_CARDINALITY 0x200

/* One column of a property-restriction row. */
typedef struct KeyValuePair {
    char *key;  /* the column's name, for example "property" or "label" */
    Data value; /* VL_DATA_NULL when an optional column is unbound */
} KeyValuePair;

/*
 * Lists the instances of `classUri`; `reserved` is not read. On success
 * *outCursor receives a cursor for VL_FindObjectByTypeNext and
 * VL_FindObjectByTypeClose.
 */
ResultCode VL_CALL VL_FindObjectByTypeOpen(MetadataConnection *connection, const char *classUri, int reserved,
                                           MetadataCursor *outCursor);
/*
 * Stores one instance, which the caller releases with VL_DestroyURI. A row
 * that is not a resource gives 4. Any result but 0 and 2 has released the
 * cursor.
 */
ResultCode VL_CALL VL_FindObjectByTypeNext(MetadataCursor cursor, URI *outInstance);
/* Stops the listing early: ends its query and releases the cursor. 2 for null or another family's cursor. */
ResultCode VL_CALL VL_FindObjectByTypeClose(MetadataCursor cursor);

/*
 * Lists the properties `classUri` restricts, with the optional columns the
 * VL_RESTRICTION_ flags ask for; *outColumnCount receives n (1 to 6), the
 * width of every array VL_FindPropertyByClassNext fills. A header row that
 * is not all variables gives 4. On success *outCursor receives a cursor for
 * VL_FindPropertyByClassNext and VL_FindPropertyByClassClose.
 */
ResultCode VL_CALL VL_FindPropertyByClassOpen(MetadataConnection *connection, const char *classUri, int flags,
                                              MetadataCursor *outCursor, int *outColumnCount);
/*
 * *pairs is null (a new array of n is made, released with
 * VL_DestroyKeyValuePairArray) or the array of an earlier call, whose keys
 * are kept and whose values are overwritten without release. The new array
 * cannot be made: 1. Any result but 0 and 2 has released the cursor.
 */
ResultCode VL_CALL VL_FindPropertyByClassNext(MetadataCursor cursor, KeyValuePair **pairs);
/* Stops the listing early: ends its query and releases the cursor. 2 for null or another family's cursor. */
ResultCode VL_CALL VL_FindPropertyByClassClose(MetadataCursor cursor);
/* releaseKeys non-zero: frees and nulls the keys; zero: frees the values' texts. */
void VL_CALL VL_DestroyKeyValuePairArrayMembers(KeyValuePair *pairs, int count, int releaseKeys);
/* VL_DestroyKeyValuePairArrayMembers, then frees the array block. */
void VL_CALL VL_DestroyKeyValuePairArray(KeyValuePair *pairs, int count, int releaseKeys);

/* ------------------------------------------------------------------------ */
/* File identification                                                      */
/* ------------------------------------------------------------------------ */

/* One candidate of loose identification. */
typedef struct IDHit {
    URI identifier;
    URI secondIdentifier;
    int hits;
} IDHit;

/*
 * Finds the rightmost "{LUID...}" marker in the last path component and
 * stores "luid:" + its text in *outIdentifier (null when there is none; the
 * result is 0 either way). *outSecondIdentifier is always set to null. Both
 * out-parameters may be null; `connection` may be null (no server is asked).
 */
ResultCode VL_CALL VL_IdentifyFile(MetadataConnection *connection, const char *fileName, int reserved,
                                   URI *outIdentifier, URI *outSecondIdentifier);
/*
 * The marker's identifier as one hit, or, without a marker, the identifiers
 * that the name's {key=value} tags select, most hits first. Nothing found:
 * a null array and a count of 0. Release with VL_DestroyIDHitArray.
 */
ResultCode VL_CALL VL_LooseIdentifyFile(MetadataConnection *connection, const char *fileName, int reserved,
                                        IDHit **outHits, int *outCount);
/* Accepts a file and does nothing: always 0. */
ResultCode VL_CALL VL_AddFileToDB(MetadataConnection *connection, const char *fileName, int reserved);
/* Frees one URI the library handed out; null does nothing. */
void VL_CALL VL_DestroyURI(URI uri);
/* Frees both identifiers of each of `count` hits, then the array block; null does nothing. */
void VL_CALL VL_DestroyIDHitArray(IDHit *hits, int count);
/* Frees both identifiers of each of `count` hits, not the array (the caller's own storage). */
void VL_CALL VL_DestroyIDHitArrayMembers(IDHit *hits, int count);

/* ------------------------------------------------------------------------ */
/* Metadata paths                                                           */
/* ------------------------------------------------------------------------ */

/*
 * Evaluates the path expression `path` (for example "dc:creator/dc:title")
 * from the resource `uri`: translates it into one select query, sends it and
 * reads the reply's header row. On success *outCursor receives a cursor that
 * the caller reads with VL_GetMetadataNext until it returns non-zero (503 at
 * the end, which has already released the cursor), or stops early with
 * VL_GetMetadataClose. While the cursor is open its RDFDB connection is busy.
 * `reserved` is not read.
 *
 * Failures, nothing left open and nothing stored:
 *   2    a null argument, or a `uri` holding ">" or a byte below 0x20 (it is
 *        spliced into the query between "<" and ">"); nothing is sent.
 *   400  the path does not parse: the parser's message in the second
 *        last-error text ("Missing end quote.", "Empty local part of a
 *        QName.", "Missing end of constraint."), both texts empty when
 *        characters are left behind a complete path. Also 400, with a
 *        message of this library, for
 *          - constraints nested more than 64 levels deep ("Constraints
 *            nested more than 64 levels deep."), and
 *          - a comparison operator with no value behind it, as in "a[b=]".
 *   106  the path parses but cannot be translated (both texts emptied):
 *          - it ends on no node the query could select: after a statement
 *            step ("stat!dc:title"), or after a value-only step that
 *            follows other steps ("a/stat!b/@'x'");
 *          - a comparison whose sub-path ends on a statement step before
 *            the path has any other node to compare ("dc:title[stat!x=1]").
 *   3    out of memory; 500 when a query is already open on the RDFDB
 *        connection (that query continues); 503 when the reply holds no
 *        header row; a server status code with its texts.
 *
 * Inside a literal of the path, "\u" or "\U" followed by fewer than four
 * hexadecimal digits stays in the value as written (backslash, letter and
 * whatever follows), like any other unknown escape.
 */
ResultCode VL_CALL VL_GetMetadataOpen(MetadataConnection *connection, const char *uri, const char *path,
                                      int reserved, MetadataCursor *outCursor);
/*
 * Fills the caller's *value with the next value (a literal, an integer, a
 * resource or VL_DATA_NULL); release its text with
 * VL_DestroyDataArrayMembers(value, 1). Returns 0 per value. Any other
 * result except 2 has closed and released the cursor: 503 after the last
 * value, else the failure's code. A null argument gives 2 and leaves the
 * cursor open.
 */
ResultCode VL_CALL VL_GetMetadataNext(MetadataCursor cursor, Data *value);
/*
 * Stops reading early: ends the query and releases the cursor, one of
 * VL_GetMetadataOpen or of VL_GetMetadataOpenPaths. 2 for null or another
 * family's cursor.
 */
ResultCode VL_CALL VL_GetMetadataClose(MetadataCursor cursor);

/*
 * VL_GetMetadataOpen for `count` (1 to 16) paths from the one resource
 * `uri`, in one round trip: translates every path into its select as
 * VL_GetMetadataOpen does, sends all of them in one write and reads the
 * first reply's header row. The caller reads every path's values with
 * VL_GetMetadataNextOfPaths and may stop early with VL_GetMetadataClose;
 * the replies it leaves unread are dropped before the RDFDB connection's
 * next query. While the cursor is open its RDFDB connection is busy.
 * `reserved` is not read.
 *
 * Failures, nothing left open and nothing stored: 2 for a null argument
 * (any of the paths included), a count out of range or a `uri` that
 * VL_GetMetadataOpen refuses; a path's failure to parse or translate (400,
 * 106, as VL_GetMetadataOpen), before anything is sent; 3, 500, 503 and a
 * server status code for the first reply as VL_GetMetadataOpen.
 */
ResultCode VL_CALL VL_GetMetadataOpenPaths(MetadataConnection *connection, const char *uri,
                                           const char *const *paths, int count, int reserved,
                                           MetadataCursor *outCursor);
/*
 * Fills the caller's *value with the next value, as VL_GetMetadataNext
 * does, and *outPathIndex with the index in `paths` of the path that
 * reached it: all values of the first path, in the order VL_GetMetadataNext
 * hands them out for that path alone, then those of the second, and so on
 * (a path without values hands out none). Returns 0 per value. Any other
 * result except 2 has closed and released the cursor: 503 after the last
 * value of the last path, else the failure of the reply being read (a
 * server status code, 4 for a reply without a header row, a transport
 * failure); the values handed out before it stay the caller's. A null
 * argument gives 2 and leaves the cursor open.
 */
ResultCode VL_CALL VL_GetMetadataNextOfPaths(MetadataCursor cursor, Data *value, int *outPathIndex);

#ifdef __cplusplus
}
#endif

#endif /* VESMERLIB_H */
