"""The Windows installer under wine, in the build's wine prefix, as an
administrator would use it without questions:

- a silent install of every component: the files, the Start menu entries,
  the entry in "Installed apps", the service registered, the installed
  command line running, and the service answering *IDN? on 127.0.0.1:5025
  and logging to C:\\ProgramData\\Tavolix\\tavolixd.log;
- the service given another address with tavolixd.exe --install-service;
- a silent install over it, which keeps the components and the service's
  options; one that leaves out all but the command line, which takes the
  rest away, the service included; one that brings the dialog and the
  service back;
- the silent uninstall: nothing of Tavolix left in the prefix's files or
  registry, but the uninstaller's own copy in the temporary folder, which
  Windows deletes at the next restart (this test deletes it).

Whatever happens, the prefix is left without Tavolix. Exit 77 (skipped)
when port 5025 is taken on this machine.

Environment: TAVOLIX_INSTALLER (the setup program), TAVOLIX_VERSION, WINE
(the loader), WINEPREFIX.
"""
import os
import pathlib
import re
import socket
import subprocess
import sys
import time
import unittest

INSTALLER = os.environ["TAVOLIX_INSTALLER"]
VERSION = os.environ["TAVOLIX_VERSION"]
WINE = os.environ.get("WINE", "wine")
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"

INSTALL_DIR = "C:\\Program Files\\Tavolix"
START_MENU = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tavolix"
LOG = "C:\\ProgramData\\Tavolix\\tavolixd.log"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavolix"
SERVICE_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\tavolixd"
SESSION_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"
DEFAULT_PORT = 5025

PROGRAMS = {"tavolix.exe", "tavolix-demo.exe", "tavolixctl.exe", "tavolixd.exe"}
ALWAYS = {"README.md", "LICENSE.txt", "uninstall.exe"}
ENV = dict(os.environ, WINEDEBUG="-all",
           # No Linux menu entries for the Start menu's: the test's prefix only.
           WINEDLLOVERRIDES="winemenubuilder.exe=d")


def unix(path):
    """The file of a C: path in the prefix."""
    assert path[:3].upper() == "C:\\", path
    return DRIVE_C.joinpath(*path[3:].split("\\"))


def wine(*args, timeout=120, check=True):
    result = subprocess.run([WINE, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=ENV, timeout=timeout)
    out = result.stdout.decode("utf-8", "replace")
    err = result.stderr.decode("utf-8", "replace")
    if check and result.returncode != 0:
        raise AssertionError("wine %s: exit %d\n%s%s" % (" ".join(args), result.returncode, out,
                                                          err))
    return result.returncode, out


def registry_values(key):
    """{name: value} of a registry key, or None when it does not exist."""
    status, out = wine("reg", "query", key, check=False)
    if status != 0:
        return None
    values = {}
    for line in out.splitlines():
        match = re.match(r"^    (\S.*?)    (REG_\w+)    ?(.*)$", line)
        if match:
            values[match.group(1)] = match.group(3)
    return values


def registry_lines(root, pattern):
    """The lines of an export of a registry root that match pattern."""
    path = DRIVE_C / "tavolix-installer-test.reg"
    try:
        wine("reg", "export", root, "C:\\tavolix-installer-test.reg", "/y")
        text = path.read_bytes().decode("utf-16")
    finally:
        path.unlink(missing_ok=True)
    return {line for line in text.splitlines() if re.search(pattern, line, re.IGNORECASE)}


def tavolix_paths():
    return {str(p) for p in DRIVE_C.rglob("*") if "tavolix" in p.name.lower()}


def port_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def query(port, command, timeout=10.0):
    """One SCPI query over loopback, tried until the server answers or the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(command.encode() + b"\n")
                answer = b""
                while not answer.endswith(b"\n"):
                    chunk = s.recv(256)
                    if not chunk:
                        break
                    answer += chunk
                return answer.decode().strip()
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
    except ConnectionRefusedError:
        return True
    return False


def force_clean():
    """The prefix without Tavolix, whatever an earlier step left."""
    if registry_values(SERVICE_KEY) is not None:
        wine("sc", "stop", "tavolixd", check=False)
        time.sleep(1)
        wine("sc", "delete", "tavolixd", check=False)
    wine("reg", "delete", UNINSTALL_KEY, "/f", check=False)
    for path in (INSTALL_DIR, START_MENU, "C:\\ProgramData\\Tavolix"):
        folder = unix(path)
        if folder.exists():
            for file in folder.iterdir():
                file.unlink()
            folder.rmdir()


class Installer(unittest.TestCase):
    def setUp(self):
        # wine's services, started with no pipe of ours: they outlive every command here.
        subprocess.run([WINE, "cmd", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV,
                       timeout=120)
        force_clean()
        self.addCleanup(force_clean)

    def install(self, *options):
        started = time.monotonic()
        wine(INSTALLER, "/S", *options)
        print("installed %s in %.1f s" % (" ".join(options) or "(as before)",
                                          time.monotonic() - started))

    def check_installed(self, programs, shortcuts):
        self.assertEqual({p.name for p in unix(INSTALL_DIR).iterdir()}, programs | ALWAYS)
        menu = unix(START_MENU)
        self.assertEqual({p.name for p in menu.iterdir()} if menu.exists() else set(), shortcuts)
        uninstall = registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(uninstall)
        self.assertEqual(uninstall["DisplayName"], "Tavolix")
        self.assertEqual(uninstall["DisplayVersion"], VERSION)
        self.assertEqual(uninstall["Publisher"], "Orvane")
        self.assertEqual(uninstall["InstallLocation"], INSTALL_DIR)
        self.assertEqual(uninstall["QuietUninstallString"], '"%s\\uninstall.exe" /S' % INSTALL_DIR)
        self.assertGreater(int(uninstall["EstimatedSize"], 16), 1000)  # KiB

    def check_service(self, options, port):
        service = registry_values(SERVICE_KEY)
        self.assertIsNotNone(service, "the service is not registered")
        self.assertEqual(service["ImagePath"],
                         ('"%s\\tavolixd.exe" --service' % INSTALL_DIR) + options)
        self.assertEqual(service["Start"], "0x2")  # started with Windows
        self.assertEqual(service["ObjectName"], "NT AUTHORITY\\LocalService")
        self.assertEqual(query(port, "*IDN?"), "Orvane,Tavolix,0,%s" % VERSION)

    def log(self):
        return unix(LOG).read_text(encoding="utf-8").splitlines()

    def test_install_service_upgrade_uninstall(self):
        registry_before = registry_lines("HKLM", "tavolix") | registry_lines("HKCU", "tavolix")
        paths_before = tavolix_paths()
        pending_before = registry_values(SESSION_KEY).get("PendingFileRenameOperations")

        # Everything, the service included.
        self.install("/COMPONENTS=dialog,cli,server,service")
        self.check_installed(PROGRAMS, {"Tavolix.lnk", "Tavolix demo.lnk",
                                        "Tavolix command line.lnk"})
        link = unix(START_MENU + "\\Tavolix.lnk").read_bytes()
        self.assertIn((INSTALL_DIR + "\\tavolix.exe").encode("utf-16-le"), link)
        link = unix(START_MENU + "\\Tavolix command line.lnk").read_bytes()
        self.assertIn(('set "PATH=%s;%%PATH%%" && tavolixctl --help' % INSTALL_DIR)
                      .encode("utf-16-le"), link)
        _, out = wine(INSTALL_DIR + "\\tavolixctl.exe", "--version")
        self.assertEqual(out.strip(), "tavolixctl " + VERSION)
        self.check_service("", DEFAULT_PORT)
        self.assertTrue(any(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d listening on "
                                         r"127\.0\.0\.1:5025", line) for line in self.log()),
                        self.log())

        # Another address for the service, as an administrator would give it.
        port = free_port()
        _, out = wine(INSTALL_DIR + "\\tavolixd.exe", "--install-service",
                      "--listen", "127.0.0.1:%d" % port)
        self.assertIn("the service tavolixd is running", out)
        self.check_service(" --listen 127.0.0.1:%d" % port, port)
        self.assertTrue(refused(DEFAULT_PORT))

        # Installed over: the same components, the service's options kept.
        self.install()
        self.check_installed(PROGRAMS, {"Tavolix.lnk", "Tavolix demo.lnk",
                                        "Tavolix command line.lnk"})
        self.check_service(" --listen 127.0.0.1:%d" % port, port)
        self.assertEqual(sum(line.endswith("tavolixd: stopping (service stop)")
                             for line in self.log()), 2, self.log())

        # The command line alone: the rest goes, the service too.
        self.install("/COMPONENTS=cli")
        self.check_installed({"tavolixctl.exe"}, {"Tavolix command line.lnk"})
        self.assertIsNone(registry_values(SERVICE_KEY))
        self.assertTrue(refused(port))

        # The dialog and the service back: registered anew, on the default address.
        self.install("/COMPONENTS=dialog,service")
        self.check_installed({"tavolix.exe", "tavolix-demo.exe", "tavolixd.exe"},
                             {"Tavolix.lnk", "Tavolix demo.lnk"})
        self.check_service("", DEFAULT_PORT)

        # A wrong component: nothing done, exit 2.
        status, _ = wine(INSTALLER, "/S", "/COMPONENTS=dialog,everything", check=False)
        self.assertEqual(status, 2)
        self.check_service("", DEFAULT_PORT)

        # The uninstall, as "Installed apps" runs it: the uninstaller copies
        # itself to the temporary folder, runs from there and returns at once.
        started = time.monotonic()
        wine(INSTALL_DIR + "\\uninstall.exe", "/S")
        deadline = time.monotonic() + 60
        while registry_values(UNINSTALL_KEY) is not None and time.monotonic() < deadline:
            time.sleep(0.2)
        print("uninstalled in %.1f s" % (time.monotonic() - started))
        self.assertIsNone(registry_values(UNINSTALL_KEY))
        self.assertIsNone(registry_values(SERVICE_KEY))
        self.assertTrue(refused(DEFAULT_PORT))
        for path in (INSTALL_DIR, START_MENU, "C:\\ProgramData\\Tavolix"):
            self.assertFalse(unix(path).exists(), path)
        self.assertEqual(tavolix_paths(), paths_before)
        self.assertEqual(registry_lines("HKLM", "tavolix") | registry_lines("HKCU", "tavolix"),
                         registry_before)

        # The uninstaller's copy, which Windows deletes at the next restart:
        # deleted here, and so is the note to delete it when there was no
        # other (reg.exe cannot write the note back).
        pending = registry_values(SESSION_KEY).get("PendingFileRenameOperations")
        entries = set(filter(None, (pending or "").split("\\0")))
        copy = re.compile(r"^\\\?\?\\(C:\\users\\[^\\]+\\(AppData\\Local\\)?Temp\\"
                          r"~nsu\w*\.tmp(\\Un\w*\.exe)?)$")
        for entry in entries - set(filter(None, (pending_before or "").split("\\0"))):
            self.assertRegex(entry, copy)
        for entry in sorted(entries, key=len, reverse=True):
            match = copy.match(entry)
            path = unix(match.group(1)) if match else None
            if path and path.is_file():
                path.unlink()
            elif path and path.is_dir():
                path.rmdir()
        if pending is not None and pending_before is None:
            wine("reg", "delete", SESSION_KEY, "/v", "PendingFileRenameOperations", "/f")


if __name__ == "__main__":
    if not port_free(DEFAULT_PORT):
        print("SKIPPED: port %d is taken on this machine" % DEFAULT_PORT)
        sys.exit(77)
    unittest.main(verbosity=2)
