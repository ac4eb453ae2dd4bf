// The text forms every layer shares: path comparison, whole numbers in
// digits, and HOST:PORT under the server's and the command line's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/host_port.h"
#include "protocol/plain_text.h"

namespace {

struct SamePathCase {
  const char* a;
  const char* b;
  bool same;
};

TEST(SamePathTest, FoldsOnlyAsciiLetters) {
  const SamePathCase cases[] = {
      {"/dev/hidraw0", "/dev/hidraw0", true},
      {"\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B", "\\\\?\\hid#vid_10c4&pid_82cd#7&1A2b", true},
      {"", "", true},
      {"/dev/hidraw1", "/dev/hidraw10", false},
      {"/dev/hidraw1", "/dev/hidraw2", false},
      // Characters 0x20 apart that are not letters.
      {"a\\b", "a|b", false},
      {"[x]", "{x}", false},
      {"@^_", "`~\x7f", false},
      // Letters outside A-Z keep their case; no wider folding.
      {"x\xc3\xa4", "x\xc3\x84", false},  // a and A with diaeresis
      {"k", "\xe2\x84\xaa", false},       // KELVIN SIGN folds to k elsewhere
      {"i", "\xc4\xb0", false},           // I with dot above
      {"\xc3\x9f", "SS", false},          // sharp s
  };
  for (const SamePathCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(protocol::SamePath(c.a, c.b), c.same);
    EXPECT_EQ(protocol::SamePath(c.b, c.a), c.same);
  }
}

TEST(DigitsTest, ParsesDigitsAloneUpToTheirLimit) {
  const struct {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0, 0},
      {"007", 7, 7},  // leading zeros do not count against the limit
      {"4294967295", UINT32_MAX, UINT32_MAX},
      {"4294967296", UINT32_MAX, std::nullopt},
      {"99999999999999999999999", UINT32_MAX, std::nullopt},  // more than 64 bits
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"9", 5, std::nullopt},
      {"", 10, std::nullopt},
      {"-1", 10, std::nullopt},
      {"+1", 10, std::nullopt},
      {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt},
      {"1e2", 1000, std::nullopt},
      {"0x1", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(protocol::ParseDigits(c.text, c.max), c.value);
  }
  // Digits already checked, capped rather than refused.
  EXPECT_EQ(protocol::DigitsValue("999", 1000), 999u);
  EXPECT_EQ(protocol::DigitsValue("1000", 1000), 1000u);
  EXPECT_EQ(protocol::DigitsValue("99999999999999999999999", 1000), 1000u);
  EXPECT_EQ(protocol::DigitsValue("", 1000), 0u);
}

// The server's rules: addresses only, a port always, 0 allowed. The
// command line's: names too, 5025 when none is given, ports from 1.
const protocol::HostPortRules kListen{false, std::nullopt, 0};
const protocol::HostPortRules kConnect{true, 5025, 1};

struct HostPortCase {
  const char* text;
  const char* listen;   // as HostPortText gives it back under kListen; nullptr: refused
  const char* connect;  // the same under kConnect
};

TEST(HostPortTest, OneReaderWithEachCallersRules) {
  const HostPortCase cases[] = {
      {"127.0.0.1:5025", "127.0.0.1:5025", "127.0.0.1:5025"},
      {"0.0.0.0:0", "0.0.0.0:0", nullptr},
      {"[::1]:65535", "[::1]:65535", "[::1]:65535"},
      {"[fe80::1%eth0]:7", "[fe80::1%eth0]:7", "[fe80::1%eth0]:7"},
      {"[fe80::1%eth0]", nullptr, "[fe80::1%eth0]:5025"},
      {"192.0.2.7", nullptr, "192.0.2.7:5025"},
      {"bench-pc:5026", nullptr, "bench-pc:5026"},
      {"Bench_7.lab.example", nullptr, "Bench_7.lab.example:5025"},
      {"42lab", nullptr, "42lab:5025"},  // a name may start with a digit
      {"127.0.0.1:65536", nullptr, nullptr},
      {"127.0.0.1:", nullptr, nullptr},
      {"127.0.0.1:+1", nullptr, nullptr},
      // Ends in a number, so an IPv4 address, and not one written as four
      // decimal numbers: what a system's reader would make of it differs.
      {"127.1:5025", nullptr, nullptr},
      {"010.0.0.1:5025", nullptr, nullptr},
      {"256.0.0.1:5025", nullptr, nullptr},
      {"1.2.3.4.5:5025", nullptr, nullptr},
      {"0x7f.0.0.1:5025", nullptr, nullptr},
      {"bench.0x1F:5025", nullptr, nullptr},
      {"2130706433", nullptr, nullptr},
      {"127.0.0.1.", nullptr, nullptr},
      {"::1:5025", nullptr, nullptr},  // IPv6 needs brackets
      {"[127.0.0.1]:5025", nullptr, nullptr},
      {"[::1]5025", nullptr, nullptr},
      {"[::1", nullptr, nullptr},
      {"[fe80::1%]", nullptr, nullptr},
      {"bench pc", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const HostPortCase& c : cases) {
    SCOPED_TRACE(c.text);
    for (const auto& [rules, expected] :
         {std::pair{kListen, c.listen}, std::pair{kConnect, c.connect}}) {
      const std::optional<protocol::HostPort> parsed = protocol::ParseHostPort(c.text, rules);
      if (expected == nullptr) {
        EXPECT_FALSE(parsed) << parsed->host;
      } else {
        ASSERT_TRUE(parsed);
        EXPECT_EQ(protocol::HostPortText(parsed->host, parsed->port), expected);
      }
    }
  }
}

}  // namespace
