// Dump, restore and backup over the store's own tables.
#include "store_transfer.h"

#include "command_parser.h"
#include "rdf/ntriples_writer.h"
#include "rdf_loader.h"
#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {

const char *const GRAPH_PREFIX = "urn:rdfdbd:database:";

namespace {

const char *const DUMP_SQL = "SELECT d.name, s.kind, s.value, p.kind, p.value, o.kind, o.value, o.datatype"
                             " FROM triples t JOIN databases d ON d.id = t.db JOIN terms s ON s.id = t.s"
                             " JOIN terms p ON p.id = t.p JOIN terms o ON o.id = t.o";

std::string placeholder(const TripleStore &store)
{
    return store.dialect() == SqlDialect::SQLITE ? "?" : "$1";
}

// A stored term as the reader would have read it.
rdf::Node nodeOfTerm(TermKind kind, std::string_view text, std::string_view datatype)
{
    rdf::Node node;
    switch (kind) {
    case TermKind::Resource:
    case TermKind::Variable:
        if (text.size() > 2 && text.substr(0, 2) == "_:") {
            node.kind = rdf::NodeKind::Blank;
            node.text = text.substr(2);
        } else {
            node.text = text;
        }
        break;
    case TermKind::Literal:
        node.kind = rdf::NodeKind::Literal;
        node.text = text;
        if (!datatype.empty() && datatype[0] == '@')
            node.language = datatype.substr(1);
        else
            node.datatype = datatype;
        break;
    case TermKind::Integer:
        node.kind = rdf::NodeKind::Literal;
        node.text = text;
        node.datatype = vocabulary::XSD_INTEGER;
        break;
    }
    return node;
}

bool hasStatements(TripleStore &store, int64_t database)
{
    bool any = false;
    store.query("SELECT 1 FROM triples WHERE db = " + placeholder(store) + " LIMIT 1", {database},
                [&](const ResultRow &) { any = true; });
    return any;
}

} // namespace

void dumpStore(TripleStore &store, const std::optional<std::string> &database,
               const std::function<void(std::string_view line)> &write)
{
    std::string sql = DUMP_SQL;
    std::vector<SqlValue> params;
    if (database) {
        const std::optional<int64_t> id = store.databaseId(*database);
        if (!id)
            throw ProtocolError(STATUS_NO_DATABASE, "no such database", *database);
        sql += " WHERE t.db = " + placeholder(store);
        params.emplace_back(*id);
    }
    sql += " ORDER BY t.db, t.s, t.p";
    store.query(sql, params, [&](const ResultRow &row) {
        rdf::Statement statement;
        statement.subject = nodeOfTerm(static_cast<TermKind>(row.columnInt(1)), row.columnView(2), {});
        statement.predicate = nodeOfTerm(static_cast<TermKind>(row.columnInt(3)), row.columnView(4), {});
        statement.object =
            nodeOfTerm(static_cast<TermKind>(row.columnInt(5)), row.columnView(6), row.columnView(7));
        if (!database) {
            statement.hasGraph = true;
            statement.graph.text = GRAPH_PREFIX + std::string(row.columnView(0));
        }
        write(rdf::writeStatement(statement));
    });
}

void prepareRestore(TripleStore &store, const std::vector<std::string> &databases, bool replace)
{
    for (const std::string &name : databases) {
        if (!validDatabaseName(name))
            throw ProtocolError(STATUS_SYNTAX, "not a database name", name.substr(0, 64));
        const std::optional<int64_t> id = store.databaseId(name);
        if (!replace && id && hasStatements(store, *id))
            throw ProtocolError(STATUS_SERVER, "database not empty",
                                name + " holds statements; restore --replace replaces them");
    }
    for (const std::string &name : databases) {
        if (replace)
            store.dropDatabase(name);
        store.createDatabase(name);
    }
}

void restoreStatements(TripleStore &store, const std::string &database,
                       const std::vector<rdf::Statement> &statements)
{
    const std::optional<int64_t> id = store.databaseId(database);
    if (!id)
        throw ProtocolError(STATUS_NO_DATABASE, "no such database", database);
    std::vector<Statement> terms;
    terms.reserve(statements.size());
    for (const rdf::Statement &statement : statements) {
        const std::string line = "line " + std::to_string(statement.line) + ": ";
        try {
            Statement term{termOfNode(statement.subject), termOfNode(statement.predicate),
                           termOfNode(statement.object)};
            const std::string refusal = storageRefusal(term.subject, term.predicate, term.object);
            if (!refusal.empty())
                throw ProtocolError(STATUS_MALFORMED_LITERAL, "statement cannot be read back", refusal);
            terms.push_back(std::move(term));
        } catch (const ProtocolError &error) {
            throw ProtocolError(error.code(), error.text1(), line + error.text2());
        }
    }
    store.applyChange(*id, ChangeCommand::Insert, terms);
}

std::string databaseOfStatement(const rdf::Statement &statement, const std::string &database)
{
    if (!statement.hasGraph)
        return database;
    const std::string prefix = GRAPH_PREFIX;
    if (statement.graph.kind != rdf::NodeKind::Iri ||
        statement.graph.text.compare(0, prefix.size(), prefix) != 0)
        return {};
    return statement.graph.text.substr(prefix.size());
}

void backupStore(TripleStore &store, const std::string &path)
{
    if (store.dialect() != SqlDialect::SQLITE)
        throw ProtocolError(STATUS_UNSUPPORTED, "backup copies SQLite stores",
                            "for PostgreSQL use pg_dump or a base backup, or rdfdbd dump");
    store.query("VACUUM INTO ?", {path}, [](const ResultRow &) {});
}

} // namespace rdfdbd
