/*
 * Encodes and decodes ONC RPC messages in XDR, with record marking for streams. XdrReader and
 * XdrWriter handle big-endian 32-bit words and opaque data padded to four bytes. ParseCall checks
 * a call's header and, for a wrong RPC version or an oversized credential, builds the denial
 * itself. The accepted replies share one header. Once a reader has failed, its U32 returns 0 and
 * its Opaque returns an empty view.
 */
#include "server/vxi11/onc_rpc.h"

#include <algorithm>

namespace server::vxi11 {

namespace {

// Rounds up to a multiple of four: 5 gives 8, 8 gives 8, 0 gives 0.
size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

// reply_stat and reject_stat
constexpr uint32_t kMsgAccepted = 0;
constexpr uint32_t kMsgDenied = 1;
// Reject reasons after kMsgDenied; kAuthBadCred is the auth_stat that follows kAuthError.
constexpr uint32_t kRpcMismatch = 0;
constexpr uint32_t kAuthError = 1;
constexpr uint32_t kAuthBadCred = 1;

// The header of a reply accepted: xid, REPLY, MSG_ACCEPTED, a null
// verifier, and accept_stat.
std::string AcceptedHeader(uint32_t xid, uint32_t acceptStat) {
  std::string out;
  XdrWriter w(out);
  w.U32(xid);
  w.U32(rpc::kReply);
  w.U32(kMsgAccepted);
  w.U32(rpc::kAuthNone);
  w.Opaque({});
  w.U32(acceptStat);
  return out;
}

}  // namespace

uint32_t XdrReader::U32() {
  // bytes_.size() - at_ is what remains; at_ only advances past bytes that were there, so this
  // never wraps.
  if (!ok_ || bytes_.size() - at_ < 4) {
    Fail();
    return 0;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
  at_ += 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool XdrReader::Bool() {
  const uint32_t value = U32();
  // A value such as 2 fails the reader rather than being read as true.
  if (value > 1) return Fail();
  return value == 1;
}

std::string_view XdrReader::Opaque(size_t max) {
  const uint32_t length = U32();
  if (!ok_) return {};
  // The padded length must fit, so a 5-byte field needs 8 bytes left; max bounds what the sender
  // may claim.
  if (length > max || bytes_.size() - at_ < Padded(length)) {
    Fail();
    return {};
  }
  // A view into the message, valid only while the message's bytes are.
  const std::string_view data = bytes_.substr(at_, length);
  at_ += Padded(length);
  return data;
}

void XdrWriter::U32(uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  out_.append(bytes, 4);
}

void XdrWriter::Opaque(std::string_view bytes) {
  U32(static_cast<uint32_t>(bytes.size()));
  out_.append(bytes);
  // Zero padding: 5 bytes get 3 NULs after them.
  out_.append(Padded(bytes.size()) - bytes.size(), '\0');
}

CallParse ParseCall(std::string_view message) {
  CallParse parsed;
  XdrReader r(message);
  const uint32_t xid = r.U32();
  const uint32_t type = r.U32();
  // Not a call, or too short for xid and type: returned with no reply.
  if (!r.ok() || type != rpc::kCall) return parsed;
  const uint32_t version = r.U32();
  parsed.call.xid = xid;
  parsed.call.program = r.U32();
  parsed.call.version = r.U32();
  parsed.call.procedure = r.U32();
  if (!r.ok()) return parsed;
  // The fields are read before the version is checked, so a truncated header gets no reply at all.
  if (version != rpc::kVersion) {
    XdrWriter w(parsed.reply);
    w.U32(xid);
    w.U32(rpc::kReply);
    w.U32(kMsgDenied);
    w.U32(kRpcMismatch);
    w.U32(rpc::kVersion);
    w.U32(rpc::kVersion);
    parsed.kind = CallParse::Kind::Reject;
    return parsed;
  }
  // Credentials and verifier: any flavour is taken, and none is checked.
  for (int i = 0; i < 2; ++i) {
    r.U32();
    // A copy peeks at the body length, so an oversized credential is answered with a denial
    // instead of only failing r.
    XdrReader length = r;
    if (length.U32() > rpc::kMaxAuthBody) {
      XdrWriter w(parsed.reply);
      w.U32(xid);
      w.U32(rpc::kReply);
      w.U32(kMsgDenied);
      w.U32(kAuthError);
      w.U32(kAuthBadCred);
      parsed.kind = CallParse::Kind::Reject;
      return parsed;
    }
    r.Opaque(rpc::kMaxAuthBody);
  }
  // A truncated credential, say length 8 with 4 bytes left, ends here with no reply.
  if (!r.ok()) return parsed;
  parsed.call.args = r.Rest();
  parsed.kind = CallParse::Kind::Call;
  return parsed;
}

std::string SuccessReply(uint32_t xid, std::string_view results) {
  std::string out = AcceptedHeader(xid, rpc::kSuccess);
  out.append(results);
  return out;
}

std::string ErrorReply(uint32_t xid, uint32_t acceptStat) {
  return AcceptedHeader(xid, acceptStat);
}

std::string ProgramMismatchReply(uint32_t xid, uint32_t low, uint32_t high) {
  std::string out = AcceptedHeader(xid, rpc::kProgMismatch);
  XdrWriter w(out);
  w.U32(low);
  w.U32(high);
  return out;
}

std::string CallMessage(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure,
                        std::string_view args) {
  std::string out;
  XdrWriter w(out);
  w.U32(xid);
  w.U32(rpc::kCall);
  w.U32(rpc::kVersion);
  w.U32(program);
  w.U32(version);
  w.U32(procedure);
  for (int i = 0; i < 2; ++i) {  // credentials, verifier
    w.U32(rpc::kAuthNone);
    w.Opaque({});
  }
  out.append(args);
  return out;
}

std::optional<std::string_view> ReplyResults(std::string_view message, uint32_t xid) {
  XdrReader r(message);
  // On a mismatch && leaves later fields unread; replyToCall then refuses the message anyway.
  const bool replyToCall = r.U32() == xid && r.U32() == rpc::kReply && r.U32() == kMsgAccepted;
  r.U32();  // the verifier's flavour
  r.Opaque(rpc::kMaxAuthBody);
  // Reads past the end return 0, which may equal kSuccess, so r.ok() decides.
  if (!replyToCall || r.U32() != rpc::kSuccess || !r.ok()) return std::nullopt;
  return r.Rest();
}

std::string Record(std::string_view message) {
  std::string out;
  // The top bit marks the last fragment, the low bits the length: a 20-byte message gets header
  // bytes 80 00 00 14.
  XdrWriter(out).U32(0x80000000u | static_cast<uint32_t>(message.size()));
  out.append(message);
  return out;
}

size_t RecordReader::Feed(std::string_view bytes) {
  size_t used = 0;
  // Stops at a complete record, leaving the bytes after it to the caller; the count used tells how
  // many.
  while (used < bytes.size() && !complete_ && !tooLong_) {
    if (!inFragment_) {
      // The four header bytes may arrive over several calls; headerHave_ counts those gathered.
      header_[headerHave_++] = static_cast<unsigned char>(bytes[used++]);
      if (headerHave_ < 4) continue;
      headerHave_ = 0;
      lastFragment_ = (header_[0] & 0x80) != 0;
      fragmentLeft_ = uint32_t{header_[0] & 0x7Fu} << 24 | uint32_t{header_[1]} << 16 |
                      uint32_t{header_[2]} << 8 | uint32_t{header_[3]};
      // Comparing with the room left keeps record_ within max_ without overflow; once tooLong_ is
      // set no further byte is taken.
      if (fragmentLeft_ > max_ - record_.size()) {
        tooLong_ = true;
        break;
      }
      inFragment_ = true;
    }
    const size_t n = std::min<size_t>(fragmentLeft_, bytes.size() - used);
    record_.append(bytes.substr(used, n));
    used += n;
    fragmentLeft_ -= static_cast<uint32_t>(n);
    // A zero-length fragment ends here at once, right after its header.
    if (fragmentLeft_ == 0) {
      inFragment_ = false;
      complete_ = lastFragment_;
    }
  }
  return used;
}

std::string RecordReader::Take() {
  // Clears complete_ so Feed goes on with the next record; tooLong_ is left as it is.
  complete_ = false;
  std::string record;
  record.swap(record_);
  return record;
}

}  // namespace server::vxi11
