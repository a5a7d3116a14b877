// Serd driven a byte at a time, so that the line count is where the parser
// stands when it hands over a statement and the nesting bound stops the
// text before the parser descends too deep.
#include "rdf_reader.h"

#include <serd/serd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "ntriples_lines.h"
#include "turtle_nesting.h"

namespace rdf {
namespace {

// Reads RDF text through Serd and hands each statement to the caller's take(). readRdf() sets up
// this context, which all the callbacks share: readByte() pulls blocks from read() and passes on
// single bytes once they are checked, onBase() and onPrefix() keep the environment up to date, and
// onStatement() turns Serd's nodes into a Statement. An error or a stop recorded here makes
// readByte() report the end of the text, which is how a refusal ends the parse. The references
// must outlive the context, and env must be set before parsing starts.
struct ReadContext {
    ReadContext(const ReadSettings &settings, const std::function<size_t(char *, size_t)> &read,
                const std::function<bool(const Statement &)> &take)
        : settings(settings), read(read), take(take)
    {
    }

    const ReadSettings &settings;
    const std::function<size_t(char *, size_t)> &read;
    const std::function<bool(const Statement &)> &take;
    SerdEnv *env = nullptr;
    char buffer[4096];
    size_t buffered = 0;
    size_t position = 0;
    size_t line = 1;
    bool stopped = false; // take() said so
    bool ended = false;
    TurtleNestingScanner nesting;
    // Built from the settings member, which is declared earlier and so is already bound at this
    // point.
    NTriplesLineChecker lines{settings.syntax == Syntax::NQuads};
    std::string error;

    // The first message wins, with the line reached so far; later ones tend to be mere results of
    // it.
    void fail(const std::string &message)
    {
        if (error.empty())
            error = "line " + std::to_string(line) + ": " + message;
    }
};

std::string nodeText(const SerdNode *node)
{
    // The length comes from n_bytes rather than from a search for a terminating NUL.
    return std::string(reinterpret_cast<const char *>(node->buf), node->n_bytes);
}

// RFC 3986: a scheme, then ":".
bool isAbsoluteIri(const std::string &iri)
{
    if (iri.empty() || !std::isalpha(static_cast<unsigned char>(iri[0])))
        return false;
    for (char c : iri) {
        // Reaching ':' ends the test, so "a:b" is absolute. In "x/y:z" the '/' comes first and is
        // refused as a scheme character.
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// UTF-8 without overlong forms, surrogates or code points beyond U+10FFFF.
bool isUtf8(const std::string &text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        size_t length;
        uint32_t code;
        // C0 and C1 could only begin overlong two-byte forms, and F5 upwards only code points
        // beyond the limit, so those leads end in the last branch. A stray continuation byte does
        // too.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The whole sequence must lie within the text before its continuation bytes are read.
        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. Example: E2 82 AC starts with 2, becomes 0x82
            // and then 0x20AC.
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Three bytes must give at least 0x800 and four at least 0x10000, or a shorter form
        // existed. ED A0 80 gives 0xD800, a surrogate, and is refused.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// An IRI or prefixed name as an absolute IRI; false with the context's error.
bool expandedIri(ReadContext &context, const SerdNode *node, std::string &iri)
{
    // Outside Turtle the IRI is tested as written and not resolved, so a base URI in the settings
    // cannot turn a relative IRI into an accepted one.
    if (node->type == SERD_URI && context.settings.syntax != Syntax::Turtle) {
        iri = nodeText(node);
        if (isAbsoluteIri(iri))
            return true;
        context.fail("the relative IRI <" + iri + ">: N-Triples and N-Quads hold absolute IRIs only");
        return false;
    }
    SerdNode full = serd_env_expand_node(context.env, node);
    if (full.type == SERD_NOTHING) {
        context.fail("the prefix of " + nodeText(node) + " is not defined");
        return false;
    }
    // The expanded node owns its buffer, so its text is copied out before the node is freed.
    iri = nodeText(&full);
    serd_node_free(&full);
    if (isAbsoluteIri(iri))
        return true;
    context.fail("the relative IRI <" + iri + "> and no base to resolve it against");
    return false;
}

// Fills `out` from one Serd node, or returns false with the context's error set. Only the object
// is passed a datatype or a language; the other terms give nullptr for both.
bool nodeOf(ReadContext &context, const SerdNode *node, const SerdNode *datatype, const SerdNode *language,
            Node &out)
{
    switch (node->type) {
    case SERD_URI:
    case SERD_CURIE:
        out.kind = NodeKind::Iri;
        if (!expandedIri(context, node, out.text))
            return false;
        break;
    case SERD_BLANK:
        out.kind = NodeKind::Blank;
        out.text = nodeText(node);
        break;
    case SERD_LITERAL:
        out.kind = NodeKind::Literal;
        out.text = nodeText(node);
        if (datatype && !expandedIri(context, datatype, out.datatype))
            return false;
        if (language)
            out.language = nodeText(language);
        break;
    default:
        context.fail("a term of an unknown kind");
        return false;
    }
    // One test serves all kinds of node: fields that do not apply are still empty, and an empty
    // text passes.
    if (!isUtf8(out.text) || !isUtf8(out.datatype) || !isUtf8(out.language)) {
        context.fail("a term that is not UTF-8 (a lone surrogate escape, or bytes of another encoding)");
        return false;
    }
    return true;
}

SerdStatus onBase(void *handle, const SerdNode *uri)
{
    // Serd reports directives in the order of the text, so the environment holds what applies to
    // the terms that follow.
    return serd_env_set_base_uri(static_cast<ReadContext *>(handle)->env, uri);
}

SerdStatus onPrefix(void *handle, const SerdNode *name, const SerdNode *uri)
{
    return serd_env_set_prefix(static_cast<ReadContext *>(handle)->env, name, uri);
}

SerdStatus onStatement(void *handle, SerdStatementFlags, const SerdNode *graph, const SerdNode *subject,
                       const SerdNode *predicate, const SerdNode *object, const SerdNode *datatype,
                       const SerdNode *language)
{
    auto *context = static_cast<ReadContext *>(handle);
    // The text was refused: the parser only finishes what it had begun.
    if (!context->error.empty())
        return SERD_ERR_BAD_SYNTAX;
    Statement statement;
    // The count of newlines handed to the parser so far, plus one.
    statement.line = context->line;
    if (!nodeOf(*context, subject, nullptr, nullptr, statement.subject) ||
        !nodeOf(*context, predicate, nullptr, nullptr, statement.predicate) ||
        !nodeOf(*context, object, datatype, language, statement.object))
        return SERD_ERR_BAD_SYNTAX;
    if (graph && graph->type != SERD_NOTHING) {
        statement.hasGraph = true;
        if (!nodeOf(*context, graph, nullptr, nullptr, statement.graph))
            return SERD_ERR_BAD_SYNTAX;
    }
    // A stop asked for by take() is no error. It is recorded apart, so that readRdf() can return
    // true for it whatever status the parser gives.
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
    // Works on a copy, since vsnprintf uses up the list it is given and this one belongs to the
    // caller. A message longer than the buffer is cut short.
    va_copy(args, *error->args);
    std::vsnprintf(message, sizeof message, error->fmt, args);
    va_end(args);
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // When readByte() has refused a byte, the parser sees a text that breaks off and may complain
    // of that. The reason already recorded must stay.
    if (context->error.empty())
        context->error = "line " + std::to_string(error->line) + ": " + text;
    return SERD_SUCCESS;
}

// Reads the rest of the text past the parser, so that a refusal of deep
// nesting can say how deep it goes.
void drainNesting(ReadContext &context)
{
    // `position` is already past the byte that broke the bound, so that byte is not counted twice.
    context.nesting.feed(context.buffer + context.position, context.buffered - context.position);
    while ((context.buffered = context.read(context.buffer, sizeof context.buffer)) > 0)
        context.nesting.feed(context.buffer, context.buffered);
    context.position = 0;
    context.ended = true;
}

// The source function for Serd, shaped like fread but giving one byte per call, or 0 at the end.
// Each test comes before the byte is handed over, so the parser does not see a refused one.
size_t readByte(void *buffer, size_t, size_t, void *handle)
{
    auto *context = static_cast<ReadContext *>(handle);
    if (context->ended || context->stopped || !context->error.empty())
        return 0;
    if (context->position == context->buffered) {
        context->buffered = context->read(context->buffer, sizeof context->buffer);
        context->position = 0;
        if (context->buffered == 0) {
            // Set before the last line is checked, so read() is not called again after it has
            // returned 0.
            context->ended = true;
            if (context->settings.syntax != Syntax::Turtle && !context->lines.finish())
                context->fail(context->lines.error());
            return 0;
        }
    }
    const char byte = context->buffer[context->position++];
    if (byte == '\0') {
        context->fail("a NUL byte");
        return 0;
    }
    // The line checker gets every byte of N-Triples and N-Quads, and Turtle skips it, as its
    // statements may span lines.
    if (context->settings.syntax != Syntax::Turtle && !context->lines.feed(byte)) {
        context->fail(context->lines.error());
        return 0;
    }
    if (context->settings.syntax == Syntax::Turtle) {
        context->nesting.feed(&byte, 1);
        if (context->nesting.deepest() > MAX_TURTLE_NESTING) {
            // The rest is read only to find the full depth for the message; none of it reaches the
            // parser.
            drainNesting(*context);
            context->fail("blank nodes or collections nested " + std::to_string(context->nesting.deepest()) +
                          " deep; at most " + std::to_string(MAX_TURTLE_NESTING) + " are read");
            return 0;
        }
    }
    *static_cast<char *>(buffer) = byte;
    // Counted last, so an error found at a newline still names the line which that newline ends.
    if (byte == '\n')
        ++context->line;
    return 1;
}

int streamError(void *)
{
    // read() reports nothing but a byte count, so there is no separate stream error to pass on.
    return 0;
}

SerdSyntax serdSyntax(Syntax syntax)
{
    switch (syntax) {
    case Syntax::NTriples:
        return SERD_NTRIPLES;
    case Syntax::NQuads:
        return SERD_NQUADS;
    case Syntax::Turtle:
        break;
    }
    return SERD_TURTLE;
}

bool endsWith(const std::string &name, const char *suffix)
{
    const std::string end = suffix;
    // The name must be longer than the suffix: "a.nt" matches, while a file called just ".nt" does
    // not. Case counts too, so "a.NT" is read as Turtle.
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

} // namespace

Syntax syntaxOfName(const std::string &name)
{
    if (endsWith(name, ".nt"))
        return Syntax::NTriples;
    if (endsWith(name, ".nq"))
        return Syntax::NQuads;
    return Syntax::Turtle;
}

// For an unknown name it returns false and leaves `syntax` as it was.
bool syntaxNamed(const std::string &name, Syntax &syntax)
{
    if (name == "turtle")
        syntax = Syntax::Turtle;
    else if (name == "ntriples")
        syntax = Syntax::NTriples;
    else if (name == "nquads")
        syntax = Syntax::NQuads;
    else
        return false;
    return true;
}

// Returns true when the text was read to its end or take() stopped it, and false with `error` set
// otherwise. Statements passed to take() before an error are not taken back.
bool readRdf(const ReadSettings &settings, const std::function<size_t(char *, size_t)> &read,
             const std::function<bool(const Statement &)> &take, std::string &error)
{
    // Declared before the context and the reader, so it is destroyed after them. The reader points
    // to the context and the context to this environment.
    std::unique_ptr<SerdEnv, decltype(&serd_env_free)> env(serd_env_new(nullptr), serd_env_free);
    if (!settings.baseUri.empty()) {
        const SerdNode base =
            serd_node_from_string(SERD_URI, reinterpret_cast<const uint8_t *>(settings.baseUri.c_str()));
        serd_env_set_base_uri(env.get(), &base);
    }
    auto context = std::make_unique<ReadContext>(settings, read, take);
    context->env = env.get();
    std::unique_ptr<SerdReader, decltype(&serd_reader_free)> reader(
        serd_reader_new(serdSyntax(settings.syntax), context.get(), nullptr, onBase, onPrefix, onStatement,
                        nullptr),
        serd_reader_free);
    serd_reader_set_strict(reader.get(), true);
    serd_reader_set_error_sink(reader.get(), onError, context.get());
    // Serd puts this prefix before blank node labels, which keeps those of separately read texts
    // apart when each has its own prefix.
    if (!settings.blankPrefix.empty())
        serd_reader_add_blank_prefix(reader.get(),
                                     reinterpret_cast<const uint8_t *>(settings.blankPrefix.c_str()));
    const SerdStatus status = serd_reader_read_source(reader.get(), readByte, streamError, context.get(),
                                                      reinterpret_cast<const uint8_t *>("rdf"), 1);
    // Tested before the error, because cutting the text off after a stop can make the parser
    // report one.
    if (context->stopped)
        return true;
    if (!context->error.empty()) {
        error = context->error;
        return false;
    }
    // An empty text (or one of comments and white space only) holds nothing.
    if (status != SERD_SUCCESS && status != SERD_FAILURE) {
        error = "line " + std::to_string(context->line) + ": syntax error";
        return false;
    }
    return true;
}

// Adds to `statements` without clearing it, so after a failure it still holds those read before
// the error.
bool readRdfText(const ReadSettings &settings, std::string_view text, std::vector<Statement> &statements,
                 std::string &error)
{
    size_t at = 0;
    return readRdf(
        settings,
        [&](char *buffer, size_t size) {
            // `at` does not pass the end of the text, so the subtraction cannot wrap. With blocks
            // of 4096, a text of 5000 bytes is given as 4096, 904 and then 0, which means the end.
            const size_t n = std::min(size, text.size() - at);
            std::copy(text.data() + at, text.data() + at + n, buffer);
            at += n;
            return n;
        },
        [&](const Statement &statement) {
            statements.push_back(statement);
            return true;
        },
        error);
}

std::string fileBaseUri(const std::string &path)
{
    std::string absolute = path;
    // A relative path is put after the working directory: "a.ttl" in /data becomes /data/a.ttl. If
    // getcwd fails, the path stays as given.
    if (absolute.empty() || absolute[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            absolute = std::string(folder) + "/" + path;
    }
    SerdNode uri =
        serd_node_new_file_uri(reinterpret_cast<const uint8_t *>(absolute.c_str()), nullptr, nullptr, true);
    std::string text = nodeText(&uri);
    serd_node_free(&uri);
    return text;
}

std::string freshBlankPrefix()
{
    std::random_device random;
    // The first random number fills the upper half and the second the lower, with the process id
    // mixed in.
    const uint64_t value =
        (static_cast<uint64_t>(random()) << 32) ^ random() ^ static_cast<uint64_t>(getpid());
    char prefix[32];
    // The mask keeps 48 bits, which are exactly 12 hex digits, so the prefix has a fixed length of
    // 14 characters and fits the buffer. Example: 0x1F gives "r00000000001f_". The leading 'r'
    // makes sure that a label starts with a letter.
    std::snprintf(prefix, sizeof prefix, "r%012llx_",
                  static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFull));
    return prefix;
}

} // namespace rdf
