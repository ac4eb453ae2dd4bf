// The command line's system port on POSIX: SIGINT and SIGTERM set the
// interrupt flag and wake the wait, which is a poll() on the device-event
// source's descriptor and a pipe the signal handler writes to.
#pragma once

#include "cli/tavolixctl.h"

namespace cli {

class PosixSystemPort final : public SystemPort {
 public:
  // Installs the signal handlers; one instance per process.
  PosixSystemPort();
  ~PosixSystemPort() override;
  PosixSystemPort(const PosixSystemPort&) = delete;
  PosixSystemPort& operator=(const PosixSystemPort&) = delete;

  bool Interrupted() override;
  bool WaitForEvents(hid::DeviceNotification& source) override;
  std::optional<std::string> Environment(const char* name) override {
    return ProcessEnvironment(name);
  }
};

}  // namespace cli
