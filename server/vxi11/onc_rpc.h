// ONC RPC version 2 (RFC 5531) with its XDR encoding (RFC 4506), as much as
// the VXI-11 server needs: reading calls and writing replies, and writing
// calls and reading replies for the calls it makes (service requests, the
// system's portmapper). Our own, so that Linux and Windows share it: the
// system's RPC library exists on Linux alone, and serves through its own
// loop, not the server's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server::vxi11 {

// XDR: big-endian 4-byte units; opaque data and strings carry their length
// and are padded with zeros to a multiple of 4.
class XdrReader {
 public:
  explicit XdrReader(std::string_view bytes) : bytes_(bytes) {}

  // Each read gives 0 or empty once the data ran short or broke a rule, and
  // ok() is false from then on.
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  bool Bool();  // 0 or 1; anything else fails
  // Variable-length opaque data of at most max bytes.
  std::string_view Opaque(size_t max);

  bool ok() const { return ok_; }
  // What is left unread (the arguments after a call's header).
  std::string_view Rest() const { return bytes_.substr(at_); }
  // Everything read, nothing left over.
  bool Done() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

class XdrWriter {
 public:
  explicit XdrWriter(std::string& out) : out_(out) {}
  void U32(uint32_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void Bool(bool value) { U32(value ? 1 : 0); }
  void Opaque(std::string_view bytes);

 private:
  std::string& out_;
};

// RPC's numbers.
namespace rpc {
constexpr uint32_t kVersion = 2;
constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kAuthNone = 0;
constexpr size_t kMaxAuthBody = 400;
// accept_stat
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kProgUnavail = 1;
constexpr uint32_t kProgMismatch = 2;
constexpr uint32_t kProcUnavail = 3;
constexpr uint32_t kGarbageArgs = 4;
}  // namespace rpc

// A call's header; its arguments follow in args.
struct Call {
  uint32_t xid = 0;
  uint32_t program = 0;
  uint32_t version = 0;
  uint32_t procedure = 0;
  std::string_view args;
};

// What a message read as a call turned out to be.
struct CallParse {
  enum class Kind {
    Call,    // call holds it
    Reject,  // answer with reply (RPC version other than 2, credentials too long)
    Drop,    // not a call, or too short to answer: nothing is sent
  } kind = Kind::Drop;
  Call call;
  std::string reply;
};
CallParse ParseCall(std::string_view message);

// Replies accepted: SUCCESS with results, or an accept_stat with no results
// (for PROG_MISMATCH, the versions low to high served).
std::string SuccessReply(uint32_t xid, std::string_view results);
std::string ErrorReply(uint32_t xid, uint32_t acceptStat);
std::string ProgramMismatchReply(uint32_t xid, uint32_t low, uint32_t high);

// A call with AUTH_NONE credentials.
std::string CallMessage(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure,
                        std::string_view args);
// The results of a reply to xid accepted with SUCCESS; nullopt for any other.
std::optional<std::string_view> ReplyResults(std::string_view message, uint32_t xid);

// Record marking over TCP: a record is one or more fragments, each with a
// 4-byte header (the top bit marks the last fragment, the rest is its
// length).
std::string Record(std::string_view message);

class RecordReader {
 public:
  // A record whose fragments add up to more than maxRecord bytes is refused.
  explicit RecordReader(size_t maxRecord) : max_(maxRecord) {}

  // Takes bytes up to the end of the next record and returns how many it
  // took; then Complete() or TooLong() may say what it found.
  size_t Feed(std::string_view bytes);
  bool Complete() const { return complete_; }
  bool TooLong() const { return tooLong_; }
  // The record completed; reading starts on the next.
  std::string Take();
  // Bytes of a record begun.
  size_t Held() const { return record_.size() + headerHave_; }

 private:
  size_t max_;
  std::string record_;
  unsigned char header_[4] = {};
  size_t headerHave_ = 0;
  uint32_t fragmentLeft_ = 0;
  bool inFragment_ = false;
  bool lastFragment_ = false;
  bool complete_ = false;
  bool tooLong_ = false;
};

}  // namespace server::vxi11
