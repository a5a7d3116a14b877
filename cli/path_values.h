// path_values.h - the values of one path expression from one resource.
#ifndef VESMER_CLI_PATH_VALUES_H
#define VESMER_CLI_PATH_VALUES_H

#include <functional>
#include <string>

#include "failure.h"
#include "vesmerlib.h"

namespace cli {

// Hands each value to `visit` (valid during the call only). False, with
// `failure` filled, when the path does not parse or the query fails.
bool forEachPathValue(MetadataConnection *connection, const std::string &uri, const std::string &path,
                      const std::function<void(const Data &)> &visit, Failure &failure);

} // namespace cli

#endif
