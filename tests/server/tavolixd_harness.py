"""Starts a tavolixd program for a test and stops it again.

The program is named by TAVOLIXD (its path), with TAVOLIXD_EMULATOR in front
when it is a Windows program run by wine. It listens on a free loopback port
(port 0) and says which in its first line; every socket it opens is on this
machine. VXI-11 is off unless asked for: its portmapper takes port 111, which
only a test in a network namespace of its own may bind.
"""
import os
import shlex
import signal
import socket
import subprocess
import threading
import time

PROGRAM = os.environ.get("TAVOLIXD", "")
EMULATOR = shlex.split(os.environ.get("TAVOLIXD_EMULATOR", ""))
START_TIMEOUT = float(os.environ.get("TAVOLIXD_START_TIMEOUT", "20"))


class Daemon:
    """One running server; its stderr is collected as it comes."""

    def __init__(self, *args, listen=("127.0.0.1:0",), vxi11=False):
        command = EMULATOR + [PROGRAM]
        for address in listen:
            command += ["--listen", address]
        command += ["--vxi11", "on" if vxi11 else "off"]
        command += list(args)
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self._log = []
        self._log_lock = threading.Lock()
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()
        self.endpoints = []
        self.vxi11 = []  # its "vxi-11 ..." lines
        deadline = time.monotonic() + START_TIMEOUT
        ready = threading.Event()

        # The "listening on" lines come first, the "vxi-11" lines after them.
        def read_listening():
            for line in self.process.stdout:
                line = line.strip()
                if line.startswith("listening on "):
                    self.endpoints.append(line[len("listening on "):])
                    if len(self.endpoints) == len(listen):
                        ready.set()
                elif line.startswith("vxi-11 "):
                    with self._log_lock:
                        self.vxi11.append(line)
            ready.set()

        threading.Thread(target=read_listening, daemon=True).start()
        if not ready.wait(max(0.0, deadline - time.monotonic())) or \
                len(self.endpoints) != len(listen):
            self.kill()
            raise RuntimeError("the server did not start: %r" % self.log())

    @property
    def port(self):
        return int(self.endpoints[0].rsplit(":", 1)[1])

    def _read_log(self):
        for line in self.process.stderr:
            with self._log_lock:
                self._log.append(line.rstrip("\n"))

    def log(self):
        with self._log_lock:
            return list(self._log)

    def wait_for_vxi11(self, text, timeout=5.0):
        """The first "vxi-11" line holding text, waiting for it up to timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._log_lock:
                for line in self.vxi11:
                    if text in line:
                        return line
            time.sleep(0.02)
        raise AssertionError("no vxi-11 line with %r in %r" % (text, self.vxi11))

    def wait_for_log(self, text, timeout=5.0):
        """The first log line holding text, waiting for it up to timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.log():
                if text in line:
                    return line
            time.sleep(0.02)
        raise AssertionError("no log line with %r in %r" % (text, self.log()))

    def stop(self, sig=signal.SIGINT, timeout=10.0):
        """Sends sig and returns the exit status. SIGINT by default: wine
        turns it into the Ctrl+C of a Windows console program."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        status = self.process.wait(timeout)
        self._reader.join(timeout)
        self._close_pipes()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._close_pipes()

    def _close_pipes(self):
        for pipe in (self.process.stdout, self.process.stderr):
            if pipe and not pipe.closed:
                try:
                    pipe.close()
                except (OSError, ValueError):
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def program_version():
    out = subprocess.run(EMULATOR + [PROGRAM, "--version"], stdout=subprocess.PIPE, text=True,
                         timeout=START_TIMEOUT, check=True).stdout
    return out.split()[-1]


def connect(port, host="127.0.0.1", timeout=5.0):
    """A plain socket to the server, with a read time-out."""
    s = socket.create_connection((host, port), timeout=timeout)
    s.settimeout(timeout)
    return s


def read_line(s):
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(1)
        if not chunk:
            raise ConnectionError("closed after %r" % data)
        data += chunk
    return data.decode("ascii")[:-1]
