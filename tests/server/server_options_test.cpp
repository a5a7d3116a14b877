// The command line: the choice of store, the limits' settings, their defaults
// and their bounds.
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

TEST(ServerOptions, TakesExactlyOneStoreAndReplicasOnlyForPostgresql)
{
    const std::vector<std::string> listen{"--listen", "127.0.0.1:0"};
    const struct {
        std::vector<std::string> args;
        bool accepted;
    } cases[] = {
        {{"--memory"}, true},
        {{"--data", "/tmp/d"}, true},
        {{"--store", "sqlite:/tmp/d/x.db"}, true},
        {{"--store", "postgresql:///vesmer?host=/tmp"}, true},
        {{"--store", "postgres://h/vesmer", "--read-replica", "postgres://r/vesmer"}, true},
        {{"--store", "postgresql://h/v", "--replica-max-lag", "0.5"}, true},
        {{}, false},
        {{"--memory", "--data", "/tmp/d"}, false},
        {{"--memory", "--store", "sqlite:/tmp/x"}, false},
        {{"--store", "sqlite:"}, false},
        {{"--store", "mysql://h/v"}, false},
        {{"--store", "sqlite:/tmp/x", "--read-replica", "postgresql://r/v"}, false},
        {{"--memory", "--read-replica", "postgresql://r/v"}, false},
        {{"--store", "postgresql://h/v", "--replica-max-lag", "0"}, false},
        {{"--store", "postgresql://h/v", "--replica-max-lag", "5s"}, false},
        {{"--store", "postgresql://h/v", "--replica-max-lag", "nan"}, false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = listen;
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string text;
        for (const std::string &arg : c.args)
            text += arg + " ";
        if (c.accepted)
            EXPECT_NO_THROW(parseOptions(args)) << text;
        else
            EXPECT_THROW(parseOptions(args), std::invalid_argument) << text;
    }
    const Options options =
        parseOptions({"--listen", "127.0.0.1:0", "--store", "postgresql://h/v", "--read-replica",
                      "postgresql://a/v", "--read-replica", "postgresql://b/v"});
    EXPECT_EQ(options.serve->readReplicas,
              (std::vector<std::string>{"postgresql://a/v", "postgresql://b/v"}));
    EXPECT_EQ(options.serve->replicaMaxLagSeconds, 5);
}

} // namespace
} // namespace rdfdbd
