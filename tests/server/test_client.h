// A client of the server over loopback for the tests: lines out, answer
// lines back, never waiting without a limit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace server_test {

using namespace std::chrono_literals;

class TestClient {
 public:
  // receiveBuffer: a fixed size of the system's receive buffer for this
  // connection (0: the system's own, which grows as it sees fit).
  explicit TestClient(uint16_t port, int receiveBuffer = 0) : socket_(io_) {
    asio::error_code error;
    socket_.open(asio::ip::tcp::v4(), error);
    if (receiveBuffer > 0) {
      socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
    }
    socket_.connect({asio::ip::address_v4::loopback(), port}, error);
    EXPECT_FALSE(error) << error.message();
  }

  void Send(std::string_view bytes) {
    asio::error_code error;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
    EXPECT_FALSE(error) << error.message();
  }

  // The next answer line without its LF; nullopt when none comes in time
  // or the server closed the connection first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 5000ms) {
    std::optional<std::string> line;
    bool done = false;
    asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), '\n',
                           [&](const asio::error_code& error, size_t n) {
                             done = true;
                             if (error) return;
                             line = buffer_.substr(0, n - 1);
                             buffer_.erase(0, n);
                           });
    Run(timeout, done);
    return line;
  }

  // The next n bytes (fewer when they do not come within timeout).
  std::string ReadBytes(size_t n, std::chrono::milliseconds timeout = 30000ms) {
    const size_t have = std::min(n, buffer_.size());
    std::string bytes = buffer_.substr(0, have);
    buffer_.erase(0, have);
    bytes.resize(n);
    bool done = false;
    size_t got = 0;
    asio::async_read(socket_, asio::buffer(bytes.data() + have, n - have),
                     [&](const asio::error_code&, size_t count) {
                       done = true;
                       got = count;
                     });
    Run(timeout, done);
    bytes.resize(have + got);
    return bytes;
  }

  // One line out, its answer line back ("<none>" when none comes).
  std::string Query(std::string_view line) {
    Send(std::string(line) + "\n");
    return ReadLine().value_or("<none>");
  }

  // True when the server closes the connection within timeout (whatever it
  // still sent before is read and dropped).
  bool ClosedByServer(std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char byte = 0;
    for (;;) {
      bool done = false;
      asio::error_code result;
      socket_.async_read_some(asio::buffer(&byte, 1), [&](const asio::error_code& error, size_t) {
        done = true;
        result = error;
      });
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      Run(std::max(left, 1ms), done);
      if (!done) return false;
      if (result) return result != asio::error::operation_aborted;
    }
  }

  // Sends chunk after chunk without waiting until the system takes no more
  // for `patience` (the server stopped reading) or `limit` bytes went;
  // returns the bytes sent.
  size_t SendUntilRefused(std::string_view chunk, size_t limit,
                          std::chrono::milliseconds patience) {
    socket_.non_blocking(true);
    size_t sent = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    size_t offset = 0;
    while (sent < limit && std::chrono::steady_clock::now() - lastProgress < patience) {
      asio::error_code error;
      const size_t n =
          socket_.write_some(asio::buffer(chunk.data() + offset, chunk.size() - offset), error);
      if (error == asio::error::would_block) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      if (error) break;
      sent += n;
      offset = (offset + n) % chunk.size();
      lastProgress = std::chrono::steady_clock::now();
    }
    socket_.non_blocking(false);
    return sent;
  }

  // Closes the sending side: the server reads the end of the input.
  void ShutdownSend() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }

  uint16_t LocalPort() const { return socket_.local_endpoint().port(); }
  void Close() {
    asio::error_code ignored;
    socket_.close(ignored);
  }

 private:
  void Run(std::chrono::milliseconds timeout, const bool& done) {
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
      asio::error_code ignored;
      socket_.cancel(ignored);
      io_.restart();
      io_.run();
    }
  }

  asio::io_context io_{1};
  asio::ip::tcp::socket socket_;
  std::string buffer_;
};

}  // namespace server_test
