// fuzz_rdf_reader - arbitrary bytes through the shared RDF reader, and each
// statement it hands over through the N-Triples writer and back.
//
// Input: a flags byte (its value modulo 3 picks Turtle, N-Triples or
// N-Quads; bit 2 gives a base IRI), then the text. The reader must end in
// success or a message, never a crash, however deep the text nests; and a
// statement it reads, written as a line, must read back as the same
// statement.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "rdf/ntriples_writer.h"
#include "rdf/rdf_reader.h"

namespace {

constexpr size_t MAX_INPUT = 16384;

bool sameNode(const rdf::Node &a, const rdf::Node &b)
{
    return a.kind == b.kind && a.text == b.text && a.datatype == b.datatype && a.language == b.language;
}

void checkWrittenLine(const rdf::Statement &statement)
{
    rdf::ReadSettings settings;
    settings.syntax = statement.hasGraph ? rdf::Syntax::NQuads : rdf::Syntax::NTriples;
    std::vector<rdf::Statement> again;
    std::string error;
    if (!rdf::readRdfText(settings, rdf::writeStatement(statement), again, error) || again.size() != 1)
        abort();
    const rdf::Statement &read = again[0];
    if (!sameNode(read.subject, statement.subject) || !sameNode(read.predicate, statement.predicate) ||
        !sameNode(read.object, statement.object) || read.hasGraph != statement.hasGraph ||
        (read.hasGraph && !sameNode(read.graph, statement.graph)))
        abort();
}

// The N of an error "line N: ...", 0 when it names no line.
size_t lineOfError(const std::string &error)
{
    if (error.compare(0, 5, "line ") != 0)
        return 0;
    return strtoul(error.c_str() + 5, nullptr, 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > MAX_INPUT)
        return 0;
    rdf::ReadSettings settings;
    const rdf::Syntax syntaxes[] = {rdf::Syntax::Turtle, rdf::Syntax::NTriples, rdf::Syntax::NQuads};
    settings.syntax = syntaxes[data[0] % 3];
    if (data[0] & 4)
        settings.baseUri = "http://example.org/a/b";
    settings.blankPrefix = "f_";
    std::vector<rdf::Statement> statements;
    std::string error;
    const bool read = rdf::readRdfText(
        settings, std::string(reinterpret_cast<const char *>(data + 1), size - 1), statements, error);
    // A statement of the line that fails may be handed over before the line
    // is refused; callers keep nothing of a text that fails, so what must
    // read back is what stands before that line.
    const size_t failedLine = read ? SIZE_MAX : lineOfError(error);
    for (const rdf::Statement &statement : statements)
        if (statement.line < failedLine)
            checkWrittenLine(statement);
    return 0;
}
