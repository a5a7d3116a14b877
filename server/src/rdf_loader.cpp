// Serd-driven loading.
#include "rdf_loader.h"

#include <serd/serd.h>

#include <memory>
#include <stdexcept>

#include "status.h"
#include "turtle_nesting.h"

namespace rdfdbd {
namespace {

struct LoadContext {
    TripleStore &store;
    int64_t database;
    SerdEnv *env;
    std::string blankPrefix; // keeps blank nodes of different files apart
    size_t count = 0;
    std::string failure;
};

std::string nodeText(const SerdNode *node)
{
    return std::string(reinterpret_cast<const char *>(node->buf), node->n_bytes);
}

// A URI or prefixed name, made absolute against the file's prefixes and base.
std::string expandedUri(const LoadContext &context, const SerdNode *node)
{
    SerdNode expanded = serd_env_expand_node(context.env, node);
    if (expanded.type == SERD_NOTHING)
        return nodeText(node);
    std::string text = nodeText(&expanded);
    serd_node_free(&expanded);
    return text;
}

Term termFor(const LoadContext &context, const SerdNode *node, const SerdNode *datatype,
             const SerdNode *language)
{
    switch (node->type) {
    case SERD_URI:
    case SERD_CURIE:
        return Term::resource(expandedUri(context, node));
    case SERD_BLANK:
        return Term::resource("_:" + context.blankPrefix + nodeText(node));
    case SERD_LITERAL: {
        std::string type;
        if (datatype)
            type = expandedUri(context, datatype);
        else if (language)
            type = "@" + nodeText(language);
        return normaliseTypedInteger(Term::literal(nodeText(node), type));
    }
    default:
        throw std::runtime_error("unsupported node");
    }
}

SerdStatus onBase(void *handle, const SerdNode *uri)
{
    return serd_env_set_base_uri(static_cast<LoadContext *>(handle)->env, uri);
}

SerdStatus onPrefix(void *handle, const SerdNode *name, const SerdNode *uri)
{
    return serd_env_set_prefix(static_cast<LoadContext *>(handle)->env, name, uri);
}

SerdStatus onStatement(void *handle, SerdStatementFlags, const SerdNode *, const SerdNode *subject,
                       const SerdNode *predicate, const SerdNode *object, const SerdNode *datatype,
                       const SerdNode *language)
{
    auto *context = static_cast<LoadContext *>(handle);
    try {
        context->store.addBulk(context->database, termFor(*context, subject, nullptr, nullptr),
                               termFor(*context, predicate, nullptr, nullptr),
                               termFor(*context, object, datatype, language));
        ++context->count;
        return SERD_SUCCESS;
    } catch (const ProtocolError &error) {
        context->failure = error.text1() + ": " + error.text2();
    } catch (const std::exception &error) {
        context->failure = error.what();
    }
    return SERD_ERR_BAD_SYNTAX;
}

SerdStatus onError(void *handle, const SerdError *error)
{
    auto *context = static_cast<LoadContext *>(handle);
    char message[512];
    vsnprintf(message, sizeof message, error->fmt, *error->args);
    if (context->failure.empty())
        context->failure = "line " + std::to_string(error->line) + ": " + message;
    return SERD_SUCCESS;
}

std::string fileStem(const std::string &path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

size_t loadRdfFile(TripleStore &store, const std::string &database, const std::string &path)
{
    const bool ntriples = path.size() > 3 && path.compare(path.size() - 3, 3, ".nt") == 0;
    const int64_t databaseId = store.ensureDatabase(database);

    std::unique_ptr<SerdEnv, decltype(&serd_env_free)> env(serd_env_new(nullptr), serd_env_free);
    LoadContext context{store, databaseId, env.get(), fileStem(path) + "-", 0, {}};
    std::unique_ptr<SerdReader, decltype(&serd_reader_free)> reader(
        serd_reader_new(ntriples ? SERD_NTRIPLES : SERD_TURTLE, &context, nullptr, onBase, onPrefix,
                        onStatement, nullptr),
        serd_reader_free);
    serd_reader_set_error_sink(reader.get(), onError, &context);

    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    if (!ntriples) {
        TurtleNestingScanner scanner;
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            scanner.feed(buffer, got);
        if (scanner.deepest() > MAX_TURTLE_NESTING) {
            fclose(file);
            throw std::runtime_error(path + ": blank nodes or collections nested " +
                                     std::to_string(scanner.deepest()) + " deep; at most " +
                                     std::to_string(MAX_TURTLE_NESTING) + " are read");
        }
        rewind(file);
    }
    store.beginBulk();
    const SerdStatus status =
        serd_reader_read_file_handle(reader.get(), file, reinterpret_cast<const uint8_t *>(path.c_str()));
    fclose(file);
    if (status != SERD_SUCCESS || !context.failure.empty()) {
        store.rollbackBulk();
        throw std::runtime_error(path + ": " + (context.failure.empty() ? "syntax error" : context.failure));
    }
    store.commitBulk();
    return context.count;
}

} // namespace rdfdbd
