/*
 * Checks is_loopback_host against accepted spellings and against near misses that must be refused.
 */
#include "base/loopback.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Loopback, NamesAndAddressesThatStayOnThisMachine) {
  for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.3.4", "::1", "0:0:0:0:0:0:0:1",
                           "::ffff:127.0.0.1"})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"", "localhost.", "localhost.example", "128.0.0.1", "10.0.0.1", "0.0.0.0", "::",
                           "::2", "::ffff:10.0.0.1", "127.0.0.1.example", "127.1", "[::1]", "example.com",
                           "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23"})
    EXPECT_FALSE(is_loopback_host(host)) << host;
  EXPECT_FALSE(is_loopback_host(std::string_view("127.0.0.1\0.example", 19)));
}

}  // namespace
}  // namespace velnor
