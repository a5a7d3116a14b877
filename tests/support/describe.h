// describe.h - readable forms of values and of the last-error texts, so
// tests compare whole rows and texts in one expectation.
#ifndef VESMER_TESTS_DESCRIBE_H
#define VESMER_TESTS_DESCRIBE_H

#include "vesmerlib.h"

#include <string>

// "lit:TEXT", "int:N", "res:URI", "var:NAME", "null", "none", or "type:N".
std::string describeData(const Data &value);
// The elements joined by " | ".
std::string describeRow(int count, const Data *columns);
// Every row of a result list, one describeRow per line, each ended by "\n".
std::string describeRows(const RdfdbResultRow *rows);
// The two last-error texts as VL_GetLastError hands them out.
std::string firstErrorText();
std::string secondErrorText();

#endif
