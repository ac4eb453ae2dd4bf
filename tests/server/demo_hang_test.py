"""tavolixd-demo --hang SERIAL: the emulated switch with that serial number
stops answering as a switch whose firmware hung, so a transfer to it fails
with the kernel's time-out after 5 s, while the other switch still answers.
A client waiting on the hung switch holds up no other client, and the
server stops at once even while that transfer waits. Time bounds are
generous: they tell a wait of the hung transfer's 5 s from none."""
import signal
import subprocess
import time
import unittest

import tavolixd_harness as harness
from tavolixd_harness import Daemon, connect, read_line


def run(*args, timeout=20):
    return subprocess.run(harness.EMULATOR + [harness.PROGRAM] + list(args),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=timeout)


def query(s, line):
    s.sendall(line.encode("ascii") + b"\n")
    return read_line(s)


class HangOption(unittest.TestCase):
    def test_help_tells_of_it(self):
        done = run("--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn("--hang SERIAL", done.stdout)
        self.assertIn("--listen ADDR:PORT", done.stdout)

    def test_a_missing_or_unknown_serial_is_a_usage_error(self):
        for args in (["--hang"], ["--hang="], ["--hang", "TVX0009"], ["--hang=tvx0001"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertIn("--hang", done.stderr)
                self.assertIn("--help", done.stderr)

    def test_the_hung_switch_fails_with_the_time_out_and_the_other_answers(self):
        # Both forms, and the server's own options after them.
        with Daemon("--hang", "TVX0002", "--hang=TVX0002", "--quiet") as daemon:
            with connect(daemon.port, timeout=30) as s:
                self.assertEqual(query(s, 'INST "TVX0001";:ROUT:SCAN (@2,3);:ROUT:SCAN?'),
                                 "(@2,3)")
                self.assertEqual(query(s, 'INST:CAT?'), '"TVX0001","TVX0002"')
                # Opening the hung switch works; the transfer does not.
                error = query(s, 'INST "TVX0002";:ROUT:SCAN (@3);:SYST:ERR?')
                self.assertRegex(error, r'^-240,"Hardware error;.*Connection timed out.*"$')
                self.assertEqual(query(s, 'INST "TVX0001";:ROUT:SCAN?;:SYST:ERR?'),
                                 '(@2,3);0,"No error"')
            self.assertEqual(daemon.stop(), 0)


class HungSwitchIsKeptApart(unittest.TestCase):
    # Well under the hung transfer's 5 s, well over any healthy answer.
    PROMPT = 2.5

    def test_a_client_waiting_on_the_hung_switch_holds_up_no_one(self):
        with Daemon("--hang", "TVX0002", "--quiet") as daemon:
            with connect(daemon.port, timeout=30) as stuck:
                stuck.sendall(b'INST "TVX0002";:ROUT:SCAN (@3);:SYST:ERR?\n')
                time.sleep(0.2)
                started = time.monotonic()
                with connect(daemon.port, timeout=self.PROMPT) as other:
                    self.assertEqual(query(other, 'INST "TVX0001";:ROUT:SCAN (@2,3);:ROUT:SCAN?'),
                                     "(@2,3)")
                    self.assertRegex(query(other, "*IDN?"), r"^Orvane,Tavolix,TVX0001,")
                    self.assertEqual(query(other, "SYST:ERR?"), '0,"No error"')
                    # The hung switch itself says so within about a second.
                    error = query(other, 'INST "TVX0002";:INIT;:SYST:ERR?')
                    self.assertRegex(error, r'^3,"Switch not answering;.*is not answering.*"$')
                self.assertLess(time.monotonic() - started, 2 * self.PROMPT)
                self.assertRegex(read_line(stuck), r'^-240,"Hardware error;.*Connection timed out')
            self.assertEqual(daemon.stop(), 0)

    def test_it_stops_at_once_while_a_transfer_waits(self):
        with Daemon("--hang", "TVX0002") as daemon:
            with connect(daemon.port, timeout=30) as stuck:
                stuck.sendall(b'INST "TVX0002";:ROUT:SCAN (@3)\n')
                time.sleep(0.3)
                started = time.monotonic()
                # SIGTERM; under wine, the Ctrl+C it turns SIGINT into.
                sig = signal.SIGINT if harness.EMULATOR else signal.SIGTERM
                self.assertEqual(daemon.stop(sig), 0)
                self.assertLess(time.monotonic() - started, self.PROMPT)


if __name__ == "__main__":
    unittest.main(verbosity=2)
