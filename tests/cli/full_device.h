// A stream buffer that takes what is written and fails to send it on, as a
// buffered stdout on a full disk does.
#pragma once

#include <cerrno>
#include <streambuf>

class FullDevice final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int sync() override {
    errno = ENOSPC;
    return -1;
  }
};
