// Loading through the shared RDF reader.
#include "rdf_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "status.h"

namespace rdfdbd {
namespace {

struct FileCloser {
    void operator()(FILE *file) const
    {
        fclose(file);
    }
};

} // namespace

Term termOfNode(const rdf::Node &node)
{
    switch (node.kind) {
    case rdf::NodeKind::Iri:
        return Term::resource(node.text);
    case rdf::NodeKind::Blank:
        return Term::resource("_:" + node.text);
    case rdf::NodeKind::Literal:
        break;
    }
    return normaliseTypedInteger(
        Term::literal(node.text, node.language.empty() ? node.datatype : "@" + node.language));
}

size_t loadRdfFile(TripleStore &store, const std::string &database, const std::string &path)
{
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    const int64_t databaseId = store.ensureDatabase(database);
    rdf::ReadSettings settings;
    settings.syntax = rdf::syntaxOfName(path);
    settings.baseUri = rdf::fileBaseUri(path);
    settings.blankPrefix = rdf::freshBlankPrefix();

    size_t count = 0;
    std::string failure;
    store.beginBulk();
    std::string error;
    const bool read = rdf::readRdf(
        settings, [&](char *buffer, size_t size) { return fread(buffer, 1, size, file.get()); },
        [&](const rdf::Statement &statement) {
            try {
                const Term subject = termOfNode(statement.subject);
                const Term predicate = termOfNode(statement.predicate);
                const Term object = termOfNode(statement.object);
                const std::string refusal = storageRefusal(subject, predicate, object);
                if (!refusal.empty()) {
                    failure = "line " + std::to_string(statement.line) + ": " + refusal;
                    return false;
                }
                store.addBulk(databaseId, subject, predicate, object);
                ++count;
                return true;
            } catch (const ProtocolError &refused) {
                failure = "line " + std::to_string(statement.line) + ": " + refused.text1() + ": " +
                          refused.text2();
            } catch (const std::exception &refused) {
                failure = "line " + std::to_string(statement.line) + ": " + refused.what();
            }
            return false;
        },
        error);
    if (!read || !failure.empty() || ferror(file.get())) {
        store.rollbackBulk();
        throw std::runtime_error(path + ": " +
                                 (!failure.empty() ? failure
                                  : !read          ? error
                                                   : "cannot read it"));
    }
    store.commitBulk();
    return count;
}

} // namespace rdfdbd
