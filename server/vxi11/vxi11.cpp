/*
 * Serves VXI-11 over TCP. The Service opens listeners for the portmapper, core and abort channels,
 * plus UDP portmapper sockets, and turns each accepted connection into a Channel. A Channel
 * reassembles RPC records, answers one call at a time, and dispatches by its kind. A core
 * channel's CREATE_LINK makes a Link: a server session (SessionStream) that device_write feeds and
 * device_read drains, with a steady_timer for time-outs. Link::Serve is called after every change.
 * It completes a waiting write or read, asks the server for a turn, and raises a service request
 * through the channel's Interrupts, which calls the client back. Service::links_ maps ids to weak
 * pointers so that the abort channel, a separate connection, can reach links owned by core
 * channels.
 */
#include "server/vxi11/vxi11.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>

#include "server/log.h"
#include "server/options.h"
#include "server/server.h"
#include "server/session_stream.h"
#include "protocol/plain_text.h"
#include "scpi/text.h"

namespace server::vxi11 {

namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Device_ErrorCode: only the standard ones, which every client knows.
enum DeviceError : uint32_t {
  // The values sent as the error word that opens most core and abort results.
  kNoError = 0,
  kNotAccessible = 3,
  kInvalidLink = 4,
  kParameterError = 5,
  kChannelNotEstablished = 6,
  kNotSupported = 8,
  kOutOfResources = 9,
  kLockedByAnother = 11,
  kNoLockHeld = 12,
  kIoTimeout = 15,
  kAbort = 23,
  // Returned when CREATE_INTR_CHAN finds an interrupt channel already open on this connection.
  kChannelEstablished = 29,
};

// Device_Flags
constexpr int32_t kWaitLock = 1;
// Device_Flags bits, tested with & against the call's flags word.
constexpr int32_t kEnd = 8;
constexpr int32_t kTermCharSet = 128;
// device_read's reasons
constexpr uint32_t kRequestCount = 1;
// The reasons are bits and FinishRead ORs them together. A read that stops on the termination
// character, which is also the message's closing LF at exactly requestSize bytes, gets 2|4|1 = 7.
constexpr uint32_t kCharacter = 2;
constexpr uint32_t kEndOfMessage = 4;

// The core program's procedures; CoreCall answers any number not listed here with PROC_UNAVAIL.
enum CoreProcedure : uint32_t {
  kCreateLink = 10,
  kDeviceWrite = 11,
  kDeviceRead = 12,
  kReadStatusByte = 13,
  kTrigger = 14,
  kClear = 15,
  kRemote = 16,
  kLocal = 17,
  kLock = 18,
  kUnlock = 19,
  kEnableSrq = 20,
  kDoCommand = 22,
  kDestroyLink = 23,
  kCreateInterruptChannel = 25,
  kDestroyInterruptChannel = 26,
};
// kDeviceAbort is procedure 1 of the abort program. kInterruptSrq is a procedure of the client's
// interrupt program, which only the server calls.
constexpr uint32_t kDeviceAbort = 1;
constexpr uint32_t kInterruptSrq = 30;

// CreateLink compares the requested device name with this one, ignoring ASCII case.
constexpr const char* kDeviceName = "inst0";
// A longer handle in device_enable_srq fails the argument read and gets GARBAGE_ARGS.
constexpr size_t kMaxSrqHandle = 40;
// The only host family that CreateInterrupts accepts; any other value gets NOT_SUPPORTED.
constexpr uint32_t kFamilyTcp = 0;
// Service requests a slow interrupt channel may hold; more are dropped.
constexpr size_t kMaxQueuedRequests = 16;
// The time between lock attempts while a lock wait is under way: a lock_timeout of 1000 ms allows
// about 50 tries.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

// Writes each word in turn, so Results({kInvalidLink, 0}) gives 8 bytes.
std::string Results(std::initializer_list<uint32_t> values) {
  std::string out;
  XdrWriter w(out);
  for (const uint32_t v : values) w.U32(v);
  return out;
}

// The reply for a call of a program other than the one served here, or of
// another version of it; nullopt when it is the one.
std::optional<std::string> WrongProgram(const Call& call, uint32_t program, uint32_t version) {
  // PROG_MISMATCH names the one version served as both the lowest and the highest.
  if (call.program != program) return ErrorReply(call.xid, rpc::kProgUnavail);
  if (call.version != version) return ProgramMismatchReply(call.xid, version, version);
  return std::nullopt;
}

}  // namespace

// The interrupt channel a client asked for: the server calls its
// device_intr_srq over TCP, one call at a time, and reads the replies only
// to drop them.
class Interrupts : public std::enable_shared_from_this<Interrupts> {
 public:
  // The object must be owned by a shared_ptr before Connect or Request is called, since their
  // handlers take shared_from_this().
  Interrupts(asio::io_context& io, tcp::endpoint host, uint32_t program, uint32_t version, Log& log)
      : socket_(io), host_(host), program_(program), version_(version), log_(log) {}

  // Requests queued before the connection is made wait in queue_, and Flush sends them once
  // connected_ is set.
  void Connect() {
    socket_.async_connect(host_, [self = shared_from_this()](const asio::error_code& error) {
      // After Close, the handler still runs, usually with an abort error. closed_ is checked first
      // so that no failure is logged for a channel that was closed on purpose.
      if (self->closed_) return;
      if (error) {
        self->log_.Failure("vxi-11: the interrupt channel to " + FormatEndpoint(self->host_) +
                           " cannot be opened: " + error.message());
        self->Close();
        return;
      }
      self->connected_ = true;
      // Replies are read and thrown away. Reading them also lets an error or the client's close be
      // seen, and then Close runs.
      self->DropReplies();
      self->Flush();
    });
  }

  // device_intr_srq with the link's handle.
  void Request(std::string_view handle) {
    // The queue counts the record being sent, so at most 16 records wait; further requests are
    // lost until the queue drains.
    if (closed_ || queue_.size() >= kMaxQueuedRequests) return;
    std::string args;
    XdrWriter(args).Opaque(handle);
    // Each request gets the next xid, starting from 1; the reply is never matched against it.
    queue_.push_back(Record(CallMessage(nextXid_++, program_, version_, kInterruptSrq, args)));
    Flush();
  }

  // Pending handlers see closed_ and stop, and the cleared queue means Flush has nothing more to
  // send.
  void Close() {
    closed_ = true;
    queue_.clear();
    asio::error_code ignored;
    socket_.close(ignored);
  }

 private:
  // One write at a time. The front record stays in the deque until its write completes, because
  // asio::buffer refers to its bytes; push_back on a deque leaves references to existing elements
  // valid.
  void Flush() {
    if (!connected_ || writing_ || closed_ || queue_.empty()) return;
    writing_ = true;
    asio::async_write(socket_, asio::buffer(queue_.front()),
                      [self = shared_from_this()](const asio::error_code& error, size_t) {
                        self->writing_ = false;
                        if (self->closed_) return;
                        if (error) {
                          self->Close();
                          return;
                        }
                        self->queue_.pop_front();
                        self->Flush();
                      });
  }

  // Keeps one read pending for as long as the socket is open, and reads again after every chunk.
  void DropReplies() {
    socket_.async_read_some(asio::buffer(discard_),
                            [self = shared_from_this()](const asio::error_code& error, size_t) {
                              if (self->closed_) return;
                              if (error) {
                                self->Close();
                                return;
                              }
                              self->DropReplies();
                            });
  }

  tcp::socket socket_;
  tcp::endpoint host_;
  uint32_t program_;
  uint32_t version_;
  Log& log_;
  std::deque<std::string> queue_;  // records to send, the first one being sent
  std::array<char, 256> discard_{};
  uint32_t nextXid_ = 1;
  bool connected_ = false;
  bool writing_ = false;
  bool closed_ = false;
};

// One link: a session of the server's, as a raw connection is, driven by
// device_write and device_read instead of a byte stream. Its lines run in
// the server's turns. At most one write, read or lock wait is under way at a
// time, since a channel answers one call at a time.
class Link final : public Client, public std::enable_shared_from_this<Link> {
 public:
  using WriteDone = std::function<void(uint32_t error, uint32_t size)>;
  using ReadDone = std::function<void(uint32_t error, uint32_t reason, std::string data)>;
  using LockDone = std::function<void(uint32_t error)>;

  // The session stream is built in place from the server's instrument and the peer name; the timer
  // runs on the service's io_context.
  Link(Service& service, std::weak_ptr<Channel> channel, int32_t id, const std::string& peer)
      : service_(service),
        channel_(std::move(channel)),
        id_(id),
        stream_(std::in_place, service.server_.instrument(), peer),
        timer_(service.io_) {}

  int32_t id() const { return id_; }

  // Must be called once the link is owned by a shared_ptr, since the line-end callback takes
  // shared_from_this().
  void Begin() {
    stream_->OnLineEnd([this](std::string_view failure) {
      if (!failure.empty()) {
        service_.server_.log().Failure(
            stream_->peer() + " (vxi-11 link " + std::to_string(id_) +
            "): internal failure, the line was ended: " + std::string(failure));
      }
      // Outside a turn, Serve is posted so that it runs after the current handler. Inside Turn,
      // Serve is skipped here, because Turn calls it itself once RunLine returns.
      if (!inTurn_) asio::post(service_.io_, [self = shared_from_this()] { self->Serve(); });
    });
  }

  // The session ends (its locks go with it); a call under way gets no reply.
  void End(const std::string& why) {
    // A second End does nothing. Bumping operation_ makes any queued timer handler do nothing. The
    // cleared callbacks mean the call under way is never answered. Leave balances the Admit made
    // in CreateLink. The owning Channel's links_ still holds the link, and its caller removes it.
    if (!stream_) return;
    service_.server_.log().Event("disconnected " + stream_->peer() + " (vxi-11 link " +
                                 std::to_string(id_) + (why.empty() ? "" : ", " + why) + ")");
    ++operation_;
    timer_.cancel();
    writeDone_ = nullptr;
    readDone_ = nullptr;
    lockDone_ = nullptr;
    stream_.reset();
    service_.server_.Leave();
    service_.links_.erase(id_);
  }

  // inTurn_ is set only while RunLine runs, so a line ending inside it does not post a second
  // Serve.
  void Turn() override {
    if (!stream_) return;
    inTurn_ = true;
    stream_->RunLine();
    inTurn_ = false;
    Serve();
  }

  // The bytes join the input; the reply comes once all of them were taken
  // by the session (their lines started), or at the time-out with the count
  // taken, the rest dropped. END ends the message as a LF does.
  void Write(std::string data, bool end, uint32_t ioTimeout, WriteDone done) {
    // The size is recorded before END's LF is added, so the count reported never counts that LF.
    // For example, "*IDN?" with END is fed as 6 bytes and reported as at most 5.
    writeSize_ = data.size();
    if (end && (data.empty() || data.back() != '\n')) data += '\n';
    writeTotal_ = data.size();
    stream_->Received(data);
    writeDone_ = std::move(done);
    // The timer is set before Serve, because Serve may finish the write at once, and FinishWrite
    // must then cancel this timer, not an older one.
    Expire(ioTimeout, [](Link& link) { link.FinishWrite(kIoTimeout); });
    Serve();
  }

  // The next answer, up to requestSize bytes and, when asked, up to the
  // termination character; waits up to ioTimeout for one.
  void Read(uint32_t requestSize, uint32_t ioTimeout, bool termCharSet, char termChar,
            ReadDone done) {
    // A zero request size is answered at once with REQUEST_COUNT and no data, and the waiting
    // answers are left untouched.
    if (requestSize == 0) {
      done(kNoError, kRequestCount, {});
      return;
    }
    requestSize_ = requestSize;
    termCharSet_ = termCharSet;
    termChar_ = termChar;
    readDone_ = std::move(done);
    Expire(ioTimeout, [](Link& link) { link.FinishRead(kIoTimeout); });
    Serve();
  }

  // device_abort: the write, read or lock wait under way ends.
  void Abort() {
    // Each Finish method returns when nothing of its kind waits, so only the operation under way,
    // if any, gets ABORT; the abort call itself is answered by the abort channel.
    FinishWrite(kAbort);
    FinishRead(kAbort);
    FinishLock(kAbort);
  }

  void Clear() {
    stream_->Clear();
    Serve();
  }

  uint8_t ReadStatusByte() {
    // The session is told whether answers wait to be read. Storing the request bit here means
    // Serve raises a service request only when the bit rises again after this read.
    const uint8_t stb = stream_->session().ReadStatusByte(!stream_->Answers().empty());
    requesting_ = (stb & kRequestBit) != 0;
    return stb;
  }

  // SYSTem:LOCK:REQuest? for the link's session; with wait, tries again
  // until lockTimeout.
  void Lock(bool wait, uint32_t lockTimeout, LockDone done) {
    // One attempt is made at once. A wait follows only when another session holds the lock, the
    // wait flag is set and the timeout is nonzero. NoSwitch gives NOT_ACCESSIBLE and is never
    // waited on.
    const uint32_t error = TryLock();
    if (error != kLockedByAnother || !wait || lockTimeout == 0) {
      done(error);
      return;
    }
    lockDone_ = std::move(done);
    lockDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockTimeout);
    PollLock();
  }

  // false, when this session holds no lock, becomes NO_LOCK_HELD in CoreCall.
  bool Unlock() { return stream_->session().ReleaseLock(); }

  // The handle is stored as sent, and Serve passes it in every device_intr_srq while the service
  // request is enabled.
  void EnableServiceRequest(bool enable, std::string handle) {
    srqEnabled_ = enable;
    srqHandle_ = std::move(handle);
  }

 private:
  static constexpr uint8_t kRequestBit = 64;

  // Replies to what waits and can be answered, asks for a turn when lines
  // wait, and calls the client back when the request bit rose.
  void Serve();

  // Runs then(*this) after ms, unless the operation ends first.
  void Expire(uint32_t ms, void (*then)(Link&)) {
    // Each operation gets a new number. A timer handler that was already queued when its operation
    // finished compares numbers and does nothing, as it also does once End has reset stream_.
    const uint64_t operation = ++operation_;
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = shared_from_this(), operation, then](const asio::error_code& error) {
      if (!error && self->stream_ && self->operation_ == operation) then(*self);
    });
  }

  void FinishWrite(uint32_t error) {
    if (!writeDone_) return;
    ++operation_;
    timer_.cancel();
    // taken is what was fed minus what the stream still holds. If 6 bytes were fed and 2 are held,
    // 4 were taken, and min(4, 5) = 4 is reported.
    const size_t taken = writeTotal_ - stream_->Held();
    stream_->DropReceived();  // the client learns from the size what was not taken
    // The callback is cleared before it is called, so a Serve during the reply finds no write
    // waiting.
    std::exchange(writeDone_, nullptr)(error, static_cast<uint32_t>(std::min(taken, writeSize_)));
  }

  void FinishRead(uint32_t error) {
    if (!readDone_) return;
    ++operation_;
    timer_.cancel();
    const ReadDone done = std::exchange(readDone_, nullptr);
    if (error != kNoError) {
      done(error, 0, {});
      return;
    }
    // Up to the end of the first answer, which is the end of a message.
    const std::string_view answers = stream_->Answers();
    // The first LF ends the first answer. With answers "ABC\nDEF\n", message is 4: a request size
    // of 10 returns "ABC\n" with END, and a request size of 2 returns "AB" with REQUEST_COUNT.
    const size_t message = answers.find('\n') + 1;
    size_t n = std::min<size_t>(message, requestSize_);
    uint32_t reason = 0;
    if (termCharSet_) {
      // Only the part already bounded is searched. With "ABC\n", a request size of 10 and term
      // char 'B', n becomes 2 and the reason is CHARACTER alone.
      const size_t at = answers.substr(0, n).find(termChar_);
      if (at != std::string_view::npos) {
        n = at + 1;
        reason |= kCharacter;
      }
    }
    if (n == message) reason |= kEndOfMessage;
    if (n == requestSize_) reason |= kRequestCount;
    std::string data(answers.substr(0, n));
    // Only n bytes are removed, so the next read continues with the rest of the same answer.
    stream_->TakeAnswers(n);
    done(kNoError, reason, std::move(data));
    Serve();  // room for more answers: lines may run again
  }

  uint32_t TryLock() {
    switch (stream_->session().RequestLock()) {
      case scpi::Session::LockResult::Locked: return kNoError;
      case scpi::Session::LockResult::HeldByOther: return kLockedByAnother;
      case scpi::Session::LockResult::NoSwitch: break;
    }
    return kNotAccessible;
  }

  // Each attempt is a new operation. A LOCKED_BY_ANOTHER result retries every kLockPoll until
  // lockDeadline_. Any other result, or LOCKED_BY_ANOTHER after the deadline, ends the wait with
  // that result.
  void PollLock() {
    const uint64_t operation = ++operation_;
    timer_.expires_after(kLockPoll);
    timer_.async_wait([self = shared_from_this(), operation](const asio::error_code& error) {
      if (error || !self->stream_ || self->operation_ != operation) return;
      const uint32_t result = self->TryLock();
      if (result == kLockedByAnother && std::chrono::steady_clock::now() < self->lockDeadline_) {
        self->PollLock();
      } else {
        self->FinishLock(result);
      }
    });
  }

  // Reached from PollLock or Abort; the pending lock callback replies to the core channel.
  void FinishLock(uint32_t error) {
    if (!lockDone_) return;
    ++operation_;
    timer_.cancel();
    std::exchange(lockDone_, nullptr)(error);
  }

  Service& service_;
  // A weak pointer, since the Channel owns its links through shared_ptr; the link reaches it only
  // to send service requests.
  std::weak_ptr<Channel> channel_;
  int32_t id_;
  std::optional<SessionStream> stream_;  // reset when the link ends
  asio::steady_timer timer_;             // the time-out of what is under way
  uint64_t operation_ = 0;               // counts operations, so a late timer is ignored
  // Tells the line-end callback whether Turn will call Serve itself.
  bool inTurn_ = false;

  WriteDone writeDone_;
  size_t writeSize_ = 0;   // the bytes the client sent
  size_t writeTotal_ = 0;  // with the LF that END added
  ReadDone readDone_;
  // The request size and termination settings of the read under way, used by FinishRead.
  uint32_t requestSize_ = 0;
  bool termCharSet_ = false;
  char termChar_ = '\n';
  LockDone lockDone_;
  // The time after which PollLock stops retrying and reports LOCKED_BY_ANOTHER.
  std::chrono::steady_clock::time_point lockDeadline_;

  bool srqEnabled_ = false;
  std::string srqHandle_;
  bool requesting_ = false;  // the status byte's request bit, as last seen
};

// One TCP connection to the portmapper, the core or the abort channel: RPC
// records in, one call answered at a time, replies out. The core channel's
// links and interrupt channel belong to the connection and end with it.
class Channel : public std::enable_shared_from_this<Channel> {
 public:
  // Begin must follow construction inside a shared_ptr, since every handler takes
  // shared_from_this().
  Channel(Service& service, Service::Kind kind, tcp::socket socket, std::string peer)
      : service_(service), kind_(kind), socket_(std::move(socket)), peer_(std::move(peer)) {}

  void Begin() { Read(); }

  // Only the first call acts. self keeps this object alive while its entry in channels_, which may
  // be the last owner, is erased. The links end with the same reason, and their pending calls get
  // no reply.
  void Close(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    const std::shared_ptr<Channel> self = shared_from_this();
    for (const std::shared_ptr<Link>& link : links_) link->End(why);
    links_.clear();
    if (interrupts_) interrupts_->Close();
    asio::error_code ignored;
    socket_.close(ignored);
    service_.channels_.erase(self);
  }

  void ServiceRequest(std::string_view handle) {
    if (interrupts_) interrupts_->Request(handle);
  }

 private:
  // Keeps reading while a call waits too, so a client that goes is seen at
  // once; the next calls wait, a record's worth at most.
  void Read() {
    // Reading stops once kMaxRecord bytes wait unparsed, so a client that sends calls without
    // reading the replies cannot make this buffer grow without limit; Parse calls Read again after
    // taking bytes.
    if (reading_ || closed_ || unparsed_.size() >= kMaxRecord) return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(input_),
                            [self = shared_from_this()](const asio::error_code& error, size_t n) {
                              self->reading_ = false;
                              if (self->closed_) return;
                              if (error) {
                                // An end of file is an ordinary disconnect and is logged with no
                                // reason.
                                self->Close(error == asio::error::eof ? "" : error.message());
                                return;
                              }
                              self->unparsed_.append(self->input_.data(), n);
                              self->Parse();
                            });
  }

  void Parse() {
    // busy_ halts the loop while a call waits for its reply. Feed takes only up to the end of one
    // record, so the bytes of the next record stay in unparsed_ until the reply has gone.
    while (!busy_ && !closed_ && !unparsed_.empty()) {
      const size_t used = reader_.Feed(unparsed_);
      unparsed_.erase(0, used);
      if (reader_.TooLong()) {
        service_.server_.log().Failure(peer_ + ": vxi-11: a record longer than " +
                                       std::to_string(kMaxRecord) +
                                       " bytes; the connection is closed");
        Close("record too long");
        return;
      }
      if (reader_.Complete()) Dispatch(reader_.Take());
    }
    Read();
  }

  // The record is shared with the handler so that its bytes outlive the write. busy_ is cleared
  // only after the write completes, so the next call is parsed only then and replies never
  // interleave.
  void Reply(std::string message) {
    if (closed_) return;
    auto record = std::make_shared<std::string>(Record(message));
    asio::async_write(socket_, asio::buffer(*record),
                      [self = shared_from_this(), record](const asio::error_code& error, size_t) {
                        if (self->closed_) return;
                        if (error) {
                          self->Close(error.message());
                          return;
                        }
                        self->busy_ = false;
                        self->Parse();
                      });
  }

  void Dispatch(const std::string& record) {
    CallParse parsed = ParseCall(record);
    // busy_ stays false, so Parse goes on to the next record.
    if (parsed.kind == CallParse::Kind::Drop) return;  // not a call: nothing to answer
    // Set before any reply. For a write, read or lock wait, it stays set until that operation's
    // callback replies.
    busy_ = true;
    if (parsed.kind == CallParse::Kind::Reject) {
      Reply(std::move(parsed.reply));
      return;
    }
    const Call& call = parsed.call;
    switch (kind_) {
      case Service::Kind::Portmap:
        if (std::optional<std::string> wrong =
                WrongProgram(call, kPortmapProgram, kPortmapVersion)) {
          Reply(std::move(*wrong));
        } else {
          Reply(PortmapReply(call, service_.Mappings()));
        }
        return;
      case Service::Kind::Abort:
        if (std::optional<std::string> wrong = WrongProgram(call, kAbortProgram, kDeviceVersion)) {
          Reply(std::move(*wrong));
        } else {
          AbortCall(call);
        }
        return;
      case Service::Kind::Core:
        if (std::optional<std::string> wrong = WrongProgram(call, kCoreProgram, kDeviceVersion)) {
          Reply(std::move(*wrong));
        } else {
          CoreCall(call);
        }
        return;
    }
  }

  // Links are looked up in the service-wide map, because they belong to the client's core channel,
  // not to this connection. A link that is absent or has ended gets INVALID_LINK, and the abort
  // reply goes out at once.
  void AbortCall(const Call& call) {
    XdrReader args(call.args);
    switch (call.procedure) {
      case 0: Reply(SuccessReply(call.xid, {})); return;
      case kDeviceAbort: {
        const int32_t id = args.I32();
        if (!args.ok()) break;
        const auto found = service_.links_.find(id);
        const std::shared_ptr<Link> link =
            found != service_.links_.end() ? found->second.lock() : nullptr;
        if (link) link->Abort();
        Reply(SuccessReply(call.xid, Results({link ? kNoError : kInvalidLink})));
        return;
      }
      default: Reply(ErrorReply(call.xid, rpc::kProcUnavail)); return;
    }
    // Reached only through the breaks taken when the arguments run short.
    Reply(ErrorReply(call.xid, rpc::kGarbageArgs));
  }

  // Only this connection's links are searched, so an id created on another core channel gets
  // INVALID_LINK here.
  Link* FindLink(int32_t id) {
    for (const std::shared_ptr<Link>& link : links_) {
      if (link->id() == id) return link.get();
    }
    return nullptr;
  }

  void CoreCall(const Call& call) {
    const uint32_t xid = call.xid;
    // The lambda holds the channel, so a reply deferred by a write, read or lock wait still has
    // its channel; Reply does nothing if the channel has closed meanwhile.
    const auto reply = [self = shared_from_this(), xid](std::string results) {
      self->Reply(SuccessReply(xid, results));
    };
    // Sends a result made of the error word alone.
    const auto error = [reply](uint32_t code) { reply(Results({code})); };
    XdrReader args(call.args);

    switch (call.procedure) {
      case 0: reply({}); return;
      case kCreateLink: {
        args.I32();  // the client's id
        const bool lockDevice = args.Bool();
        const uint32_t lockTimeout = args.U32();
        // The device name may be as long as a record; only the first 64 bytes of it are logged.
        const std::string_view device = args.Opaque(kMaxRecord);
        if (!args.ok()) break;
        CreateLink(device, lockDevice, lockTimeout, reply);
        return;
      }
      case kDeviceWrite: {
        const int32_t id = args.I32();
        const uint32_t ioTimeout = args.U32();
        args.U32();  // lock_timeout: a lock never holds up a write
        const int32_t flags = args.I32();
        const std::string_view data = args.Opaque(kMaxRecord);
        if (!args.ok()) break;
        Link* link = FindLink(id);
        if (link == nullptr) {
          reply(Results({kInvalidLink, 0}));
          return;
        }
        // The data is copied, because the view points into the record, which does not outlive
        // Dispatch.
        link->Write(std::string(data), (flags & kEnd) != 0, ioTimeout,
                    [reply](uint32_t e, uint32_t size) {
                      reply(Results({e, size}));
                    });
        return;
      }
      case kDeviceRead: {
        const int32_t id = args.I32();
        const uint32_t requestSize = args.U32();
        const uint32_t ioTimeout = args.U32();
        args.U32();  // lock_timeout
        const int32_t flags = args.I32();
        // Only the low byte of term_char is used.
        const uint32_t termChar = args.U32();
        if (!args.ok()) break;
        // DEVICE_READ results: error, reason, then the data as opaque bytes.
        const auto done = [reply](uint32_t e, uint32_t reason, std::string data) {
          std::string results;
          XdrWriter w(results);
          w.U32(e);
          w.U32(reason);
          w.Opaque(data);
          reply(std::move(results));
        };
        Link* link = FindLink(id);
        if (link == nullptr) {
          done(kInvalidLink, 0, {});
          return;
        }
        link->Read(requestSize, ioTimeout, (flags & kTermCharSet) != 0,
                   static_cast<char>(termChar & 0xFF), done);
        return;
      }
      case kReadStatusByte:
      case kTrigger:
      case kClear:
      case kRemote:
      case kLocal: {
        // Device_GenericParms: link, flags, lock_timeout, io_timeout.
        const int32_t id = args.I32();
        args.I32();
        args.U32();
        args.U32();
        if (!args.ok()) break;
        Link* link = FindLink(id);
        // READ_STB is the only one of these procedures with a second result word: 0 when the link
        // is not found.
        if (call.procedure == kReadStatusByte) {
          reply(link != nullptr ? Results({kNoError, link->ReadStatusByte()})
                                : Results({kInvalidLink, 0}));
          return;
        }
        if (link == nullptr) {
          error(kInvalidLink);
        } else if (call.procedure == kTrigger) {
          error(kNotSupported);  // the command language has no trigger
        } else {
          if (call.procedure == kClear) link->Clear();
          error(kNoError);  // remote and local: there is no front panel
        }
        return;
      }
      case kLock: {
        const int32_t id = args.I32();
        const int32_t flags = args.I32();
        const uint32_t lockTimeout = args.U32();
        if (!args.ok()) break;
        Link* link = FindLink(id);
        if (link == nullptr) {
          error(kInvalidLink);
          return;
        }
        // The lock's result goes back as a single error word, once the lock is taken or the wait
        // ends.
        link->Lock((flags & kWaitLock) != 0, lockTimeout, error);
        return;
      }
      case kUnlock:
      case kDestroyLink: {
        const int32_t id = args.I32();
        if (!args.ok()) break;
        Link* link = FindLink(id);
        if (link == nullptr) {
          error(kInvalidLink);
        } else if (call.procedure == kUnlock) {
          error(link->Unlock() ? kNoError : kNoLockHeld);
        } else {
          // End runs while links_ still holds the link; erasing it afterwards drops this channel's
          // reference.
          link->End("");
          std::erase_if(links_, [id](const auto& l) { return l->id() == id; });
          error(kNoError);
        }
        return;
      }
      case kEnableSrq: {
        const int32_t id = args.I32();
        const bool enable = args.Bool();
        // A handle of more than kMaxSrqHandle bytes fails ok() and gets GARBAGE_ARGS.
        const std::string_view handle = args.Opaque(kMaxSrqHandle);
        if (!args.ok()) break;
        Link* link = FindLink(id);
        if (link != nullptr) link->EnableServiceRequest(enable, std::string(handle));
        error(link != nullptr ? kNoError : kInvalidLink);
        return;
      }
      case kDoCommand: {
        // DO_CMD gets NOT_SUPPORTED with empty data_out.
        std::string results = Results({kNotSupported});
        XdrWriter(results).Opaque({});
        reply(std::move(results));
        return;
      }
      case kCreateInterruptChannel: {
        const uint32_t hostAddress = args.U32();
        const uint32_t hostPort = args.U32();
        const uint32_t program = args.U32();
        const uint32_t version = args.U32();
        const uint32_t family = args.U32();
        if (!args.ok()) break;
        error(CreateInterrupts(hostAddress, hostPort, program, version, family));
        return;
      }
      case kDestroyInterruptChannel:
        // Destroying a channel that was never created gets CHANNEL_NOT_ESTABLISHED.
        if (!interrupts_) {
          error(kChannelNotEstablished);
          return;
        }
        interrupts_->Close();
        interrupts_.reset();
        error(kNoError);
        return;
      default: Reply(ErrorReply(xid, rpc::kProcUnavail)); return;
    }
    // Reached through the breaks taken when an argument read fails.
    Reply(ErrorReply(xid, rpc::kGarbageArgs));
  }

  template <typename ReplyFn>
  void CreateLink(std::string_view device, bool lockDevice, uint32_t lockTimeout,
                  const ReplyFn& reply) {
    // CREATE_LINK results are error, link id, abort port and max receive size; a refused link
    // reports id 0.
    const auto answer = [this, reply](uint32_t error, int32_t id) {
      reply(Results({error, static_cast<uint32_t>(id), service_.abortPort_, kMaxReceiveSize}));
    };
    if (!protocol::EqualsIgnoringAsciiCase(device, kDeviceName)) {
      service_.server_.log().Event("refused a vxi-11 link from " + peer_ + ": no device '" +
                                   std::string(device.substr(0, 64)) + "' (the device is " +
                                   kDeviceName + ")");
      answer(kNotAccessible, 0);
      return;
    }
    // Admit applies the server's client limit, and End's Leave releases it.
    if (!service_.server_.Admit(peer_)) {
      answer(kOutOfResources, 0);
      return;
    }
    const int32_t id = service_.NewLinkId();
    auto link = std::make_shared<Link>(service_, weak_from_this(), id, peer_);
    links_.push_back(link);
    service_.links_[id] = link;
    service_.server_.log().Event("connected " + peer_ + " (vxi-11 link " + std::to_string(id) +
                                 ")");
    link->Begin();
    if (!lockDevice) {
      answer(kNoError, id);
      return;
    }
    // The reply waits for the lock. If the lock is refused or times out, the link is ended and
    // removed, and id 0 is sent. The lambda holds the link while the wait is under way.
    link->Lock(true, lockTimeout, [self = shared_from_this(), link, answer](uint32_t error) {
      if (error != kNoError) {
        link->End("its lock was refused");
        std::erase(self->links_, link);
      }
      answer(error, error == kNoError ? link->id() : 0);
    });
  }

  // The interrupt channel goes to the client's own address only, so that no
  // client can send the server's calls elsewhere.
  uint32_t CreateInterrupts(uint32_t hostAddress, uint32_t hostPort, uint32_t program,
                            uint32_t version, uint32_t family) {
    // The checks run in this order: an existing channel, then the family, then the address and
    // port.
    if (interrupts_) return kChannelEstablished;
    if (family != kFamilyTcp) return kNotSupported;
    asio::error_code ignored;
    asio::ip::address peer = socket_.remote_endpoint(ignored).address();
    // A client reaching an IPv6 socket over IPv4 appears as a v4-mapped address, and is turned
    // back into IPv4 so that it can be compared with the 32-bit host_addr. A client on IPv6 proper
    // always gets PARAMETER_ERROR.
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
      peer = asio::ip::make_address_v4(asio::ip::v4_mapped, peer.to_v6());
    }
    if (!peer.is_v4() || peer.to_v4().to_uint() != hostAddress || hostPort == 0 ||
        hostPort > 65535) {
      return kParameterError;
    }
    interrupts_ = std::make_shared<Interrupts>(service_.io_,
                                               tcp::endpoint(peer, static_cast<uint16_t>(hostPort)),
                                               program, version, service_.server_.log());
    interrupts_->Connect();
    return kNoError;
  }

  Service& service_;
  Service::Kind kind_;
  tcp::socket socket_;
  std::string peer_;
  std::array<char, 4096> input_{};
  std::string unparsed_;  // read, not yet taken by the record reader
  // A record over kMaxRecord makes TooLong() true, and Parse closes the connection.
  RecordReader reader_{kMaxRecord};
  bool reading_ = false;
  bool busy_ = false;  // a call waits for its reply
  bool closed_ = false;
  // The owning references to this connection's links; Service::links_ holds only weak ones.
  std::vector<std::shared_ptr<Link>> links_;
  // At most one interrupt channel per connection; CreateInterrupts refuses a second.
  std::shared_ptr<Interrupts> interrupts_;
};

void Link::Serve() {
  if (!stream_) return;
  // A write completes only when the stream holds none of its bytes.
  if (writeDone_ && stream_->Held() == 0) FinishWrite(kNoError);
  // A read completes as soon as any answer bytes wait.
  if (readDone_ && !stream_->Answers().empty()) FinishRead(kNoError);
  if (stream_->HasWork()) service_.server_.Ready(shared_from_this());
  // Only a rise of the request bit, with service requests enabled, sends device_intr_srq.
  // requesting_ is updated even when requests are disabled, so enabling them later does not fire
  // for a bit that was already set.
  const bool requesting =
      (stream_->session().StatusByte(!stream_->Answers().empty()) & kRequestBit) != 0;
  if (requesting && !requesting_ && srqEnabled_) {
    // The channel may already be gone while the link still exists, and then no request is sent.
    if (const std::shared_ptr<Channel> channel = channel_.lock()) {
      channel->ServiceRequest(srqHandle_);
    }
  }
  requesting_ = requesting;
}

Service::Service(asio::io_context& io, Server& server) : io_(io), server_(server) {
  // The weak pointer expires with the Service, so a server stop after it is destroyed does
  // nothing.
  server_.OnStop([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) Stop();
  });
}

Service::~Service() { Stop(); }

// The acceptor is kept only when it opened, so a failed open leaves acceptors_ unchanged.
std::optional<std::string> Service::Open(Kind kind, const tcp::endpoint& endpoint) {
  auto acceptor = std::make_unique<Acceptor>(io_);
  if (std::optional<std::string> error = OpenListener(*acceptor, endpoint)) return error;
  acceptors_.emplace_back(std::move(acceptor), kind);
  return std::nullopt;
}

// The endpoints' ports are ignored, and only their addresses are used. With the IPv4 wildcard and
// the loopback address both given, only the wildcard remains.
std::optional<std::string> Service::Listen(const std::vector<tcp::endpoint>& endpoints,
                                           uint16_t portmapPort) {
  // Each address once; one that a wildcard address of its family covers
  // already is left out, since both could not take the same port.
  std::vector<tcp::endpoint> addresses;
  for (const tcp::endpoint& endpoint : endpoints) {
    const asio::ip::address address = endpoint.address();
    const bool covered = std::any_of(endpoints.begin(), endpoints.end(), [&](const auto& e) {
      return e.address().is_unspecified() && e.address().is_v6() == address.is_v6() &&
             e.address() != address;
    });
    const bool seen = std::any_of(addresses.begin(), addresses.end(),
                                  [&](const auto& e) { return e.address() == address; });
    if (!covered && !seen) addresses.emplace_back(address, 0);
  }
  // The core and abort channels: a free port at the first address, the same
  // at the others.
  for (const Kind kind : {Kind::Core, Kind::Abort}) {
    // Port 0 lets the system choose a port at the first address, and each further address then
    // binds that same port.
    uint16_t port = 0;
    for (const tcp::endpoint& address : addresses) {
      const tcp::endpoint endpoint(address.address(), port);
      if (std::optional<std::string> error = Open(kind, endpoint)) {
        return "cannot listen on " + FormatEndpoint(endpoint) + " (vxi-11): " + *error;
      }
      asio::error_code ignored;
      port = acceptors_.back().first->local_endpoint(ignored).port();
    }
    (kind == Kind::Core ? corePort_ : abortPort_) = port;
  }

  std::string why;
  // When this server's own portmapper opens, nothing is registered with the system's.
  if (OpenPortmapper(addresses, portmapPort, why)) return std::nullopt;
  // Registration is tried only on the standard port, where the system's portmapper listens; with
  // another port, registered_ stays false and the warning is logged.
  if (portmapPort == kPortmapPort) Register(true);
  if (!registered_) {
#ifdef _WIN32
    const std::string what = "stop the program that holds the port";
#else
    const std::string what =
        "start rpcbind, or let tavolixd bind ports below 1024 (CAP_NET_BIND_SERVICE)";
#endif
    server_.log().Failure("warning: vxi-11: the portmapper cannot listen on port " +
                          std::to_string(portmapPort) + " (" + why +
                          ") and no system portmapper (rpcbind) took the registration, so "
                          "VXI-11 clients will not find this server; " +
                          what + ". The core channel serves on port " + std::to_string(corePort_));
  }
  // A portmapper that serves nowhere is only warned about; the core and abort channels still
  // serve.
  return std::nullopt;
}

// All or nothing: sockets gather in locals and move into the service only after every TCP and UDP
// socket has opened, so on failure the locals close them. A port of 0 is chosen by the first
// acceptor and reused by all the others.
bool Service::OpenPortmapper(const std::vector<tcp::endpoint>& addresses, uint16_t port,
                             std::string& why) {
  std::vector<std::unique_ptr<Acceptor>> tcpSockets;
  std::vector<std::unique_ptr<udp::socket>> udpSockets;
  for (const tcp::endpoint& address : addresses) {
    auto acceptor = std::make_unique<Acceptor>(io_);
    if (std::optional<std::string> error = OpenListener(*acceptor, {address.address(), port})) {
      why = *error;
      return false;
    }
    asio::error_code ignored;
    port = acceptor->local_endpoint(ignored).port();
    tcpSockets.push_back(std::move(acceptor));
  }
  // UDP only once TCP holds the port: never beside another portmapper.
  for (const tcp::endpoint& address : addresses) {
    auto socket = std::make_unique<udp::socket>(io_);
    asio::error_code error;
    const udp::endpoint endpoint(address.address(), port);
    socket->open(endpoint.protocol(), error);
    // An IPv6 socket is kept to IPv6 alone, so it does not claim the IPv4 port that a separate
    // IPv4 socket binds.
    if (!error && endpoint.address().is_v6()) socket->set_option(asio::ip::v6_only(true), error);
    if (!error) socket->bind(endpoint, error);
    if (!error) socket->non_blocking(true, error);  // a reply that cannot go at once is dropped
    if (error) {
      why = error.message();
      return false;
    }
    udpSockets.push_back(std::move(socket));
  }
  for (auto& acceptor : tcpSockets) acceptors_.emplace_back(std::move(acceptor), Kind::Portmap);
  udp_ = std::move(udpSockets);
  portmapPort_ = port;
  return true;
}

// Used both for this server's replies and for registration. The portmapper's own entries appear
// only when it serves, so during registration only the core and abort mappings go out.
std::vector<Mapping> Service::Mappings() const {
  std::vector<Mapping> mappings;
  if (portmapPort_ != 0) {
    mappings.push_back({kPortmapProgram, kPortmapVersion, kTcp, portmapPort_});
    mappings.push_back({kPortmapProgram, kPortmapVersion, kUdp, portmapPort_});
  }
  mappings.push_back({kCoreProgram, kDeviceVersion, kTcp, corePort_});
  mappings.push_back({kAbortProgram, kDeviceVersion, kTcp, abortPort_});
  return mappings;
}

// Each mapping is first unset, then set. If a call gets no answer, the loop stops at once and
// registered_ is left as it was. A refused set makes all false, and a warning is logged.
void Service::Register(bool set) {
  constexpr auto kTimeout = std::chrono::milliseconds(1000);
  bool all = true;
  for (const Mapping& m : Mappings()) {
    // A mapping left by a server that did not stop cleanly goes first.
    std::optional<bool> answer = CallSystemPortmapper(false, m, kTimeout);
    if (set && answer) answer = CallSystemPortmapper(true, m, kTimeout);
    if (!answer) return;  // none answers
    all = all && *answer;
  }
  if (!set) {
    registered_ = false;
    return;
  }
  registered_ = all;
  if (!all) {
    server_.log().Failure(
        "warning: vxi-11: the system's portmapper (rpcbind) refused to register this server");
  }
}

// One line per listening acceptor, plus one more when the system's portmapper holds the
// registration.
std::vector<std::string> Service::Announcements() const {
  std::vector<std::string> lines;
  for (const auto& [acceptor, kind] : acceptors_) {
    asio::error_code ignored;
    const std::string where = FormatEndpoint(acceptor->local_endpoint(ignored));
    switch (kind) {
      case Kind::Portmap: lines.push_back("vxi-11 portmapper on " + where); break;
      case Kind::Core: lines.push_back("vxi-11 core channel on " + where); break;
      case Kind::Abort: lines.push_back("vxi-11 abort channel on " + where); break;
    }
  }
  if (registered_) {
    lines.push_back("vxi-11 registered with the system's portmapper on 127.0.0.1:" +
                    std::to_string(kPortmapPort));
  }
  return lines;
}

// Must follow Listen, which fills acceptors_ and udp_. Each UDP socket gets its own buffer and
// sender address for its pending receive.
void Service::Start() {
  for (auto& [acceptor, kind] : acceptors_) Accept(*acceptor, kind);
  for (auto& socket : udp_) {
    datagrams_[socket.get()] = std::make_unique<Datagram>();
    Receive(*socket);
  }
}

// Ids are positive and never one in use: from 0 the first id is 1, and an id still held is
// skipped.
int32_t Service::NewLinkId() {
  while (links_.count(nextLink_) != 0 || nextLink_ <= 0) {
    nextLink_ = nextLink_ <= 0 ? 1 : nextLink_ + 1;
  }
  return nextLink_++;
}

void Service::Accept(Acceptor& acceptor, Kind kind) {
  // The handler refers to the acceptor, which acceptors_ keeps. After an error other than
  // cancellation, the next accept waits 100 ms, so an error that persists is retried at most ten
  // times a second.
  acceptor.async_accept([this, &acceptor, kind](const asio::error_code& error, tcp::socket socket) {
    if (stopped_ || error == asio::error::operation_aborted) return;
    if (error) {
      server_.log().Failure("vxi-11: cannot accept a connection: " + error.message());
      auto pause = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
      pause->async_wait([this, &acceptor, kind, pause](const asio::error_code&) {
        if (!stopped_) Accept(acceptor, kind);
      });
      return;
    }
    std::string peer = PeerOf(socket);
    // Each client may hold a core and an abort channel, with room for
    // portmapper look-ups besides.
    if (channels_.size() >= 2 * server_.MaxClients() + 4) {
      server_.log().Failure("refused " + peer + ": too many vxi-11 connections (--max-clients)");
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      WatchPeer(socket);
      asio::error_code ignored;
      // Disabling Nagle's algorithm sends small replies at once instead of holding them back.
      socket.set_option(tcp::no_delay(true), ignored);
      auto channel = std::make_shared<Channel>(*this, kind, std::move(socket), std::move(peer));
      channels_.insert(channel);
      channel->Begin();
    }
    Accept(acceptor, kind);
  });
}

// One receive at a time per socket, and its Datagram buffer is reused. The reply is sent
// synchronously. A rejected call gets the reject reply, and a dropped message gets an empty reply,
// so nothing is sent.
void Service::Receive(udp::socket& socket) {
  Datagram& datagram = *datagrams_.at(&socket);
  socket.async_receive_from(
      asio::buffer(datagram.bytes), datagram.sender,
      [this, &socket, &datagram](const asio::error_code& error, size_t n) {
        if (stopped_ || error == asio::error::operation_aborted) return;
        if (!error) {
          CallParse parsed = ParseCall(std::string_view(datagram.bytes.data(), n));
          std::string reply = std::move(parsed.reply);
          if (parsed.kind == CallParse::Kind::Call) {
            reply = WrongProgram(parsed.call, kPortmapProgram, kPortmapVersion)
                        .value_or(PortmapReply(parsed.call, Mappings()));
          }
          if (!reply.empty()) {
            asio::error_code ignored;
            socket.send_to(asio::buffer(reply), datagram.sender, 0, ignored);
          }
        }
        Receive(socket);  // a failed datagram (Windows reports an ICMP error so) ends nothing
      });
}

// Only the first call acts. Channels are iterated over a copy, because Close erases each from
// channels_. A registration is removed last, with the same calls Register makes.
void Service::Stop() {
  if (stopped_) return;
  stopped_ = true;
  for (const auto& [acceptor, kind] : acceptors_) {
    asio::error_code ignored;
    acceptor->close(ignored);
  }
  for (const auto& socket : udp_) {
    asio::error_code ignored;
    socket->close(ignored);
  }
  const std::set<std::shared_ptr<Channel>> channels = channels_;
  for (const std::shared_ptr<Channel>& channel : channels) channel->Close("server stopping");
  if (registered_) Register(false);
}

}  // namespace server::vxi11
