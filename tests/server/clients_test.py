"""Clients nobody here wrote, PyVISA with pyvisa-py and lxi-tools' `lxi scpi`,
against the server on its two emulated switches (TVX0001 and TVX0002)."""
import shutil
import subprocess
import time
import unittest

import pyvisa

import tavolixd_harness as harness


def lxi(port, command):
    """One `lxi scpi` over raw TCP: its answer line (empty for a command)."""
    done = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-p", str(port), "-r", "-t", "10",
                           command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=30)
    if done.returncode != 0:
        raise AssertionError("lxi scpi %r failed: %s" % (command, done.stdout))
    return done.stdout.strip()


class PyvisaSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.daemon = harness.Daemon()
        cls.version = harness.program_version()
        cls.rm = pyvisa.ResourceManager("@py")

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()
        status = cls.daemon.stop()
        assert status == 0, "exit status %d" % status

    def open(self):
        inst = self.rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % self.daemon.port,
                                     read_termination="\n", write_termination="\n",
                                     timeout=10000)
        self.addCleanup(inst.close)
        return inst

    def select(self, inst, serial):
        inst.write('INSTrument:SELect "%s"' % serial)
        self.assertEqual(inst.query("SYSTem:ERRor?"), '0,"No error"')

    def test_identity(self):
        inst = self.open()
        # Two switches and none selected: no serial number to give.
        self.assertEqual(inst.query("*IDN?"), "Orvane,Tavolix,0,%s" % self.version)
        self.assertEqual(inst.query("INSTrument:CATalog?"), '"TVX0001","TVX0002"')
        self.select(inst, "TVX0002")
        self.assertEqual(inst.query("*IDN?"), "Orvane,Tavolix,TVX0002,%s" % self.version)
        self.assertEqual(inst.query("INST?"), '"TVX0002"')

    def test_pattern_and_rate_read_back(self):
        inst = self.open()
        self.select(inst, "TVX0001")
        inst.write("ROUTe:SCAN (@3,3,2)")
        inst.write("SOURce:FREQuency 25")
        self.assertEqual(inst.query("ROUT:SCAN?"), "(@3,3,2)")
        self.assertEqual(inst.query("ROUT:SCAN:SIZE?"), "3")
        self.assertEqual(inst.query("FREQ?"), "25")
        self.assertEqual(inst.query("FREQ? MAX"), "250")
        self.assertEqual(inst.query("SYST:ERR:COUN?"), "0")

    def test_start_stop_and_duty_cycle(self):
        inst = self.open()
        self.select(inst, "TVX0002")
        inst.write("ROUT:SCAN (@2,2,2,3);:INIT")
        self.assertEqual(inst.query("MEAS:DUTY?"), "75")
        self.assertEqual(inst.query("STAT:OPER:COND?"), "8")
        self.assertEqual(inst.query("*OPC?"), "1")
        inst.write("ABOR")
        self.assertEqual(inst.query("MEAS:DUTY?"), "100")
        self.assertEqual(inst.query("ROUT:CLOS? (@2,3)"), "1,0")
        self.assertEqual(inst.query("STAT:OPER:COND?"), "0")
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

    def test_error_queue(self):
        inst = self.open()
        self.select(inst, "TVX0001")
        inst.write("FREQ 300")
        inst.write("FREQU 10")
        self.assertEqual(inst.query("SYST:ERR:COUN?"), "2")
        self.assertTrue(inst.query("SYST:ERR?").startswith("-222,"))
        self.assertTrue(inst.query("SYST:ERR?").startswith("-113,"))
        self.assertEqual(inst.query("SYST:ERR?"), '0,"No error"')

    def test_two_clients_keep_their_own_queues(self):
        first, second = self.open(), self.open()
        first.write("NOT:A:COMMand")
        self.assertEqual(second.query("SYST:ERR?"), '0,"No error"')
        self.assertTrue(first.query("SYST:ERR?").startswith("-113,"))
        self.select(second, "TVX0002")
        self.assertEqual(first.query("INST?"), '""')  # the selection is the second's alone

    def test_lock_refuses_the_other_until_its_holder_leaves(self):
        holder, other = self.open(), self.open()
        self.select(holder, "TVX0001")
        self.select(other, "TVX0001")
        self.assertEqual(holder.query("SYST:LOCK:REQ?"), "1")
        self.assertEqual(other.query("SYST:LOCK:REQ?"), "0")
        owner = other.query("SYST:LOCK:OWN?")
        self.assertRegex(owner, r'^"127\.0\.0\.1:\d+"$')
        other.write("ROUT:SCAN (@3)")
        self.assertTrue(other.query("SYST:ERR?").startswith("-203,"))
        self.assertEqual(other.query("ROUT:SCAN:SIZE?"), holder.query("ROUT:SCAN:SIZE?"))
        holder.close()
        # The holder's session ends when the server reads its close.
        deadline = time.monotonic() + 5
        while other.query("SYST:LOCK:OWN?") != '"NONE"' and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(other.query("SYST:LOCK:REQ?"), "1")
        other.write("ROUT:SCAN (@3)")
        self.assertEqual(other.query("SYST:ERR?"), '0,"No error"')
        other.write("SYST:LOCK:REL")


@unittest.skipIf(shutil.which("lxi") is None, "lxi-tools is not installed")
class LxiSession(unittest.TestCase):
    """Each `lxi scpi` is a connection, so a session of its own."""

    @classmethod
    def setUpClass(cls):
        cls.daemon = harness.Daemon()
        cls.version = harness.program_version()

    @classmethod
    def tearDownClass(cls):
        status = cls.daemon.stop()
        assert status == 0, "exit status %d" % status

    def lxi(self, command):
        return lxi(self.daemon.port, command)

    def test_identity(self):
        self.assertEqual(self.lxi("*IDN?"), "Orvane,Tavolix,0,%s" % self.version)
        self.assertEqual(self.lxi('INST "TVX0001";*IDN?'),
                         "Orvane,Tavolix,TVX0001,%s" % self.version)

    def test_pattern_rate_start_stop_and_duty(self):
        self.assertEqual(self.lxi('INST "TVX0002";:ROUT:SCAN (@2,3,3,3);:FREQ 50'), "")
        self.assertEqual(self.lxi('INST "TVX0002";:ROUT:SCAN?;:FREQ?'), "(@2,3,3,3);50")
        self.assertEqual(self.lxi('INST "TVX0002";:INIT;:MEAS:DUTY?'), "25")
        self.assertEqual(self.lxi('INST "TVX0002";:ABOR;:MEAS:DUTY?;:ROUT:CLOS? (@2,3)'),
                         "100;1,0")

    def test_error_queue_is_the_connections_own(self):
        self.assertEqual(self.lxi("FREQU 10"), "")  # -113 in that connection's queue
        self.assertEqual(self.lxi("SYST:ERR?"), '0,"No error"')
        self.assertRegex(self.lxi("FREQ 30;:SYST:ERR?"), r"^-241,")  # none selected of two
        self.assertRegex(self.lxi('INST "TVX0001";:FREQ 300;:SYST:ERR?'), r'^-222,')

    def test_lock_held_by_another_client(self):
        rm = pyvisa.ResourceManager("@py")
        holder = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % self.daemon.port,
                                  read_termination="\n", write_termination="\n", timeout=10000)
        try:
            self.assertEqual(holder.query('INST "TVX0001";:SYST:LOCK:REQ?'), "1")
            self.assertEqual(self.lxi('INST "TVX0001";:SYST:LOCK:REQ?'), "0")
            self.assertRegex(self.lxi('INST "TVX0001";:ROUT:SCAN (@3);:SYST:ERR?'), r"^-203,")
        finally:
            holder.close()
            rm.close()
        deadline = time.monotonic() + 5
        while self.lxi('INST "TVX0001";:SYST:LOCK:OWN?') != '"NONE"' and \
                time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.lxi('INST "TVX0001";:SYST:LOCK:REQ?'), "1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
