/*
 * The signal handler and the wait share two globals, the flag and the pipe, which the constructor
 * sets up and the destructor tears down.
 */
#include "cli/posix_system_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;
int wakePipe[2] = {-1, -1};

extern "C" void OnInterrupt(int) {
  // errno is saved and put back because write() in the handler may change it under the interrupted
  // code.
  const int saved = errno;
  interrupted = 1;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

PosixSystemPort::PosixSystemPort() {
  // Without a pipe both ends stay -1; the handler then skips its write, and poll() ignores that
  // descriptor.
  if (::pipe(wakePipe) == 0) {
    for (const int fd : wakePipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

PosixSystemPort::~PosixSystemPort() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  for (int& fd : wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool PosixSystemPort::Interrupted() { return interrupted != 0; }

bool PosixSystemPort::WaitForEvents(hid::DeviceNotification& source) {
  while (interrupted == 0) {
    pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {source.Fd(), POLLIN, 0}};
    // A source without a descriptor delivers by itself; only an interrupt ends the wait.
    const nfds_t count = source.Fd() >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Readiness of the wake pipe alone loops back to the flag check, which ends the wait.
    if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) return interrupted == 0;
  }
  return false;
}

}  // namespace cli
