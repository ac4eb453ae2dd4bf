"""The server as a program: its listening options and their errors, the log,
the client limit and stopping. Only loopback is used, except in the test
that runs in a network namespace of its own."""
import fcntl
import os
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

import tavolixd_harness as harness
from tavolixd_harness import Daemon, connect, read_line


def run(*args, timeout=20):
    return subprocess.run(harness.EMULATOR + [harness.PROGRAM] + list(args),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=timeout)


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def closed_by_server(s, timeout=5.0):
    """True when the server closes the connection within timeout."""
    s.settimeout(timeout)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


class Arguments(unittest.TestCase):
    def test_malformed_arguments_are_usage_errors(self):
        for args in (["--listen", "localhost:5025"], ["--listen", "127.0.0.1"],
                     ["--listen", "127.0.0.1:65536"], ["--listen", "::1:5025"],
                     ["--listen", "[127.0.0.1]:5025"], ["--listen", "127.0.0.1:-1"],
                     ["--listen", "[::ffff:127.0.0.1]:5025"],
                     ["--listen", "127.0.0.1:50 25"], ["--listen"], ["--max-clients", "0"],
                     ["--max-clients", "1001"], ["--max-clients", "x"], ["--bogus"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertIn("--help", done.stderr)

    def test_help_and_version(self):
        done = run("--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn("--listen ADDR:PORT", done.stdout)
        done = run("--version")
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stdout, r"^tavolixd(-demo)? \d+\.\d+\.\d+\.\d+\n$")

    def test_an_address_in_use_exits_1_with_the_reason(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            done = run("--listen", "127.0.0.1:%d" % taken.getsockname()[1])
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"cannot listen on 127\.0\.0\.1:\d+: .*[Aa]ddress")
        self.assertEqual(done.stdout, "")


class Listening(unittest.TestCase):
    def test_one_line_per_socket_with_the_port_it_got(self):
        listen = ["127.0.0.1:0", "127.0.0.2:0"] + (["[::1]:0"] if has_ipv6_loopback() else [])
        with Daemon(listen=listen) as daemon:
            self.assertEqual(len(daemon.endpoints), len(listen))
            for endpoint in daemon.endpoints:
                host, port = endpoint.rsplit(":", 1)
                self.assertNotEqual(port, "0")
                with connect(int(port), host.strip("[]")) as s:
                    s.sendall(b"SYST:VERS?\n")
                    self.assertEqual(read_line(s), "1999.0")
            self.assertFalse([l for l in daemon.log() if "warning" in l])  # loopback only
            self.assertEqual(daemon.stop(), 0)

    @unittest.skipIf(not has_ipv6_loopback(), "no IPv6 loopback")
    def test_ipv6_peer_is_shown_in_brackets(self):
        with Daemon(listen=["[::1]:0"]) as daemon:
            with connect(daemon.port, "::1") as s:
                s.sendall(b'INST "TVX0001";:SYST:LOCK:REQ?;OWN?\n')
                self.assertRegex(read_line(s), r'^1;"\[::1\]:\d+"$')


class Log(unittest.TestCase):
    def test_connections_and_stopping_are_logged(self):
        with Daemon() as daemon:
            with connect(daemon.port) as s:
                local = "127.0.0.1:%d" % s.getsockname()[1]
                daemon.wait_for_log("connected " + local)
            daemon.wait_for_log("disconnected " + local)
            self.assertEqual(daemon.stop(signal.SIGINT), 0)
            log = daemon.log()
        self.assertRegex(log[-1], r"^tavolixd(-demo)?: stopping \(SIGINT\)$")
        for line in log:
            self.assertRegex(line, r"^tavolixd(-demo)?: ")
            self.assertNotRegex(line, r"\d\d:\d\d:\d\d")  # no time stamps

    def test_quiet_keeps_only_failures(self):
        with Daemon("--quiet", "--max-clients", "1") as daemon:
            with connect(daemon.port) as first:
                first.sendall(b"*OPC?\n")
                self.assertEqual(read_line(first), "1")
                with connect(daemon.port) as second:
                    self.assertTrue(closed_by_server(second))
                daemon.wait_for_log("refused")
            self.assertEqual(daemon.stop(), 0)
            self.assertEqual(len(daemon.log()), 1, daemon.log())

    def test_a_log_nobody_reads_is_dropped_and_serving_goes_on(self):
        """stderr a pipe whose reader has gone, as in `tavolixd 2>&1 | head -1`:
        each connection makes a log line that cannot be written."""
        process = subprocess.Popen(harness.EMULATOR + [harness.PROGRAM, "--listen", "127.0.0.1:0"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            port = int(process.stdout.readline().strip().rsplit(":", 1)[1])
            process.stderr.close()
            for _ in range(3):
                with connect(port) as s:
                    s.sendall(b"*OPC?\n")
                    self.assertEqual(read_line(s), "1")
            process.send_signal(signal.SIGINT)
            self.assertEqual(process.wait(10), 0)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
            process.stdout.close()


class ClientLimit(unittest.TestCase):
    def test_a_connection_beyond_the_limit_is_closed_at_once(self):
        with Daemon("--max-clients", "2") as daemon:
            first, second = connect(daemon.port), connect(daemon.port)
            for s in (first, second):
                s.sendall(b"*OPC?\n")
                self.assertEqual(read_line(s), "1")
            third = connect(daemon.port)
            self.assertTrue(closed_by_server(third))
            third.close()
            # The two served go on; once one leaves, a newcomer is served.
            first.sendall(b"*OPC?\n")
            self.assertEqual(read_line(first), "1")
            second.close()
            daemon.wait_for_log("disconnected")
            with connect(daemon.port) as fourth:
                fourth.sendall(b"*OPC?\n")
                self.assertEqual(read_line(fourth), "1")
            first.close()


class Stopping(unittest.TestCase):
    def test_sigint_and_sigterm_close_the_sessions_and_exit_0(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name), Daemon() as daemon:
                with connect(daemon.port) as s:
                    s.sendall(b'INST "TVX0001";:ROUT:SCAN (@3,2);:INIT;*OPC?\n')
                    self.assertEqual(read_line(s), "1")
                    s.sendall(b"ROUT:SCAN (@3")  # a line never finished runs nothing
                    daemon.wait_for_log("connected")
                    self.assertEqual(daemon.stop(sig), 0)
                    self.assertTrue(closed_by_server(s))
                log = daemon.log()
                self.assertTrue(any(line.endswith(": stopping (%s)" % sig.name) for line in log))
                self.assertRegex(log[-1], r"disconnected 127\.0\.0\.1:\d+ \(server stopping\)")


IFF_UP = 0x1
SIOCGIFFLAGS, SIOCSIFFLAGS = 0x8913, 0x8914


def bring_loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


class NonLoopback(unittest.TestCase):
    """Listening on every interface, in a network namespace whose only
    interface is loopback, so nothing beyond this machine can reach it."""

    def test_every_interface_warns_even_when_quiet(self):
        if os.environ.get("TAVOLIXD_IN_NAMESPACE") != "1":
            if subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode:
                self.skipTest("no network namespace can be made here (unshare -rn)")
            done = subprocess.run(["unshare", "-rn", sys.executable, __file__,
                                   "NonLoopback.test_every_interface_warns_even_when_quiet"],
                                  env=dict(os.environ, TAVOLIXD_IN_NAMESPACE="1"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  timeout=120)
            self.assertEqual(done.returncode, 0, done.stdout)
            self.assertIn("OK", done.stdout)
            return
        bring_loopback_up()
        self.assertEqual([name for _, name in socket.if_nameindex()], ["lo"])
        with Daemon("--quiet", listen=["0.0.0.0:0"]) as daemon:
            warning = daemon.wait_for_log("warning")
            self.assertIn(daemon.endpoints[0], warning)
            self.assertIn("anyone who can reach it controls the switches", warning)
            with connect(daemon.port, "127.0.0.1") as s:
                s.sendall(b"SYST:VERS?\n")
                self.assertEqual(read_line(s), "1999.0")
            self.assertEqual(daemon.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
