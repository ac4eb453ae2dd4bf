"""The Windows installer under wine, in the build's wine prefix, as an
administrator would use it without questions:

- the installer itself: a 64-bit program with the icon and a version block;
- a silent first install: the dialog, the demo and the command line, with
  their Start menu entries; no service and nothing on the PATH;
- a silent install over it of every component: the files, the Start menu
  entries, the entry in "Installed apps" and its values, the service
  registered and answering *IDN? on 127.0.0.1:5025 and logging to
  C:\\ProgramData\\Tavolix\\tavolixd.log, and the folder at the end of the
  machine's PATH, longer than 1024 characters, so that a new command
  prompt runs tavolixctl by name;
- the service given another address with tavolixd.exe --install-service,
  stopped by net stop and started by net start, its state as sc query
  reports it;
- a silent install over it, which keeps the components, the PATH entry
  and the service's options; one that leaves out all but the command line,
  which takes the rest away, the service and the PATH entry included; one
  that brings the dialog and the service back;
- the silent uninstall, as its entry's quiet-uninstall command: nothing of
  Tavolix left in the prefix's files, registry or PATH, but the
  uninstaller's own copy in the temporary folder, which Windows deletes at
  the next restart (this test deletes it).

Wine ends a service's process, without a stop or shutdown control, once
its wineserver shuts down: a few seconds after the last process that is
not one of wine's own (services count as wine's own) has ended. This test
holds such a process for its whole length, so the server stays up while it
talks to the service, whoever started it.

Whatever happens, the prefix is left without Tavolix and with its PATH as
it was. Exit 77 (skipped) when port 5025 is taken on this machine.

Environment: TAVOLIX_INSTALLER (the setup program), TAVOLIX_VERSION,
TAVOLIX_ICON (the icon it carries), WINE (the loader), WINEPREFIX.
"""
import os
import pathlib
import shutil
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

INSTALLER = os.environ["TAVOLIX_INSTALLER"]
VERSION = os.environ["TAVOLIX_VERSION"]
ICON = os.environ["TAVOLIX_ICON"]
WINE = os.environ.get("WINE", "wine")
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"

INSTALL_DIR = "C:\\Program Files\\Tavolix"
START_MENU = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tavolix"
LOG = "C:\\ProgramData\\Tavolix\\tavolixd.log"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavolix"
SERVICE_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\tavolixd"
SESSION_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"
ENVIRONMENT_KEY = SESSION_KEY + "\\Environment"
DEFAULT_PORT = 5025

PROGRAMS = {"tavolix.exe", "tavolix-demo.exe", "tavolixctl.exe", "tavolixd.exe"}
SHORTCUTS = {"Tavolix.lnk", "Tavolix demo.lnk", "Tavolix command line.lnk"}
ALWAYS = {"README.md", "docs", "LICENSE.txt", "uninstall.exe"}
ENV = dict(os.environ, WINEDEBUG="-all",
           # No Linux menu entries for the Start menu's: the test's prefix only.
           WINEDLLOVERRIDES="winemenubuilder.exe=d")


def unix(path):
    """The file of a C: path in the prefix."""
    assert path[:3].upper() == "C:\\", path
    return DRIVE_C.joinpath(*path[3:].split("\\"))


def wine(*args, timeout=120, check=True):
    # Output through files, not pipes: a program that wine starts on the
    # way, such as its desktop for the installer, inherits them and may
    # outlive the command.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run([WINE, *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                env=ENV, timeout=timeout, cwd=DRIVE_C).returncode
        out.seek(0)
        err.seek(0)
        text = out.read().decode("utf-8", "replace")
        if check and status != 0:
            raise AssertionError("wine %s: exit %d\n%s%s" % (" ".join(args), status, text,
                                                              err.read().decode("utf-8", "replace")))
    return status, text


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


def machine_path():
    return registry_values(ENVIRONMENT_KEY)["PATH"]


def set_machine_path(path):
    wine("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t", "REG_EXPAND_SZ", "/d", path, "/f")


def tavolixctl_by_name():
    """tavolixctl --version as a new command prompt runs it, found on the PATH
    that it reads from the registry (run from C:\\, where tavolixctl is not)."""
    return wine("cmd", "/c", "tavolixctl", "--version", check=False)


def icon_images(ico):
    """The images of an .ico file."""
    _, _, count = struct.unpack_from("<HHH", ico)
    images = set()
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.add(ico[offset:offset + size])
    return images


def resources(path):
    """{resource type: {data of each resource of that type}} of a program."""
    pe = pefile.PE(str(path))
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found.setdefault(kind.id, set()).add(pe.get_data(data.OffsetToData, data.Size))
    return found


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


def force_clean(machine_path_before):
    """The prefix without Tavolix, and its PATH as before, whatever an earlier step left."""
    if registry_values(SERVICE_KEY) is not None:
        wine("sc", "stop", "tavolixd", check=False)
        time.sleep(1)
        wine("sc", "delete", "tavolixd", check=False)
    wine("reg", "delete", UNINSTALL_KEY, "/f", check=False)
    for path in (INSTALL_DIR, START_MENU, "C:\\ProgramData\\Tavolix"):
        folder = unix(path)
        if folder.exists():
            shutil.rmtree(folder)
    if machine_path() != machine_path_before:
        set_machine_path(machine_path_before)


class InstallerFile(unittest.TestCase):
    def test_installer_is_a_64_bit_program_with_the_icon_and_a_version_block(self):
        pe = pefile.PE(INSTALLER)
        self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        fixed = pe.VS_FIXEDFILEINFO[0]
        numbers = [int(n) for n in VERSION.split(".")]
        self.assertEqual([fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                          fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF], numbers)
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS),
                         (fixed.FileVersionMS, fixed.FileVersionLS))
        strings = {}
        for info in pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings, {
            "ProductName": "Tavolix", "CompanyName": "Orvane",
            "FileDescription": "Tavolix installer",
            "FileVersion": VERSION, "ProductVersion": VERSION,
            "LegalCopyright": "Copyright (C) 2026 Orvane. Distributed under the MIT License.",
            "OriginalFilename": "tavolix-%s-setup.exe" % VERSION})
        self.assertEqual(pathlib.Path(INSTALLER).name, "tavolix-%s-setup.exe" % VERSION)
        # Every image of the icon, and one icon group.
        found = resources(INSTALLER)
        self.assertTrue(icon_images(pathlib.Path(ICON).read_bytes()) <= found[3])
        self.assertEqual(len(found[14]), 1)


class Installer(unittest.TestCase):
    def setUp(self):
        # wine's services, started with no pipe of ours: they outlive every command here.
        subprocess.run([WINE, "cmd", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV,
                       timeout=120)
        # A command prompt that waits on its input for as long as the test
        # runs: the wineserver, and so the service, stays up.
        keeper = subprocess.Popen([WINE, "cmd"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
        self.addCleanup(keeper.wait, 60)
        self.addCleanup(keeper.stdin.close)
        self.path = machine_path()
        self.addCleanup(force_clean, self.path)
        force_clean(self.path)

    def install(self, *options):
        started = time.monotonic()
        wine(INSTALLER, "/S", *options)
        print("installed %s in %.1f s" % (" ".join(options) or "(as before)",
                                          time.monotonic() - started))

    def check_installed(self, programs, shortcuts):
        folder = unix(INSTALL_DIR)
        self.assertEqual({p.name for p in folder.iterdir()}, programs | ALWAYS)
        menu = unix(START_MENU)
        self.assertEqual({p.name for p in menu.iterdir()} if menu.exists() else set(), shortcuts)
        uninstall = registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(uninstall)
        uninstaller = INSTALL_DIR + "\\uninstall.exe"
        for name, value in (("DisplayName", "Tavolix"),
                            ("DisplayVersion", VERSION),
                            ("Publisher", "Orvane"),
                            ("DisplayIcon", uninstaller + ",0"),
                            ("InstallLocation", INSTALL_DIR),
                            ("UninstallString", '"%s"' % uninstaller),
                            ("QuietUninstallString", '"%s" /S' % uninstaller)):
            self.assertEqual(uninstall.get(name), value, name)
        # The uninstaller carries the icon the entry shows.
        self.assertTrue(icon_images(pathlib.Path(ICON).read_bytes())
                        <= resources(unix(uninstaller))[3])
        # EstimatedSize: KiB, as the folder's files take.
        files = [p for p in folder.rglob("*") if p.is_file()]
        kib = sum(p.stat().st_size for p in files) // 1024
        self.assertLessEqual(abs(int(uninstall["EstimatedSize"], 16) - kib), len(files) + 3)

    def check_path(self, on_path, run=True):
        """Whether the folder is at the end of the machine's PATH; with run,
        whether a new command prompt runs tavolixctl by name."""
        self.assertEqual(machine_path(), self.path + (";" + INSTALL_DIR if on_path else ""))
        if run:
            status, out = tavolixctl_by_name()
            if on_path:
                self.assertEqual((status, out.strip()), (0, "tavolixctl " + VERSION))
            else:
                self.assertNotEqual(status, 0, out)
                self.assertNotIn("tavolixctl", out)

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

    def test_install_service_path_upgrade_uninstall(self):
        registry_before = registry_lines("HKLM", "tavolix") | registry_lines("HKCU", "tavolix")
        paths_before = tavolix_paths()
        pending_before = registry_values(SESSION_KEY).get("PendingFileRenameOperations")

        # The first install, as chosen at first: no service, nothing on the PATH.
        self.install()
        self.check_installed({"tavolix.exe", "tavolix-demo.exe", "tavolixctl.exe"}, SHORTCUTS)
        self.assertIsNone(registry_values(SERVICE_KEY))
        self.check_path(False)

        # Everything, the service and the PATH included.
        self.install("/COMPONENTS=dialog,demo,cli,path,service")
        self.check_installed(PROGRAMS, SHORTCUTS)
        link = unix(START_MENU + "\\Tavolix.lnk").read_bytes()
        self.assertIn((INSTALL_DIR + "\\tavolix.exe").encode("utf-16-le"), link)
        link = unix(START_MENU + "\\Tavolix demo.lnk").read_bytes()
        self.assertIn((INSTALL_DIR + "\\tavolix-demo.exe").encode("utf-16-le"), link)
        link = unix(START_MENU + "\\Tavolix command line.lnk").read_bytes()
        self.assertIn(('set "PATH=%s;%%PATH%%" && tavolixctl --help' % INSTALL_DIR)
                      .encode("utf-16-le"), link)
        self.check_path(True)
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

        # Stopped and started by Windows' own commands, its state as they report it.
        self.assertRegex(wine("sc", "query", "tavolixd")[1], r"STATE\s+:\s+4\s+RUNNING")
        wine("net", "stop", "tavolixd")
        self.assertRegex(wine("sc", "query", "tavolixd")[1], r"STATE\s+:\s+1\s+STOPPED")
        self.assertTrue(refused(port))
        wine("net", "start", "tavolixd")
        self.assertRegex(wine("sc", "query", "tavolixd")[1], r"STATE\s+:\s+4\s+RUNNING")
        self.assertEqual(query(port, "*IDN?"), "Orvane,Tavolix,0,%s" % VERSION)

        # Installed over: the same components, the PATH entry once, the
        # service's options kept.
        self.install()
        self.check_installed(PROGRAMS, SHORTCUTS)
        self.check_path(True)
        self.check_service(" --listen 127.0.0.1:%d" % port, port)
        self.assertEqual(sum(line.endswith("tavolixd: stopping (service stop)")
                             for line in self.log()), 3, self.log())

        # The command line alone: the rest goes, the service and the PATH entry too.
        self.install("/COMPONENTS=cli")
        self.check_installed({"tavolixctl.exe"}, {"Tavolix command line.lnk"})
        self.assertIsNone(registry_values(SERVICE_KEY))
        self.assertTrue(refused(port))
        self.check_path(False)

        # The dialog and the service back: registered anew, on the default address.
        self.install("/COMPONENTS=dialog,service")
        self.check_installed({"tavolix.exe", "tavolixd.exe"}, {"Tavolix.lnk"})
        self.check_service("", DEFAULT_PORT)

        # A wrong component: nothing done, exit 2.
        status, _ = wine(INSTALLER, "/S", "/COMPONENTS=dialog,everything", check=False)
        self.assertEqual(status, 2)
        self.check_service("", DEFAULT_PORT)

        # Back on the PATH, for the uninstall to take it off, with a PATH far
        # longer than NSIS's strings of 1024 characters. Wine gives a new
        # program only the first 1024 characters or so of the machine's
        # PATH: tavolixctl is not run by name.
        self.path += "".join(";%%SystemDrive%%\\Bench tools\\tool %03d" % i for i in range(100))
        set_machine_path(self.path)
        self.install("/COMPONENTS=dialog,path,service")
        self.check_path(True, run=False)

        # The uninstall, as "Installed apps" runs it without questions: the
        # uninstaller copies itself to the temporary folder, runs from there
        # and returns at once.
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
        self.check_path(False, run=False)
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
