"""tavolixd-demo --hang SERIAL: the emulated switch with that serial number
stops answering as a switch whose firmware hung, so a transfer to it fails
with the kernel's time-out after 5 s, while the other switch still answers.
Only what holds whether or not the server serves the other switch meanwhile
is checked: the answers, not when they come."""
import subprocess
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
