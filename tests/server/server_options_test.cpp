// The command line: the limits' settings, their defaults and their bounds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server_options.h"

namespace rdfdbd {
namespace {

ServeOptions serve(std::vector<std::string> extra)
{
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--memory"};
    args.insert(args.end(), extra.begin(), extra.end());
    return *parseOptions(args).serve;
}

TEST(ServerOptions, ReadsTheLimitsAndKeepsTheDefaults)
{
    const ServerLimits defaults = serve({}).limits;
    EXPECT_EQ(defaults.maxConnections, 512u);
    EXPECT_EQ(defaults.selectTimeoutSeconds, 5);
    EXPECT_EQ(defaults.loginTimeoutSeconds, 10);
    EXPECT_EQ(defaults.idleTimeoutSeconds, 0) << "pooled client connections stay open";
    EXPECT_EQ(defaults.maxUnsentBytes, size_t{512} << 20);

    const ServerLimits set = serve({"--max-connections", "9", "--select-timeout", "0.5", "--login-timeout",
                                    "0", "--idle-timeout", "600", "--max-unsent-mib", "64"})
                                 .limits;
    EXPECT_EQ(set.maxConnections, 9u);
    EXPECT_EQ(set.selectTimeoutSeconds, 0.5);
    EXPECT_EQ(set.loginTimeoutSeconds, 0);
    EXPECT_EQ(set.idleTimeoutSeconds, 600);
    EXPECT_EQ(set.maxUnsentBytes, size_t{64} << 20);
}

TEST(ServerOptions, RefusesValuesOutOfRange)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--max-connections", "0"}, {"--max-connections", "-1"}, {"--max-connections", "5x"},
        {"--select-timeout", "-1"}, {"--select-timeout", "nan"}, {"--select-timeout", "1e9"},
        {"--login-timeout", ""},    {"--idle-timeout", "soon"},  {"--max-unsent-mib", "0"},
        {"--workers", "0"},         {"--workers", "257"},        {"--select-timeout"},
    };
    for (const auto &c : cases)
        EXPECT_THROW(serve(c), std::invalid_argument) << c[0] << " " << (c.size() > 1 ? c[1] : "");
}

} // namespace
} // namespace rdfdbd
