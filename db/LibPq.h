#pragma once
// The functions of libpq (the PostgreSQL client) that the program calls, loaded with the library when a server
// is first used: an office without a server never loads it, nor the Kerberos, LDAP and TLS libraries it brings.
// libpq-fe.h gives the types only; the programs are not linked with libpq.
#include "platform/SharedLibrary.h"

#include <libpq-fe.h>

// Every libpq function the program calls.
#define CORVESSA_LIBPQ_FUNCTIONS(X)                                                                               \
    X(PQclear) X(PQcmdTuples) X(PQconnectdbParams) X(PQconnectionNeedsPassword) X(PQconninfoFree)                 \
    X(PQconninfoParse) X(PQerrorMessage) X(PQexec) X(PQexecParams) X(PQfinish) X(PQfname) X(PQfreemem) X(PQftype) \
    X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQnfields) X(PQntuples) X(PQputCopyData)         \
    X(PQputCopyEnd) X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) X(PQsetNoticeProcessor)       \
    X(PQstatus) X(PQtransactionStatus)

namespace pg {

struct LibPq
{
    CORVESSA_LIBPQ_FUNCTIONS(CORVESSA_FUNCTION_SLOT)
    void resolveAll(SharedLibrary &library) { CORVESSA_LIBPQ_FUNCTIONS(CORVESSA_FUNCTION_RESOLVE) }
};

// The table, libpq.so.5 loaded on the first call. Throws pg::Error ("无法载入 PostgreSQL 客户端库 libpq.so.5：" and
// the loader's reason) when the library or one of its functions is missing.
const LibPq &libpq();

} // namespace pg
