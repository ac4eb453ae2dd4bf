"""VXI-11 against the server on its two emulated switches (TVX0001 and
TVX0002), with clients nobody here wrote (lxi-tools' `lxi discover` and `lxi
scpi`, PyVISA with pyvisa-py at TCPIP0::127.0.0.1::INSTR) and, for what those
clients do not use (the interrupt and abort channels, the system's
portmapper), a small RPC client of the test's own.

The script runs itself again inside network and mount namespaces of its own
(`unshare`), where loopback is the only interface, so the portmapper binds
port 111 and nothing leaves the machine; rpcbind runs there with a /run of
its own.
"""
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

import tavolixd_harness as harness

NAMESPACE_FLAG = "TAVOLIXD_IN_NAMESPACE"
CORE, ABORT, INTR, PORTMAP = 0x0607AF, 0x0607B0, 0x0607B1, 100000


def bring_loopback_up():
    import fcntl
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, 0x8913, request))[1]
        fcntl.ioctl(s, 0x8914, struct.pack("16sH14x", b"lo", flags | 1))


# ---- A small ONC RPC client over TCP -----------------------------------------------

def opaque(data):
    return struct.pack(">I", len(data)) + data + b"\0" * (-len(data) % 4)


def call_message(xid, program, version, procedure, args=b""):
    return struct.pack(">10I", xid, 0, 2, program, version, procedure, 0, 0, 0, 0) + args


def record(message):
    return struct.pack(">I", 0x80000000 | len(message)) + message


def read_record(sock):
    data = b""
    while True:
        header = read_exactly(sock, 4)
        (word,) = struct.unpack(">I", header)
        data += read_exactly(sock, word & 0x7FFFFFFF)
        if word & 0x80000000:
            return data


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


class RpcClient:
    """Calls on one TCP connection; results of accepted replies, as bytes."""

    def __init__(self, port, program, version=1, timeout=10.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.program, self.version, self.xid = program, version, 0x1000

    def send(self, procedure, args=b""):
        self.xid += 1
        self.sock.sendall(record(call_message(self.xid, self.program, self.version, procedure,
                                              args)))

    def receive(self):
        reply = read_record(self.sock)
        xid, kind, stat, _flavor, length = struct.unpack(">5I", reply[:20])
        assert (xid, kind, stat) == (self.xid, 1, 0), reply
        (accept,) = struct.unpack(">I", reply[20 + length:24 + length])
        assert accept == 0, "accept_stat %d" % accept
        return reply[24 + length:]

    def call(self, procedure, args=b""):
        self.send(procedure, args)
        return self.receive()

    def close(self):
        self.sock.close()


def words(data, n):
    return struct.unpack(">%dI" % n, data[:4 * n])


def get_port(program, port=111):
    pm = RpcClient(port, PORTMAP, 2)
    try:
        return words(pm.call(3, struct.pack(">4I", program, 1, 6, 0)), 1)[0]
    finally:
        pm.close()


def dump(port=111):
    pm = RpcClient(port, PORTMAP, 2)
    try:
        data = pm.call(4)
    finally:
        pm.close()
    entries = []
    while words(data, 1)[0] == 1:
        entries.append(words(data[4:], 4))
        data = data[20:]
    return entries


class Link:
    """A link through the test's own client: create_link and the calls after."""

    def __init__(self):
        self.core = RpcClient(get_port(CORE), CORE)
        error, self.id, self.abort_port, _ = words(
            self.core.call(10, struct.pack(">iII", 7, 0, 0) + opaque(b"inst0")), 4)
        assert error == 0, error

    def write(self, data, io_timeout=5000):
        return words(self.core.call(11, struct.pack(">iIIi", self.id, io_timeout, 0, 8) +
                                    opaque(data)), 2)

    def read(self, io_timeout=5000):
        self.core.send(12, struct.pack(">iIIIii", self.id, 1024, io_timeout, 0, 0, 0))
        return self.read_reply()

    def read_reply(self):
        data = self.core.receive()
        error, reason, length = words(data, 3)
        return error, reason, data[12:12 + length]

    def close(self):
        self.core.call(23, struct.pack(">i", self.id))
        self.core.close()


def lxi(*args):
    done = subprocess.run(["lxi"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("lxi %r failed: %s" % (args, done.stdout))
    return done.stdout


def run_in_namespace(test):
    """Runs the test case named in a fresh network and mount namespace; true
    when it ran here (already inside), else the outer run checks its result."""
    if os.environ.get(NAMESPACE_FLAG) == "1":
        return True
    # As root, no user namespace: rpcbind changes to its own user.
    unshare = ["unshare", "-nm"] if os.geteuid() == 0 else ["unshare", "-rnm"]
    if subprocess.run(unshare + ["true"], stderr=subprocess.DEVNULL).returncode:
        test.skipTest("no network namespace can be made here (%s)" % " ".join(unshare))
    done = subprocess.run(unshare + [sys.executable, os.path.abspath(__file__), test.id()
                                     .split(".", 1)[1]],
                          env=dict(os.environ, **{NAMESPACE_FLAG: "1"}), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=240)
    test.assertEqual(done.returncode, 0, done.stdout)
    test.assertRegex(done.stdout, r"\nOK")
    print(done.stdout, file=sys.stderr)
    return False


def start_wine_in_namespace():
    """Under wine, a wineserver of the namespace's own, since the wineserver
    makes the program's sockets: the directory where wine finds a running
    one is made empty here. wine's services start first, with no pipe of
    the test attached."""
    if not harness.EMULATOR:
        return
    found = "/tmp/.wine-%d" % os.getuid()
    os.makedirs(found, mode=0o700, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=700", "tmpfs", found], check=True)
    subprocess.run(harness.EMULATOR + ["cmd", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)


def stop_wine_in_namespace():
    if harness.EMULATOR:
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)


class Vxi11Clients(unittest.TestCase):
    """One server, its portmapper on 127.0.0.1:111, for every client."""

    def test_clients(self):
        if not run_in_namespace(self):
            return
        bring_loopback_up()
        start_wine_in_namespace()
        try:
            suite = unittest.TestLoader().loadTestsFromTestCase(InNamespace)
            result = unittest.TextTestRunner(verbosity=2).run(suite)
        finally:
            stop_wine_in_namespace()
        self.assertTrue(result.wasSuccessful())


class InNamespace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.daemon = harness.Daemon(vxi11=True)
        cls.version = harness.program_version()
        cls.daemon.wait_for_vxi11("vxi-11 portmapper on 127.0.0.1:111")
        import pyvisa
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        status = cls.daemon.stop()
        assert status == 0, "exit status %d" % status

    def open(self, **kwargs):
        inst = self.rm.open_resource("TCPIP0::127.0.0.1::INSTR", read_termination="\n",
                                     timeout=10000, **kwargs)
        self.addCleanup(inst.close)
        return inst

    def select(self, inst, serial):
        inst.write('INSTrument:SELect "%s"' % serial)
        self.assertEqual(inst.query("SYSTem:ERRor?"), '0,"No error"')

    def test_announced_apart_from_the_scpi_socket(self):
        self.assertEqual(len(self.daemon.endpoints), 1)
        self.daemon.wait_for_vxi11("vxi-11 core channel on 127.0.0.1:")
        self.daemon.wait_for_vxi11("vxi-11 abort channel on 127.0.0.1:")

    def test_lxi_discover_finds_it(self):
        self.assertRegex(lxi("discover"),
                         r'Found "Orvane,Tavolix,0,%s" on address 127\.0\.0\.1' %
                         self.version.replace(".", r"\."))

    def test_lxi_scpi_over_vxi11(self):
        self.assertEqual(lxi("scpi", "-a", "127.0.0.1", "*IDN?").strip(),
                         "Orvane,Tavolix,0,%s" % self.version)
        self.assertEqual(lxi("scpi", "-a", "127.0.0.1", 'INST "TVX0002";*IDN?').strip(),
                         "Orvane,Tavolix,TVX0002,%s" % self.version)

    def test_pattern_sent_and_read_back(self):
        inst = self.open(write_termination="\n")
        self.assertEqual(inst.query("*IDN?"), "Orvane,Tavolix,0,%s" % self.version)
        self.select(inst, "TVX0001")
        inst.write("ROUT:SCAN (@3,3,2);:FREQ 25")
        self.assertEqual(inst.query("ROUT:SCAN?;:FREQ?"), "(@3,3,2);25")
        # A write of many lines, longer than pyvisa's END block: its LFs end them.
        inst.write("*CLS\n" * 400 + "ROUT:SCAN (@2,3)")
        self.assertEqual(inst.query("ROUT:SCAN?"), "(@2,3)")
        # A line over 1024 bytes is refused as on the raw socket.
        inst.write("ROUT:SCAN (@" + "2," * 600 + "3)")
        self.assertTrue(inst.query("SYST:ERR?").startswith("-363,"))

    def test_status_byte_clear_and_trigger(self):
        import pyvisa
        inst = self.open(write_termination="\n")
        inst.write("*ESE 32;*SRE 32")
        self.assertEqual(inst.read_stb(), 0)
        inst.write("NOPE")
        self.assertEqual(inst.read_stb(), 4 | 32 | 64)
        self.assertTrue(inst.query("SYST:ERR?").startswith("-113,"))
        inst.write("*CLS")
        self.select(inst, "TVX0002")
        inst.write("*IDN?")  # its answer is never read
        inst.clear()
        self.assertEqual(inst.query("INST?"), '"TVX0002"')  # kept, and no stale answer
        self.assertEqual(inst.query("*ESE?;*SRE?"), "32;32")
        with self.assertRaises(pyvisa.errors.VisaIOError) as raised:
            inst.assert_trigger()
        self.assertEqual(raised.exception.error_code, pyvisa.constants.VI_ERROR_NSUP_OPER)

    def test_two_links_keep_their_own_error_queues(self):
        first, second = self.open(write_termination="\n"), self.open(write_termination="\n")
        first.write("NOT:A:COMMand")
        self.assertEqual(second.query("SYST:ERR?"), '0,"No error"')
        self.assertTrue(first.query("SYST:ERR?").startswith("-113,"))

    def test_lock_excludes_another_link_and_a_raw_connection(self):
        import pyvisa
        holder, other = self.open(write_termination="\n"), self.open(write_termination="\n")
        self.select(holder, "TVX0001")
        self.select(other, "TVX0001")
        holder.lock_excl()
        with self.assertRaises(pyvisa.errors.VisaIOError) as raised:
            other.lock_excl()
        self.assertEqual(raised.exception.error_code, pyvisa.constants.VI_ERROR_RSRC_LOCKED)
        other.write("ROUT:SCAN (@3)")
        self.assertTrue(other.query("SYST:ERR?").startswith("-203,"))
        raw = self.rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % self.daemon.port,
                                    read_termination="\n", write_termination="\n",
                                    timeout=10000)
        try:
            self.assertEqual(raw.query('INST "TVX0001";:SYST:LOCK:REQ?'), "0")
            holder.unlock()
            self.assertEqual(raw.query("SYST:LOCK:REQ?"), "1")
            with self.assertRaises(pyvisa.errors.VisaIOError):
                other.lock_excl()
        finally:
            raw.close()
        # The raw session, and its lock, end when the server reads its close.
        deadline = time.monotonic() + 5
        while other.query("SYST:LOCK:OWN?") != '"NONE"' and time.monotonic() < deadline:
            time.sleep(0.02)
        other.lock_excl()
        other.unlock()

    @unittest.skipIf(harness.EMULATOR, "under wine the portmapper takes no second loopback "
                     "address beside the suite's server; the hang is tested under wine by "
                     "demo_hang_test.py and in-process")
    def test_time_out_while_a_switch_hangs(self):
        if "--hang" not in subprocess.run(harness.EMULATOR + [harness.PROGRAM, "--help"],
                                          stdout=subprocess.PIPE, text=True).stdout:
            self.skipTest("this tavolixd-demo has no --hang (the in-process test covers it)")
        import pyvisa
        with harness.Daemon("--hang", "TVX0001", vxi11=True, listen=["127.0.0.2:0"]) as daemon:
            daemon.wait_for_vxi11("portmapper on 127.0.0.2:111")
            inst = self.rm.open_resource("TCPIP0::127.0.0.2::INSTR", read_termination="\n",
                                         write_termination="\n", timeout=300)
            try:
                inst.write('INST "TVX0001";:MEAS:DUTY?')
                with self.assertRaises(pyvisa.errors.VisaIOError) as raised:
                    inst.read()
                self.assertEqual(raised.exception.error_code, pyvisa.constants.VI_ERROR_TMO)
                inst.timeout = 10000
                inst.clear()
                self.assertTrue(inst.query("SYST:ERR?").startswith("-240,"))
            finally:
                inst.close()

    def test_service_request_reaches_the_interrupt_channel(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        link = Link()
        try:
            address = struct.unpack(">I", socket.inet_aton("127.0.0.1"))[0]
            self.assertEqual(words(link.core.call(25, struct.pack(
                ">5I", address, listener.getsockname()[1], INTR, 1, 0)), 1), (0,))
            self.assertEqual(words(link.core.call(25, struct.pack(
                ">5I", address, listener.getsockname()[1], INTR, 1, 0)), 1), (29,))
            self.assertEqual(words(link.core.call(20, struct.pack(">iI", link.id, 1) +
                                                  opaque(b"srq-handle")), 1), (0,))
            channel, _ = listener.accept()
            channel.settimeout(10)
            start = b'INST "TVX0002";*SRE 128;:STAT:OPER:ENAB 8;:INIT'
            self.assertEqual(link.write(start), (0, len(start)))
            call = read_record(channel)
            xid, kind, rpcvers, program, version, procedure = struct.unpack(">6I", call[:24])
            self.assertEqual((kind, rpcvers, program, version, procedure), (0, 2, INTR, 1, 30))
            self.assertEqual(call[40:], opaque(b"srq-handle"))
            channel.sendall(record(struct.pack(">6I", xid, 1, 0, 0, 0, 0)))
            # The status byte says why; reading the event clears the request.
            stb = words(link.core.call(13, struct.pack(">iiII", link.id, 0, 0, 0)), 2)
            self.assertEqual(stb, (0, 128 | 64))
            link.write(b"STAT:OPER?;:ABOR")
            self.assertEqual(link.read()[2], b"8\n")
            self.assertEqual(words(link.core.call(26), 1), (0,))
            self.assertEqual(words(link.core.call(26), 1), (6,))
            channel.close()
        finally:
            link.close()
            listener.close()

    def test_abort_ends_a_waiting_read(self):
        link = Link()
        try:
            link.core.send(12, struct.pack(">iIIIii", link.id, 1024, 60000, 0, 0, 0))
            abort = RpcClient(link.abort_port, ABORT)
            # Until the read, which may not have reached the link yet, has ended.
            for _ in range(100):
                self.assertEqual(words(abort.call(1, struct.pack(">i", link.id)), 1), (0,))
                if select.select([link.core.sock], [], [], 0.1)[0]:
                    break
            self.assertEqual(words(abort.call(1, struct.pack(">i", 9999)), 1), (4,))
            abort.close()
            self.assertEqual(link.read_reply(), (23, 0, b""))
            self.assertEqual(link.write(b"*OPC?"), (0, 5))  # the link goes on
            self.assertEqual(link.read(), (0, 4, b"1\n"))
        finally:
            link.close()

    def test_another_device_name_is_refused(self):
        core = RpcClient(get_port(CORE), CORE)
        try:
            error = words(core.call(10, struct.pack(">iII", 1, 0, 0) + opaque(b"gpib0,5")), 1)
            self.assertEqual(error, (3,))
        finally:
            core.close()
        self.assertEqual(lxi("scpi", "-a", "127.0.0.1", "*OPC?").strip(), "1")

    def test_portmapper_over_udp_and_its_dump(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(5)
            s.sendto(call_message(77, PORTMAP, 2, 3, struct.pack(">4I", CORE, 1, 6, 0)),
                     ("127.0.0.1", 111))
            reply = s.recv(100)
        self.assertEqual(words(reply, 7)[:6], (77, 1, 0, 0, 0, 0))
        self.assertEqual(words(reply[24:], 1)[0], get_port(CORE))
        entries = dump()
        self.assertIn((PORTMAP, 2, 17, 111), entries)
        self.assertIn((CORE, 1, 6, get_port(CORE)), entries)


class Portmapper(unittest.TestCase):
    """With the system's portmapper holding port 111, the server registers
    with it, serves through it, and unregisters when it stops; with neither,
    it warns. A wildcard address takes broadcasts."""

    def test_a_wildcard_address_covers_the_others_and_takes_broadcasts(self):
        if not run_in_namespace(self):
            return
        bring_loopback_up()
        start_wine_in_namespace()
        try:
            with harness.Daemon(vxi11=True, listen=["0.0.0.0:0", "127.0.0.1:0"]) as daemon:
                daemon.wait_for_vxi11("vxi-11 portmapper on 0.0.0.0:111")
                daemon.wait_for_vxi11("vxi-11 core channel on 0.0.0.0:")
                self.assertFalse([v for v in daemon.vxi11 if "127.0.0.1" in v], daemon.vxi11)
                self.assertIn('Found "Orvane,Tavolix,0,', lxi("discover"))
                self.assertEqual(daemon.stop(), 0)
        finally:
            stop_wine_in_namespace()

    @unittest.skipIf(harness.EMULATOR, "Windows has no rpcbind")
    def test_registers_with_rpcbind_and_unregisters_on_exit(self):
        rpcbind = shutil.which("rpcbind") or "/usr/sbin/rpcbind"
        if not os.path.exists(rpcbind):
            self.skipTest("rpcbind is not installed")
        if not run_in_namespace(self):
            return
        bring_loopback_up()
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
        process = subprocess.Popen([rpcbind, "-f"], stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while True:
                try:
                    dump()
                    break
                except OSError:
                    if time.monotonic() > deadline or process.poll() is not None:
                        self.skipTest("rpcbind does not start here")
                    time.sleep(0.05)
            daemon = harness.Daemon(vxi11=True)
            try:
                daemon.wait_for_vxi11("registered with the system's portmapper")
                port = get_port(CORE)
                self.assertNotEqual(port, 0)
                self.assertIn("vxi-11 core channel on 127.0.0.1:%d" % port, daemon.vxi11)
                import pyvisa
                rm = pyvisa.ResourceManager("@py")
                inst = rm.open_resource("TCPIP0::127.0.0.1::INSTR", read_termination="\n",
                                        timeout=10000)
                self.assertEqual(inst.query("*OPC?"), "1")
                inst.close()
                rm.close()
                self.assertEqual(daemon.stop(), 0)
            finally:
                daemon.kill()
            self.assertEqual(get_port(CORE), 0)
            self.assertEqual(get_port(ABORT), 0)
        finally:
            process.send_signal(signal.SIGTERM)
            process.wait(10)

    @unittest.skipIf(harness.EMULATOR, "the advice is Linux's")
    def test_neither_portmapper_warns_once_and_the_core_channel_serves(self):
        if not run_in_namespace(self):
            return
        bring_loopback_up()
        # Port 111 taken by a socket that is no portmapper.
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 111))
            with harness.Daemon(vxi11=True) as daemon:
                warning = daemon.wait_for_log("warning: vxi-11")
                self.assertIn("rpcbind", warning)
                self.assertIn("CAP_NET_BIND_SERVICE", warning)
                core = int(daemon.wait_for_vxi11("core channel").rsplit(":", 1)[1])
                self.assertIn("core channel serves on port %d" % core, warning)
                client = RpcClient(core, CORE)
                error, lid, _, _ = words(client.call(10, struct.pack(">iII", 1, 0, 0) +
                                                     opaque(b"inst0")), 4)
                self.assertEqual(error, 0)
                client.close()
                self.assertEqual(daemon.stop(), 0)
                self.assertEqual(sum("warning" in line for line in daemon.log()), 1)


def load_tests(loader, tests, pattern):
    # InNamespace runs only inside the namespace, through Vxi11Clients.
    suite = unittest.TestSuite()
    for case in (Vxi11Clients, Portmapper):
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    unittest.main(verbosity=2)
