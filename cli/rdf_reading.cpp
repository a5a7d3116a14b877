// rdf_reading.cpp - N-Triples and Turtle through serd, the parser the
// development server loads its files with.
#include "rdf_reading.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include <serd/serd.h>

#include "ntriples.h"

namespace cli {

namespace {

struct ReadContext {
    const std::function<size_t(char *, size_t)> &read;
    const std::function<bool(const ReadStatement &)> &take;
    SerdEnv *env = nullptr;
    size_t line = 1;
    bool stopped = false;
    bool ended = false;
    std::string error;
};

std::string nodeText(const SerdNode *node)
{
    return std::string(reinterpret_cast<const char *>(node->buf), node->n_bytes);
}

std::string expanded(const ReadContext &context, const SerdNode *node)
{
    SerdNode full = serd_env_expand_node(context.env, node);
    if (full.type == SERD_NOTHING)
        return nodeText(node);
    std::string text = nodeText(&full);
    serd_node_free(&full);
    return text;
}

bool termOf(ReadContext &context, const SerdNode *node, const SerdNode *datatype, const SerdNode *language,
            std::string &term)
{
    switch (node->type) {
    case SERD_URI:
    case SERD_CURIE:
        if (commandResource(expanded(context, node), term))
            return true;
        context.error = "line " + std::to_string(context.line) + ": the URI <" + expanded(context, node) +
                        "> cannot be sent to the server";
        return false;
    case SERD_BLANK:
        return commandResource("_:" + nodeText(node), term);
    case SERD_LITERAL:
        term = commandLiteral(nodeText(node), datatype ? expanded(context, datatype) : "",
                              language ? nodeText(language) : "");
        return true;
    default:
        context.error = "line " + std::to_string(context.line) + ": a term of an unknown kind";
        return false;
    }
}

SerdStatus onBase(void *handle, const SerdNode *uri)
{
    return serd_env_set_base_uri(static_cast<ReadContext *>(handle)->env, uri);
}

SerdStatus onPrefix(void *handle, const SerdNode *name, const SerdNode *uri)
{
    return serd_env_set_prefix(static_cast<ReadContext *>(handle)->env, name, uri);
}

SerdStatus onStatement(void *handle, SerdStatementFlags, const SerdNode *, const SerdNode *subject,
                       const SerdNode *predicate, const SerdNode *object, const SerdNode *datatype,
                       const SerdNode *language)
{
    auto *context = static_cast<ReadContext *>(handle);
    ReadStatement statement;
    statement.line = context->line;
    if (!termOf(*context, subject, nullptr, nullptr, statement.subject) ||
        !termOf(*context, predicate, nullptr, nullptr, statement.property) ||
        !termOf(*context, object, datatype, language, statement.object))
        return SERD_ERR_BAD_SYNTAX;
    if (!context->take(statement)) {
        context->stopped = true;
        return SERD_FAILURE;
    }
    return SERD_SUCCESS;
}

SerdStatus onError(void *handle, const SerdError *error)
{
    auto *context = static_cast<ReadContext *>(handle);
    char message[512];
    va_list args;
    va_copy(args, *error->args);
    std::vsnprintf(message, sizeof message, error->fmt, args);
    va_end(args);
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (context->error.empty())
        context->error = "line " + std::to_string(error->line) + ": " + text;
    return SERD_SUCCESS;
}

// One byte per call, so that the line count is where the parser stands
// when it hands over a statement.
size_t readByte(void *buffer, size_t, size_t, void *handle)
{
    auto *context = static_cast<ReadContext *>(handle);
    if (context->ended)
        return 0;
    char *byte = static_cast<char *>(buffer);
    if (context->read(byte, 1) != 1) {
        context->ended = true;
        return 0;
    }
    if (*byte == '\n')
        ++context->line;
    return 1;
}

int streamError(void *)
{
    return 0;
}

} // namespace

bool readRdf(const std::string &name, const std::function<size_t(char *, size_t)> &read,
             const std::function<bool(const ReadStatement &)> &take, std::string &error)
{
    std::unique_ptr<SerdEnv, decltype(&serd_env_free)> env(serd_env_new(nullptr), serd_env_free);
    ReadContext context{read, take, nullptr, 1, false, false, {}};
    context.env = env.get();
    std::unique_ptr<SerdReader, decltype(&serd_reader_free)> reader(
        serd_reader_new(SERD_TURTLE, &context, nullptr, onBase, onPrefix, onStatement, nullptr),
        serd_reader_free);
    serd_reader_set_error_sink(reader.get(), onError, &context);
    // Blank nodes keep their labels, so that an export reads back as it was.
    SerdStatus status = serd_reader_read_source(reader.get(), readByte, streamError, &context,
                                                reinterpret_cast<const uint8_t *>(name.c_str()), 1);
    if (context.stopped)
        return true;
    if (status != SERD_SUCCESS || !context.error.empty()) {
        error =
            context.error.empty() ? "line " + std::to_string(context.line) + ": syntax error" : context.error;
        return false;
    }
    return true;
}

} // namespace cli
