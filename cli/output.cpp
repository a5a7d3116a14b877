// output.cpp - writing standard output and keeping its failure.
#include "output.h"

#include "platform.h"

namespace cli {

bool Output::write(const std::string &bytes)
{
    if (failed_)
        return false;
    if (bytes.empty())
        return true;
    failed_ = !writeStdout(bytes, brokenPipe_, error_);
    return !failed_;
}

} // namespace cli
