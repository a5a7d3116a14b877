// The command line's choice of store.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server_options.h"

namespace rdfdbd {
namespace {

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
