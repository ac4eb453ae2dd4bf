// tavolixd over loopback, next to a bare TCP echo of the same bytes in the
// same run: the round trip of *IDN? and ROUT:SCAN?, 10,000 queries
// pipelined on one connection, and 8 clients at once against one alone and
// against the echo's 8. Then ROUT:SCAN? on one switch while a client
// hammers the other, healthy and hung. Then tavolixd-demo as a process of
// its own: CPU ticks while 8 clients sit idle, and resident memory with 8
// clients against none.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "scpi/control_switches.h"
#include "hid/emulated/emulated_switch_bank.h"
#include "server/log.h"
#include "server/server.h"
#include "server/server_thread.h"

namespace {

// Queries sent in one pipelined batch; the same count divides the elapsed time into answers per
// second.
constexpr int kPipelined = 10000;
// Clients run at once in the clients benchmarks and left idle on the demo process; also printed in
// the summary lines.
constexpr int kClients = 8;
// Length of the window in which the demo's CPU ticks are sampled while its clients sit idle.
constexpr int kIdleSeconds = 10;

// ---- The two servers, each on a thread of its own --------------------------------------

// The server on two emulated switches, as tavolixd-demo runs it.
class InProcessServer {
 public:
  // Reset first, because the bank is a single instance shared by every benchmark, so each server
  // starts with only the two switches attached here.
  InProcessServer() {
    EmulatedSwitchBank::Instance().Reset();
    EmulatedSwitchBank::Instance().Attach();
    EmulatedSwitchBank::Instance().Attach();
    thread_ = std::make_unique<server::ServerThread>(switches_, 64, true);
  }
  uint16_t port() const { return thread_->port(); }

 private:
  // Declared before thread_, so it is built first and destroyed after the server thread is gone,
  // and the thread never sees a destroyed switches object.
  scpi::ControlSwitches switches_;
  std::unique_ptr<server::ServerThread> thread_;
};

// Sends back every byte it receives, on the same kind of loop and sockets.
class EchoServer {
 public:
  // Port 0 lets the kernel pick a free loopback port, read back by port(); the first accept is
  // queued before the loop thread starts running.
  EchoServer() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // The stop is posted onto the loop so it runs on the loop's own thread; run() then returns and
  // the join cannot wait forever.
  ~EchoServer() {
    asio::post(io_, [this] { io_.stop(); });
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Each handler holds a shared_ptr to its connection, so the connection lives while a read or
  // write is pending; after an error no new operation is queued, the last reference drops and the
  // socket closes.
  struct Echo : std::enable_shared_from_this<Echo> {
    explicit Echo(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    void Read() {
      // Only one read or write is outstanding per connection, so the buffer is never refilled
      // while its n bytes are still being written back.
      socket.async_read_some(asio::buffer(data),
                             [self = shared_from_this()](const asio::error_code& error, size_t n) {
                               if (error) return;
                               asio::async_write(self->socket, asio::buffer(self->data.data(), n),
                                                 [self](const asio::error_code& e, size_t) {
                                                   if (!e) self->Read();
                                                 });
                             });
    }
    asio::ip::tcp::socket socket;
    std::array<char, 4096> data{};
  };
  // Re-arms itself after every accepted connection and stops re-arming on the first accept error.
  void Accept() {
    acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket s) {
      if (error) return;
      // No delay, like the client's TCP_NODELAY, so a short line goes out at once instead of
      // waiting to be coalesced.
      s.set_option(asio::ip::tcp::no_delay(true));
      std::make_shared<Echo>(std::move(s))->Read();
      Accept();
    });
  }
  // Concurrency hint of one, matching the single thread that runs the loop.
  asio::io_context io_{1};
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// ---- A plain blocking client -----------------------------------------------------------

class Client {
 public:
  // ok_ stays false when connect fails; callers check ok() before sending.
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool ok() const { return ok_; }

  // send may write only part of the bytes, so it loops; MSG_NOSIGNAL turns a closed peer into an
  // error return instead of SIGPIPE.
  bool Send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `lines` LFs have come; false when the connection ends first.
  bool ReadLines(int lines) {
    // Counts LFs in whatever chunk arrives; bytes after the awaited LF are dropped, e.g. waiting
    // for 1 line and receiving 2 leaves lines at -1 and the second answer is lost, so callers wait
    // for every answer they provoked.
    while (lines > 0) {
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) return false;
      lines -= static_cast<int>(std::count(buffer_.data(), buffer_.data() + n, '\n'));
    }
    return true;
  }
  bool RoundTrip(const std::string& line) { return Send(line) && ReadLines(1); }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::array<char, 65536> buffer_{};
};

bench::Samples& R() { return bench::Recorded(); }

// Microseconds since t0, taken on the same monotonic clock as the start.
double ElapsedUs(long long t0) { return static_cast<double>(bench::MonotonicNs() - t0) / 1000.0; }

// ---- Round trip ------------------------------------------------------------------------

const char* const kQueries[] = {"*IDN?\n", "ROUT:SCAN?\n"};

// Works for either server, since both are default-constructible and expose port().
template <typename Server>
void RoundTrip(benchmark::State& state, const char* who) {
  Server server;
  Client client(server.port());
  // ROUT:SCAN? needs a switch: the first, with a pattern sent.
  if (!client.ok() || !client.RoundTrip("INST:NSEL 1;:ROUT:SCAN (@2,3,3);*OPC?\n")) {
    state.SkipWithError("no connection");
    return;
  }
  // Argument 0 selects *IDN?, 1 selects ROUT:SCAN?.
  const std::string query = kQueries[state.range(0)];
  // Drops the trailing LF, e.g. "rtt/server/ROUT:SCAN?", the key PrintSummary looks up.
  const std::string name = std::string("rtt/") + who + "/" + query.substr(0, query.size() - 1);
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    if (!client.RoundTrip(query)) state.SkipWithError("connection lost");
    const double us = ElapsedUs(t0);
    state.SetIterationTime(us * 1e-6);
    R().Add(name, us);
  }
}
void BM_RoundTripServer(benchmark::State& state) { RoundTrip<InProcessServer>(state, "server"); }
void BM_RoundTripEcho(benchmark::State& state) { RoundTrip<EchoServer>(state, "echo"); }

// ---- Pipelined -------------------------------------------------------------------------

// 10,000 queries written by one thread while this one reads the answers.
template <typename Server>
void Pipelined(benchmark::State& state, const char* who) {
  Server server;
  Client client(server.port());
  if (!client.ok() || !client.RoundTrip("INST:NSEL 1;:ROUT:SCAN (@2,3,3);*OPC?\n")) {
    state.SkipWithError("no connection");
    return;
  }
  std::string all;
  for (int i = 0; i < kPipelined; ++i) all += "ROUT:SCAN?\n";
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    // Writing on another thread keeps answers draining while the roughly 110,000 bytes of queries
    // are still going out, so neither side waits on a full socket buffer.
    std::thread writer([&] { client.Send(all); });
    const bool ok = client.ReadLines(kPipelined);
    writer.join();
    const double us = ElapsedUs(t0);
    if (!ok) state.SkipWithError("connection lost");
    state.SetIterationTime(us * 1e-6);
    // Stores throughput, not time: 10,000 answers in 50,000 us is recorded as 200,000 per second.
    R().Add(std::string("pipelined/") + who, static_cast<double>(kPipelined) / (us * 1e-6));
  }
}
void BM_PipelinedServer(benchmark::State& state) { Pipelined<InProcessServer>(state, "server"); }
void BM_PipelinedEcho(benchmark::State& state) { Pipelined<EchoServer>(state, "echo"); }

// ---- Clients at once -------------------------------------------------------------------

std::vector<double> g_alone;
// Per-round-trip microseconds gathered across all iterations: g_alone with one client, g_together
// with kClients, g_echoTogether against the echo.
std::vector<double> g_together;
std::vector<double> g_echoTogether;

// Takes a copy so sorting leaves the caller's samples alone; index is floor(p × size) clamped to
// the last, e.g. 16,000 samples at p 0.99 gives index 15,840. Empty input yields 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[at];
}

// `clients` clients, each doing 2,000 round trips of *IDN? at once.
template <typename Server>
void Clients(benchmark::State& state, std::vector<double>& out) {
  const int clients = static_cast<int>(state.range(0));
  Server server;
  for (auto _ : state) {
    // One vector per client, so threads append without locking; they are merged only after every
    // join.
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const long long t0 = bench::MonotonicNs();
    for (int c = 0; c < clients; ++c) {
      // A client whose connect or round trip fails just returns early and contributes fewer
      // samples; no error is reported.
      threads.emplace_back([&, c] {
        Client client(server.port());
        if (!client.ok()) return;
        for (int i = 0; i < 2000; ++i) {
          const long long s = bench::MonotonicNs();
          if (!client.RoundTrip("*IDN?\n")) return;
          times[static_cast<size_t>(c)].push_back(ElapsedUs(s));
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // Iteration time is the wall time until the slowest client finishes, thread start-up included.
    state.SetIterationTime(ElapsedUs(t0) * 1e-6);
    for (const auto& t : times) out.insert(out.end(), t.begin(), t.end());
  }
}
void BM_Clients(benchmark::State& state) {
  // Argument 1 fills g_alone, kClients fills g_together.
  Clients<InProcessServer>(state, state.range(0) == 1 ? g_alone : g_together);
}
void BM_ClientsEcho(benchmark::State& state) { Clients<EchoServer>(state, g_echoTogether); }

// ---- A neighbour that hangs -------------------------------------------------------------

std::vector<double> g_neighbourHealthy;
std::vector<double> g_neighbourHung;

// ROUT:SCAN? round trips on TVX0001 while another client hammers TVX0002,
// healthy (0) or hung (1).
void BM_HungNeighbour(benchmark::State& state) {
  const bool hung = state.range(0) == 1;
  InProcessServer server;
  EmulatedSwitchBank& bank = EmulatedSwitchBank::Instance();
  // Only the neighbour TVX0002 is made to hang; the measured client works on TVX0001.
  if (hung) bank.SetHanging("TVX0002");
  std::atomic<bool> stop{false};
  // Hammers TVX0002 with a set, a duty query and an error query per round trip until told to stop
  // or the connection fails.
  std::thread hammer([&] {
    Client client(server.port());
    if (!client.ok() || !client.RoundTrip("INST \"TVX0002\";*OPC?\n")) return;
    while (!stop && client.RoundTrip("ROUT:SCAN (@3,2);:MEAS:DUTY?;:SYST:ERR?\n")) {
    }
  });
  Client client(server.port());
  // Selects TVX0001 and sends it a scan so the timed ROUT:SCAN? has one to answer.
  if (!client.ok() || !client.RoundTrip("INST \"TVX0001\";:ROUT:SCAN (@2,3,3);*OPC?\n")) {
    state.SkipWithError("no connection");
  }
  std::vector<double>& out = hung ? g_neighbourHung : g_neighbourHealthy;
  for (auto _ : state) {
    const long long t0 = bench::MonotonicNs();
    if (!client.RoundTrip("ROUT:SCAN?\n")) state.SkipWithError("connection lost");
    const double us = ElapsedUs(t0);
    state.SetIterationTime(us * 1e-6);
    out.push_back(us);
  }
  // Stop is set before the hang is lifted: the released round trip returns, the loop sees stop and
  // exits; joining before lifting the hang would wait on the hung transfer.
  stop = true;
  bank.SetHanging("TVX0002", false);  // ends the transfer the hammer waits on
  hammer.join();
}

// ---- tavolixd-demo as a process: idle CPU and memory ----------------------------------

struct Process {
  // pid -1 and port 0 mark a demo that did not start; callers test port.
  pid_t pid = -1;
  uint16_t port = 0;
};

Process StartDemo() {
  int out[2];
  Process p;
  if (pipe(out) != 0) return p;
  p.pid = fork();
  if (p.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    const char* argv[] = {TAVOLIXD_DEMO_PATH, "--listen", "127.0.0.1:0", "--quiet", nullptr};
    execv(TAVOLIXD_DEMO_PATH, const_cast<char**>(argv));
    _exit(127);
  }
  // Closing the parent's write end lets read return 0 once the child's copy closes, instead of
  // blocking forever.
  close(out[1]);
  std::string text;
  char c = 0;
  while (text.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) text += c;
  close(out[0]);
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos)
    p.port = static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
  return p;
}

// waitpid reaps the child so it does not linger after SIGTERM.
void StopDemo(const Process& p) {
  kill(p.pid, SIGTERM);
  waitpid(p.pid, nullptr, 0);
}

// utime + stime, in clock ticks.
long long CpuTicks(pid_t pid) {
  // The command name in parentheses may hold spaces, so parsing starts after the last ')';
  // skipping ") " lands on field 3, which makes utime field 14 and stime field 15 as proc(5)
  // numbers them.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// The VmRSS line is in kB; atol skips the spaces after the tag. -1 when no such line is found.
long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Filled by MeasureIdleAndMemory and read by PrintSummary, which prints the idle lines only when
// measured is set.
struct IdleFigures {
  bool measured = false;
  long long idleTicks = 0;
  long rssNone = 0;
  long rssClients = 0;
} g_idle;

void MeasureIdleAndMemory() {
  // Port 0 means the demo did not report a port, so nothing is measured and measured stays false.
  const Process demo = StartDemo();
  if (demo.port == 0) return;
  // Settled: one client came and went, so what any first connection sets up is there.
  {
    Client first(demo.port);
    first.RoundTrip("*IDN?\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g_idle.rssNone = ResidentKiB(demo.pid);
  std::vector<std::unique_ptr<Client>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(std::make_unique<Client>(demo.port));
    // A round trip per client makes the server accept and serve each connection before memory is
    // read.
    clients.back()->RoundTrip("INST:NSEL 1;:ROUT:SCAN?;*IDN?\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g_idle.rssClients = ResidentKiB(demo.pid);
  const long long before = CpuTicks(demo.pid);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  // Ticks over kIdleSeconds with every client connected but silent; the goal is zero.
  g_idle.idleTicks = CpuTicks(demo.pid) - before;
  g_idle.measured = true;
  clients.clear();
  StopDemo(demo);
}

void PrintSummary(std::ostream& out) {
  char line[200];
  out << "tavolixd over loopback against a bare TCP echo of the same bytes (medians)\n";
  for (const char* q : {"*IDN?", "ROUT:SCAN?"}) {
    const double s = R().Median(std::string("rtt/server/") + q);
    const double e = R().Median(std::string("rtt/echo/") + q);
    // Zero medians are skipped, which also keeps the ratio from dividing by zero.
    if (s == 0 || e == 0) continue;
    std::snprintf(
        line, sizeof line,
        "  round trip %-11s server %7.1f us  echo %7.1f us  ratio %.2fx  (goal <= 1.25x: %s)\n", q,
        s, e, s / e, s / e <= 1.25 ? "met" : "NOT met on this machine");
    out << line;
  }
  const double ps = R().Median("pipelined/server");
  const double pe = R().Median("pipelined/echo");
  if (ps > 0 && pe > 0) {
    std::snprintf(
        line, sizeof line,
        "  %d pipelined ROUT:SCAN?: server %.0f answers/s, echo %.0f lines/s, ratio %.2f\n",
        kPipelined, ps, pe, ps / pe);
    out << line;
  }
  if (!g_alone.empty() && !g_together.empty()) {
    const double a50 = Percentile(g_alone, 0.5);
    const double a99 = Percentile(g_alone, 0.99);
    const double t50 = Percentile(g_together, 0.5);
    const double t99 = Percentile(g_together, 0.99);
    std::snprintf(line, sizeof line,
                  "  *IDN? round trip, 1 client: p50 %.1f us  p99 %.1f us; %d at once: p50 %.1f us "
                  "(%.2fx)  p99 %.1f us (%.2fx)\n",
                  a50, a99, kClients, t50, t50 / a50, t99, t99 / a99);
    out << line;
    if (!g_echoTogether.empty()) {
      const double e50 = Percentile(g_echoTogether, 0.5);
      const double e99 = Percentile(g_echoTogether, 0.99);
      std::snprintf(line, sizeof line,
                    "  %d clients at once, server against echo: p50 %.1f us / %.1f us, p99 %.1f us "
                    "/ %.1f us, ratio %.2fx (goal <= 1.5x: %s)\n",
                    kClients, t50, e50, t99, e99, t99 / e99,
                    t99 / e99 <= 1.5 ? "met" : "NOT met on this machine");
      out << line;
    }
  }
  if (!g_neighbourHealthy.empty() && !g_neighbourHung.empty()) {
    const double h99 = Percentile(g_neighbourHealthy, 0.99);
    const double d99 = Percentile(g_neighbourHung, 0.99);
    std::snprintf(line, sizeof line,
                  "  ROUT:SCAN? on TVX0001 while a client hammers TVX0002: p99 %.1f us healthy, "
                  "%.1f us hung, ratio %.2fx (goal <= 2x: %s)\n",
                  h99, d99, d99 / h99, d99 / h99 <= 2.0 ? "met" : "NOT met on this machine");
    out << line;
  }
  if (g_idle.measured) {
    std::snprintf(
        line, sizeof line,
        "tavolixd-demo as a process: CPU ticks in %d s with %d idle clients: %lld (goal 0: %s)\n",
        kIdleSeconds, kClients, g_idle.idleTicks, g_idle.idleTicks == 0 ? "met" : "NOT met");
    out << line;
    // E.g. 5,000 KiB with no client and 5,600 KiB with eight gives +600, under the 1,024 KiB goal.
    const long more = g_idle.rssClients - g_idle.rssNone;
    std::snprintf(
        line, sizeof line,
        "  resident memory: no client %ld KiB, %d clients %ld KiB, %+ld KiB (goal < 1024 KiB "
        "more: %s)\n",
        g_idle.rssNone, kClients, g_idle.rssClients, more, more < 1024 ? "met" : "NOT met");
    out << line;
  }
}

// Arguments index kQueries: 0 for *IDN?, 1 for ROUT:SCAN?.
BENCHMARK(BM_RoundTripServer)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(BM_RoundTripEcho)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(BM_PipelinedServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PipelinedEcho)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Three iterations each, so g_alone holds up to 6,000 samples and g_together up to 48,000.
BENCHMARK(BM_Clients)
    ->Arg(1)
    ->Arg(kClients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ClientsEcho)
    ->Arg(kClients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_HungNeighbour)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // Added before PrintSummary, which reads g_idle that this hook fills.
  bench::AddSummary([](std::ostream&) { MeasureIdleAndMemory(); });
  bench::AddSummary(PrintSummary);
  return bench::RunBenchmarks(argc, argv);
}
