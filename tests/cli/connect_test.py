"""tavolixctl --connect as a program, against tavolixd-demo as a program on
a free loopback port: what each command prints and its exit code, a refused
and a lost connection. TAVOLIXCTL names the program (TAVOLIXCTL_EMULATOR in
front for a Windows one under wine); the server comes from
tavolixd_harness."""
import json
import os
import shlex
import signal
import socket
import subprocess
import time
import unittest

from tavolixd_harness import Daemon, connect

PROGRAM = os.environ.get("TAVOLIXCTL", "")
EMULATOR = shlex.split(os.environ.get("TAVOLIXCTL_EMULATOR", ""))
STATION = os.environ.get("STATION_SCRIPT", "")

# The demo's two switches, as `list` shows them.
WINDOWS_PATH = ("\\\\?\\HID#VID_10C4&PID_82CD#7&1a2B3c4D&0&0000"
                "#{4d1e55b2-f16f-11cf-88cb-001111000030}")
PRODUCT = "Tavolix USB switch (emulated)"
SWITCHES = [
    {"index": 0, "path": WINDOWS_PATH, "serial": "TVX0001", "manufacturer": "Orvane",
     "product": PRODUCT},
    {"index": 1, "path": "/dev/hidraw0", "serial": "TVX0002", "manufacturer": "Orvane",
     "product": PRODUCT},
]


def command(port, *args, host="127.0.0.1"):
    return EMULATOR + [PROGRAM, "--connect", "%s:%d" % (host, port)] + list(args)


def run(port, *args, host="127.0.0.1"):
    return subprocess.run(command(port, *args, host=host), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def free_port():
    """A loopback port nobody listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class AgainstTheDemo(unittest.TestCase):
    def setUp(self):
        self.daemon = Daemon()
        self.addCleanup(self.daemon.kill)

    def run_ok(self, *args):
        done = run(self.daemon.port, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return done.stdout

    def test_list(self):
        width = len(WINDOWS_PATH)
        self.assertEqual(
            self.run_ok("list"),
            "INDEX  PATH%s  SERIAL   MANUFACTURER  PRODUCT\n" % (" " * (width - 4)) +
            "0      %s  TVX0001  Orvane        %s\n" % (WINDOWS_PATH, PRODUCT) +
            "1      /dev/hidraw0%s  TVX0002  Orvane        %s\n" % (" " * (width - 12), PRODUCT))
        self.assertEqual(json.loads(self.run_ok("list", "--json")), {"switches": SWITCHES})

    def test_every_action_with_each_selector(self):
        for selector, chosen in ((["--serial", "TVX0002"], 1), (["--index", "0"], 0),
                                 (["--path", WINDOWS_PATH.lower()], 0)):
            with self.subTest(selector=selector[0]):
                path = SWITCHES[chosen]["path"]
                serial = SWITCHES[chosen]["serial"]
                self.assertEqual(
                    self.run_ok(*selector, "pattern", "J3,J3,J2", "rate", "25", "start", "duty",
                                "stop", "duty", "info"),
                    "".join([f"switch        {path}\n",
                             "pattern       J3,J3,J2\n",
                             "rate          25 Hz, sent as value 19 (26.07 Hz)\n",
                             "start         switching\n",
                             "duty          J2 on 33 %\n",
                             "stop          stopped, J2 on\n",
                             "duty          J2 on 100 %\n",
                             f"serial        {serial}\n",
                             "manufacturer  Orvane\n",
                             f"product       {PRODUCT}\n"]))

    def test_json(self):
        doc = json.loads(self.run_ok("--serial", "TVX0001", "pattern", "j2,J3", "rate", "250",
                                     "start", "duty", "info", "--json"))
        self.assertEqual(doc["switch"], SWITCHES[0])
        info = dict(SWITCHES[0], action="info", ok=True)
        del info["index"]
        self.assertEqual(doc["results"], [
            {"action": "pattern", "steps": ["J2", "J3"], "ok": True},
            {"action": "rate", "hz": 250, "value": 1, "effective_hz": 499.75, "ok": True},
            {"action": "start", "ok": True},
            {"action": "duty", "percent": 50, "ok": True},
            info,
        ])

    def test_no_such_switch_is_three(self):
        done = run(self.daemon.port, "--serial", "NOPE", "start", "--json")
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertTrue(done.stderr.startswith(
            "tavolixctl: no switch with serial number 'NOPE'\nINDEX  PATH"), done.stderr)
        error = json.loads(done.stdout)["error"]
        self.assertEqual((error["code"], error["kind"]), (3, "no_such_switch"))
        self.assertEqual(error["switches"], SWITCHES)

    def test_a_host_name_is_resolved(self):
        done = run(self.daemon.port, "list", host="localhost")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("TVX0002", done.stdout)

    def test_watch_ends_on_interrupt(self):
        watch = subprocess.Popen(command(self.daemon.port, "watch"), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(watch.kill)
        self.daemon.wait_for_log("connected", timeout=30)
        time.sleep(1.5)
        watch.send_signal(signal.SIGINT)
        out, err = watch.communicate(timeout=30)
        self.assertEqual(watch.returncode, 130, err)
        self.assertEqual(out, "")  # nothing came or went
        self.daemon.wait_for_log("disconnected", timeout=10)

    def test_stopped_server_ends_watch_with_six(self):
        watch = subprocess.Popen(command(self.daemon.port, "watch", "--json"),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        self.addCleanup(watch.kill)
        self.daemon.wait_for_log("connected", timeout=30)
        time.sleep(1.5)  # a look or two at the list, which says nothing
        self.daemon.stop()
        out, err = watch.communicate(timeout=30)
        self.assertEqual(watch.returncode, 6, err)
        self.assertIn("lost the connection to 127.0.0.1:%d" % self.daemon.port, err)
        self.assertEqual(json.loads(out)["error"]["kind"], "connection_failed")


@unittest.skipIf(EMULATOR or not STATION, "the station example runs a POSIX tavolixctl")
class StationAgainstTheDemo(unittest.TestCase):
    def test_the_readme_station_example_passes_both_demo_switches(self):
        """As the command line guide runs it: the server from TAVOLIX_CONNECT, tavolixctl on
        PATH, and the system's sh (dash on Debian, whose echo would eat a
        backslash of the first switch's path)."""
        with Daemon("--quiet") as daemon:
            env = dict(os.environ, TAVOLIX_CONNECT="127.0.0.1:%d" % daemon.port,
                       PATH=os.path.dirname(PROGRAM) + os.pathsep + os.environ["PATH"])
            done = subprocess.run(["/bin/sh", STATION, "2"], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout,
                         "switch 0 (%s, serial TVX0001): pass\n"
                         "switch 1 (/dev/hidraw0, serial TVX0002): pass\n" % WINDOWS_PATH)
        self.assertEqual(done.stderr, "")


class WithoutAServer(unittest.TestCase):
    def test_refused_connection_is_six(self):
        port = free_port()
        done = run(port, "list")
        self.assertEqual(done.returncode, 6, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertTrue(done.stderr.startswith(
            "tavolixctl: cannot connect to 127.0.0.1:%d: " % port), done.stderr)

    def test_server_at_its_client_limit_is_six(self):
        with Daemon("--max-clients", "1") as daemon:
            held = connect(daemon.port)
            daemon.wait_for_log("connected", timeout=30)
            done = run(daemon.port, "list")
            held.close()
        self.assertEqual(done.returncode, 6, done.stderr)
        self.assertIn("it closes connections beyond its --max-clients", done.stderr)


if __name__ == "__main__":
    unittest.main()
