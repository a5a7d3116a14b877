// output.h - standard output of the tool, with its write errors kept: a
// full disk is a failure to report, a reader that went away (`vesmer ls |
// head`) ends the tool quietly.
#ifndef VESMER_CLI_OUTPUT_H
#define VESMER_CLI_OUTPUT_H

#include <string>

namespace cli {

class Output {
public:
    // False once a write has failed; later writes are dropped.
    bool write(const std::string &bytes);
    bool failed() const
    {
        return failed_;
    }
    bool brokenPipe() const
    {
        return brokenPipe_;
    }
    const std::string &error() const
    {
        return error_;
    }

private:
    bool failed_ = false;
    bool brokenPipe_ = false;
    std::string error_;
};

} // namespace cli

#endif
