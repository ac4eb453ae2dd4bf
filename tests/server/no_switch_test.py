"""The server on a machine with no switch attached (tavolixd.exe under wine,
whose only HID devices are its virtual mouse and keyboard): it serves, lists
nothing, and says which switch is missing."""
import unittest

import pyvisa

import tavolixd_harness as harness


class NoSwitch(unittest.TestCase):
    def test_serves_and_reports_the_missing_switch(self):
        version = harness.program_version()
        with harness.Daemon() as daemon:
            rm = pyvisa.ResourceManager("@py")
            inst = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % daemon.port,
                                    read_termination="\n", write_termination="\n", timeout=10000)
            try:
                self.assertEqual(inst.query("*IDN?"), "Orvane,Tavolix,0,%s" % version)
                self.assertEqual(inst.query("INST:CAT?"), '""')
                self.assertEqual(inst.query("INST:CAT:FULL?"), '"",0')
                inst.write("ROUT:SCAN (@3)")
                self.assertRegex(inst.query("SYST:ERR?"), r'^-241,"Hardware missing')
                self.assertEqual(inst.query("*OPC?"), "1")
            finally:
                inst.close()
                rm.close()
            self.assertEqual(daemon.stop(), 0)  # Ctrl+C under wine
            self.assertTrue(any(l.endswith(": stopping (Ctrl+C)") for l in daemon.log()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
