// bench_lookups.h - the two lookups the server benchmarks measure: as RDFDB
// commands, and as the SQL one would write by hand against the store's
// tables, with SQLite's (?N) or PostgreSQL's ($N) parameters.
#ifndef RDFDBD_BENCH_LOOKUPS_H
#define RDFDBD_BENCH_LOOKUPS_H

#include "vocabulary.h"

#include <string>

inline std::string titleCommand(const std::string &track)
{
    return "select ?a from bench where (<" + track + "> <dc:title> ?a) </>\n";
}

inline std::string creatorTitleCommand(const std::string &track)
{
    return "select ?b from bench where (<" + track + "> <dc:creator> ?a) (?a <dc:title> ?b) </>\n";
}

// `parameter` is '?' for SQLite and '$' for PostgreSQL; parameter 1 is the
// database id, 2 the track's URI.
inline std::string directTitleSql(char parameter)
{
    using rdfdbd::vocabulary::DC;
    const std::string termId = "(SELECT id FROM terms WHERE kind = 1 AND value = ";
    return std::string("SELECT o.kind, o.value FROM triples t JOIN terms o ON o.id = t.o "
                       "WHERE t.db = ") +
           parameter + "1 AND t.s = " + termId + parameter + "2 AND datatype = '') AND t.p = " + termId +
           "'" + DC + "title' AND datatype = '')";
}

inline std::string directCreatorTitleSql(char parameter)
{
    using rdfdbd::vocabulary::DC;
    const std::string termId = "(SELECT id FROM terms WHERE kind = 1 AND value = ";
    return std::string("SELECT o.kind, o.value FROM triples c JOIN triples t ON t.db = c.db AND t.s = c.o "
                       "JOIN terms o ON o.id = t.o WHERE c.db = ") +
           parameter + "1 AND c.s = " + termId + parameter + "2 AND datatype = '') AND c.p = " + termId +
           "'" + DC + "creator' AND datatype = '') AND t.p = " + termId + "'" + DC +
           "title' AND datatype = '')";
}

#endif
