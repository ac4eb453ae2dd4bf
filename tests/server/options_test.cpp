// The command line: addresses as written, the client limit, and what is
// refused (each refusal is a usage error of the program).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "server/options.h"

namespace {

using server::FormatEndpoint;
using server::ParseEndpoint;
using server::ParseOptions;

struct EndpointCase {
  const char* text;
  const char* formatted;  // nullptr: refused
};

// Google Test finds this overload by argument lookup and uses it to name each parameterized case
// by its quoted input text in failure output, rather than printing the struct's raw bytes.
void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

// Each row is parsed, then formatted back, so a passing row shows both that the text is accepted
// and how it is normalized.
TEST_P(EndpointTest, ParsesNumericAddressesOnly) {
  const EndpointCase& c = GetParam();
  const auto endpoint = ParseEndpoint(c.text);
  if (c.formatted == nullptr) {
    // The streamed message is only evaluated when the expectation fails, that is, when an endpoint
    // came back, so the dereference never touches an empty result.
    EXPECT_FALSE(endpoint) << FormatEndpoint(*endpoint);
  } else {
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(FormatEndpoint(*endpoint), c.formatted);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Listen, EndpointTest,
    ::testing::Values(EndpointCase{"127.0.0.1:5025", "127.0.0.1:5025"},
                      EndpointCase{"0.0.0.0:0", "0.0.0.0:0"},
                      EndpointCase{"192.0.2.7:65535", "192.0.2.7:65535"},
                      EndpointCase{"[::1]:5025", "[::1]:5025"},
                      EndpointCase{"[::]:80", "[::]:80"},
                      EndpointCase{"[::ffff:127.0.0.1]:1", "[::ffff:127.0.0.1]:1"},
                      EndpointCase{"127.0.0.1:005025", "127.0.0.1:5025"},
                      EndpointCase{"localhost:5025", nullptr},     // no name is looked up
                      EndpointCase{"127.0.0.1", nullptr},          // no port
                      EndpointCase{"127.0.0.1:", nullptr},
                      EndpointCase{":5025", nullptr},
                      EndpointCase{"127.0.0.1:65536", nullptr},
                      EndpointCase{"127.0.0.1:99999999999", nullptr},
                      EndpointCase{"127.0.0.1:-1", nullptr},
                      EndpointCase{"127.0.0.1:+1", nullptr},
                      EndpointCase{"127.0.0.1: 1", nullptr},
                      EndpointCase{"127.0.0.1:1x", nullptr},
                      EndpointCase{"127.1:5025", nullptr},         // Windows would take these
                      EndpointCase{"010.0.0.1:5025", nullptr},
                      EndpointCase{"1.2.3.4.5:5025", nullptr},
                      EndpointCase{"1..2.3:5025", nullptr},
                      EndpointCase{"256.0.0.1:5025", nullptr},
                      EndpointCase{"::1:5025", nullptr},           // IPv6 needs brackets
                      EndpointCase{"[::1]5025", nullptr},
                      EndpointCase{"[::1]:", nullptr},
                      EndpointCase{"[::1:5025", nullptr},
                      EndpointCase{"[127.0.0.1]:5025", nullptr},   // brackets are for IPv6
                      EndpointCase{"", nullptr}));
// clang-format on

TEST(LoopbackTest, OnlyLoopbackAddressesAreLoopback) {
  // The parse result is dereferenced unchecked, so every text passed here must be one that
  // ParseEndpoint accepts.
  const auto loopback = [](const char* text) {
    return server::IsLoopback(ParseEndpoint(text)->address());
  };
  EXPECT_TRUE(loopback("127.0.0.1:1"));
  EXPECT_TRUE(loopback("127.255.0.9:1"));
  EXPECT_TRUE(loopback("[::1]:1"));
  EXPECT_TRUE(loopback("[::ffff:127.0.0.1]:1"));
  EXPECT_FALSE(loopback("0.0.0.0:1"));  // every interface
  EXPECT_FALSE(loopback("[::]:1"));
  EXPECT_FALSE(loopback("192.0.2.7:1"));
  EXPECT_FALSE(loopback("[::ffff:192.0.2.7]:1"));
}

TEST(OptionsTest, DefaultsToLoopbackPort5025AndEightClients) {
  const auto parsed = ParseOptions({});
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.options.listen.size(), 1u);
  EXPECT_EQ(FormatEndpoint(parsed.options.listen[0]), "127.0.0.1:5025");
  EXPECT_EQ(parsed.options.maxClients, 8u);
  EXPECT_FALSE(parsed.options.quiet);
}

// The option value may come as the next argument or after "=", and each "--listen" is appended in
// command-line order, so [::1]:0 comes first here.
TEST(OptionsTest, ListenRepeatsInOrderAndTakesEitherForm) {
  const auto parsed =
      ParseOptions({"--listen", "[::1]:0", "--listen=127.0.0.1:7", "-q", "--max-clients=100"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.options.listen.size(), 2u);
  EXPECT_EQ(FormatEndpoint(parsed.options.listen[0]), "[::1]:0");
  EXPECT_EQ(FormatEndpoint(parsed.options.listen[1]), "127.0.0.1:7");
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_EQ(parsed.options.maxClients, 100u);
}

// Each parameter is an argument list that must be refused, and its last element is the text the
// error must quote.
class RefusedOptionsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RefusedOptionsTest, NamesTheArgument) {
  const auto parsed = ParseOptions(GetParam());
  EXPECT_FALSE(parsed.ok);
  // For {"--max-clients", "1001"} the error must contain "1001"; for {"--port"} it must contain
  // "--port".
  EXPECT_NE(parsed.error.find(GetParam().back()), std::string::npos) << parsed.error;
}

// An IPv4 address mapped into IPv6 reads as an address but cannot be
// listened on: refused up front, with the form that can.
TEST(OptionsTest, ListenRefusesAnIpv4AddressWrittenAsIpv6) {
  // ParseEndpoint accepts these texts and formats them back unchanged, yet ParseOptions refuses
  // them as listen addresses.
  for (const char* text : {"[::ffff:127.0.0.1]:5025", "[::ffff:192.0.2.7]:0"}) {
    SCOPED_TRACE(text);
    const auto parsed = ParseOptions({"--listen", text});
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(text), std::string::npos) << parsed.error;
  }
  // The "=" form is refused too, and the error suggests the plain IPv4 form with the same port.
  EXPECT_NE(
      ParseOptions({"--listen=[::ffff:127.0.0.1]:5025"}).error.find("write it as 127.0.0.1:5025"),
      std::string::npos);
}

// The refusals cover an option with no value, a host name, counts of 0, 1001, -1 and "8x", the
// unknown "--port", and a bare positional "5025".
INSTANTIATE_TEST_SUITE_P(Usage, RefusedOptionsTest,
                         ::testing::Values(std::vector<std::string>{"--listen"},
                                           std::vector<std::string>{"--listen", "host:5025"},
                                           std::vector<std::string>{"--max-clients"},
                                           std::vector<std::string>{"--max-clients", "0"},
                                           std::vector<std::string>{"--max-clients", "1001"},
                                           std::vector<std::string>{"--max-clients", "-1"},
                                           std::vector<std::string>{"--max-clients", "8x"},
                                           std::vector<std::string>{"--port"},
                                           std::vector<std::string>{"5025"}));

}  // namespace
