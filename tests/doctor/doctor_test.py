"""mpbp-doctor: a right set-up, and the same set-up broken in many ways, one at a time."""
import contextlib
import json
import os
import pathlib
import pty
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

BUILD = pathlib.Path(os.environ["MPBP_BUILD_DIR"])
DOCTOR = BUILD / "mpbp-doctor"
CHECKS = ("module folder options log install-dir port-file engine-start handshake echo engines hosts "
          "proxy connector browsers webengine").split()
USER = "annabelle"
COOKIE = b"0123456789abcdef"


def write(path, text, mode=0o644):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text if isinstance(text, bytes) else text.encode())
    path.chmod(mode)
    return path


class Setup:
    """A right set-up in a temporary folder: browsers, manifests, Qt, options, and the module, the
    connector and the engine as they were built."""

    def __init__(self, top):
        self.top = top
        self.home = top / "home" / USER
        self.data = self.home / ".config/murmel-murmelparlplugin"
        self.data.mkdir(parents=True)
        self.data.chmod(0o700)
        self.port_file = self.data / "murmelparlplugin_port"
        self.root = top / "root"
        self.tmp = top / "tmp"
        self.tmp.mkdir()
        self.engine = write(top / "engine/MurmelParlPlugin",
                            (BUILD / "engine/MurmelParlPlugin").read_bytes(), 0o755)
        self.options = [f"install_dir={self.engine.parent}"]
        self.args = []
        self.cwd = str(top)
        self.env = {"HOME": str(self.home), "USER": USER, "TMPDIR": str(self.tmp),
                    "PATH": os.environ["PATH"], "MPBP_DOCTOR_ROOT": str(self.root),
                    "http_proxy": f"http://{USER}:pass-word@proxy.example:3128"}
        self.manifests = {
            "chromium": self.home / ".config/chromium/NativeMessagingHosts/example.murmel.parl.json",
            "firefox": self.root / "usr/lib/mozilla/native-messaging-hosts/example.murmel.parl.json"}
        for kind, path in self.manifests.items():
            write(self.root / "usr/bin" / kind, "", 0o755)
            write(path, subprocess.check_output([BUILD / "mpbp-connector", "--manifest", kind]))
        self.qt("libQt5WebEngineCore.so.5", "15.2")
        self.stop = contextlib.ExitStack()

    def qt(self, name, version):
        lib = self.root / "usr/lib/x86_64-linux-gnu"
        write(lib / f"{name}.{version}", "")
        (lib / name).symlink_to(f"{name}.{version}")
        process = lib / f"qt{name[-1]}/libexec/QtWebEngineProcess"
        return write(process, "", 0o755)

    def write_options(self):
        write(self.data / "options", "".join(line + "\n" for line in self.options), 0o600)

    def write_port_file(self, port, cookie=COOKIE, mode=0o600):
        write(self.port_file, struct.pack("=i", port) + cookie, mode)

    def listen(self):
        listener = self.stop.enter_context(socket.create_server(("127.0.0.1", 0)))
        return listener.getsockname()[1]

    def start_engine(self, config=None):
        """The engine of the user, or one with another configuration folder."""
        config = config or self.home / ".config"
        process = subprocess.Popen([self.engine], stdin=subprocess.DEVNULL, cwd="/",
                                   env=dict(self.env, XDG_CONFIG_HOME=str(config)))

        def end():
            process.kill()
            process.wait()

        self.stop.callback(end)
        port_file = config / self.data.name / self.port_file.name
        while not (port_file.exists() and port_file.stat().st_size >= 20):
            assert process.poll() is None
            time.sleep(0.01)
        return process

    def copy(self, path, *changes):
        """A copy of a built file with some bytes changed."""
        data = path.read_bytes()
        for old, new in changes:
            assert old in data and len(old) == len(new)
            data = data.replace(old, new)
        return write(self.top / "copies" / path.name, data, 0o755)

    def change_manifest(self, kind, **members):
        manifest = json.loads(self.manifests[kind].read_text())
        write(self.manifests[kind], json.dumps(dict(manifest, **members)))

    def popen(self, *args, **words):
        return subprocess.Popen([DOCTOR, *self.args, *args], env=self.env, cwd=self.cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **words)

    def run(self, *args):
        process = self.popen(*args)
        out, err = process.communicate(timeout=120)
        return process.returncode, out, err


def options(*lines):
    return lambda s: s.options.extend(lines)


def environment(**values):
    return lambda s: s.env.update(values)


def with_args(*args):
    return lambda s: s.args.extend(args)


def module(*changes):
    return lambda s: s.args.extend(["--module", s.copy(BUILD / "libmpbppapiplugin.so", *changes)])


def connector(text, mode=0o755):
    return lambda s: s.args.extend(["--connector", write(s.top / "connector", text, mode)])


def engine(text, mode=0o755):
    def change(s):
        s.engine.unlink()
        write(s.engine, text, mode)
    return change


def mode(name):
    return environment(MURMEL_ENGINE_MODE=name)


def port_file(port=None, **words):
    return lambda s: s.write_port_file(s.listen() if port is None else port, **words)


def renamed_engine(s):
    other = s.top / "otherengine"
    s.engine.rename(other)
    write(s.engine, f'#!/bin/sh\nexec "{other}"\n', 0o755)


def running(change):
    """With the user's engine running, `change` gets it and the set-up."""
    return lambda s: change(s, s.start_engine())


def wrong_cookie(s, _):
    s.port_file.write_bytes(s.port_file.read_bytes()[:4] + COOKIE)


def second_engine(s, _):
    s.start_engine(s.top / "second")


def folder_is_a_file(s):
    s.data.rmdir()
    write(s.data, "")


def qt_too_new(s):
    shutil.rmtree(s.root / "usr/lib/x86_64-linux-gnu")
    s.qt("libQt6WebEngineCore.so.6", "8.1")


def qt_without_process(s):
    s.qt("libQt6WebEngineCore.so.6", "4.2").unlink()


ANSWERS_VERSION = '#!/bin/sh\n[ "$1" = --version ] && { echo 5.1.7.0; exit; }\n'

# What is broken: the change, and what each check that is not all right must say. A message that
# begins with "~" is a warning's.
BROKEN = {
    "module missing": (with_args("--module", "/nowhere/m.so"), {"module": "No such file"}),
    "module no library": (lambda s: s.args.extend(["--module", write(s.top / "m.so", "text")]),
                          {"module": "cannot be loaded"}),
    "module is a folder": (with_args("--module", "/tmp"), {"module": "is a folder and no library"}),
    "module without its library": (module((b"libjsoncpp.so.", b"libjsoncPP.so.")),
                                   {"module": "libjsoncPP.so"}),
    "module without an export": (module((b"PPP_ShutdownModule", b"PPP_shutdownModule")),
                                 {"module": "does not export PPP_ShutdownModule"}),
    "module of another release": (module((b"5, 1, 7, 0", b"5, 1, 6, 9")),
                                  {"module": "~version 5.1.6.9"}),
    "folder open to others": (lambda s: s.data.chmod(0o755), {"folder": "~mode 0755"}),
    "folder is a file": (folder_is_a_file, {"folder": "is a regular file",
                                            "install-dir": "No such file"}),
    "folder relative": (environment(XDG_CONFIG_HOME=f"home/{USER}/.config"),
                        {"folder": "is relative"}),
    "folder cannot be made": (environment(XDG_CONFIG_HOME="/dev/null/x"),
                              {"folder": "", "install-dir": "No such file", "browsers": ""}),
    "options is a folder": (lambda s: (s.data / "options").mkdir(),
                            {"options": "is a folder", "install-dir": "No such file"}),
    "options is a FIFO": (lambda s: os.mkfifo(s.data / "options"),
                          {"options": "is a FIFO", "install-dir": "No such file"}),
    "options too long": (options("x=" + "x" * (1 << 20)), {"options": "to its end"}),
    "option unknown": (options("pluginppapi_loglevel=LS_INFO"),
                       {"options": '~line 2 has the unknown name "pluginppapi_loglevel"'}),
    "option refused": (options("plugin_enable_corp_host 1"), {"options": "~line 2 is refused"}),
    "option set twice": (options("pluginppapi_log_level=1", "pluginppapi_log_level=2"),
                         {"options": "~line 3 sets"}),
    "level unknown": (options("pluginppapi_log_level=LS_DEBUG"), {"options": "stays empty"}),
    "value quoted": (options('pluginppapi_log_level="LS_INFO"'), {"options": "quotes"}),
    "switch no number": (options("prompt_delivery=yes"), {"options": "counts as 0"}),
    "log is a folder": (lambda s: (s.data / "mpbppapiplugin.log").mkdir(), {"log": "is a folder"}),
    "log path relative": (options("pluginppapi_log_path=my.log"), {"log": "is relative"}),
    "log path with a tilde": (options("pluginppapi_log_path=~/my.log"), {"log": "tilde"}),
    "log below a file": (options("pluginppapi_log_path=/dev/null/a/my.log"), {"log": ""}),
    "log open to others": (lambda s: write(s.data / "mpbppapiplugin.log", "[000:000] Hm\n"),
                           {"log": "~others can read"}),
    "log with errors": (lambda s: write(s.data / "mpbppapiplugin.log",
                                        "[001:000] Error(a.cc:1): 0x1: Bad\n", 0o600),
                        {"log": "~errors since then: 1"}),
    "engine missing": (lambda s: s.engine.unlink(), {"install-dir": "No such file"}),
    "engine not executable": (lambda s: s.engine.chmod(0o644), {"install-dir": "may not be run"}),
    "engine is a folder": (lambda s: (s.engine.unlink(), s.engine.mkdir()),
                           {"install-dir": "is a folder"}),
    "install_dir relative": (lambda s: s.options.__setitem__(0, "install_dir=engine"),
                             {"install-dir": "is relative"}),
    "engine no program": (engine("#!/nowhere/sh\n"), {"engine-start": "cannot be run"}),
    "engine for another machine": (engine(b"\x7fELF" + bytes(60)), {"engine-start": "Exec format"}),
    "engine fails": (engine("#!/bin/sh\nexit 3\n"), {"engine-start": "ended with status 3"}),
    "engine without a library": (
        engine("#!/bin/sh\necho 'x: error while loading shared libraries: libx.so.1: no' >&2\n"),
        {"engine-start": "libx.so.1"}),
    "engine ends at once": (mode("exit-at-once"), {"engine-start": "ended with status 0"}),
    "engine tells no port": (mode("no-port-file"), {"engine-start": "no port file after 10 s"}),
    "engine under another name": (renamed_engine, {"engine-start": "~a page's kill misses it"}),
    "engine silent": (mode("mute-handshake"), {"handshake": "does not answer the cookie"}),
    "engine refuses its cookie": (mode("bad-cookie"), {"handshake": "cookie is wrong"}),
    "engine drops connections": (mode("drop-after-connect"), {"handshake": "closes the link"}),
    "engine drops the link": (mode("drop-after-auth"), {"handshake": "right after that"}),
    "engine without qw": (mode("no-qw"), {"handshake": '~"qw"'}),
    "running engine, wrong cookie": (running(wrong_cookie),
                                     {"handshake": "the running engine says that the cookie"}),
    "running engine stopped": (running(lambda s, engine: engine.send_signal(signal.SIGSTOP)),
                               {"handshake": "the running engine does not answer"}),
    "two engines": (running(second_engine), {"engines": "~more than one runs"}),
    "port file stale": (port_file(1), {"port-file": "~nobody listens on port 1"}),
    "port of another program": (port_file(), {"port-file": "is no engine by its name"}),
    "port file open to others": (running(lambda s, _: s.port_file.chmod(0o644)),
                                 {"port-file": "mode 0644"}),
    "port file too short": (port_file(80, cookie=b"short"), {"port-file": "has 9 bytes"}),
    "port out of range": (port_file(70000), {"port-file": "70000, out of range"}),
    "port file is a FIFO": (lambda s: os.mkfifo(s.port_file), {"port-file": "is a FIFO"}),
    "page over http": (with_args("--url", "http://www.murmel.example/x"), {"hosts": "https only"}),
    "page of another host": (with_args("--url", "https://a.example/"), {"hosts": "none of the hosts"}),
    "page of a corporate host": (with_args("--url=http://a.corp.murmel.example/"),
                                 {"hosts": "in a corporate domain"}),
    "page from a file": (with_args("--url", "file:///x.html"), {"hosts": "no http or https"}),
    "proxy wrong": (environment(https_proxy="ftp://proxy.example"), {"proxy": "https_proxy names no"}),
    "proxy that does not count": (lambda s: s.env.update(HTTP_PROXY=s.env.pop("http_proxy")),
                                  {"proxy": "~HTTP_PROXY"}),
    "connector missing": (with_args("--connector", "/nowhere/c"),
                          {"connector": "No such file", "browsers": "~another connector"}),
    "connector not executable": (connector("", 0o644),
                                 {"connector": "may not be run", "browsers": "~another connector"}),
    "connector of another release": (connector("#!/bin/sh\necho 5.1.6.9\n"),
                                     {"connector": "5.1.6.9", "browsers": "~another connector"}),
    "connector mute": (connector(ANSWERS_VERSION + "sleep 60\n"),
                       {"connector": "does not answer", "browsers": "~another connector"}),
    "manifest missing": (lambda s: s.manifests["chromium"].unlink(),
                         {"browsers": "Chromium has no manifest"}),
    "manifest with an old path": (lambda s: s.change_manifest("firefox", path="/opt/old/c"),
                                  {"browsers": "Firefox has a manifest with the path"}),
    "manifest of a file that may not be run": (
        lambda s: s.change_manifest("chromium", path=str(write(s.top / "c", ""))),
        {"browsers": "may not be run"}),
    "manifest of another extension": (
        lambda s: s.change_manifest("chromium", allowed_origins=["chrome-extension://a/"]),
        {"browsers": "does not list the extension"}),
    "manifest broken": (lambda s: write(s.manifests["firefox"], "{"), {"browsers": "none of the"}),
    "browser in a snap": (lambda s: write(s.root / "snap/bin/chromium", "", 0o755),
                          {"browsers": "~snap or flatpak"}),
    "Qt too new": (qt_too_new, {"webengine": "~6.8.1 takes no"}),
    "Qt without its process": (qt_without_process, {"webengine": "without QtWebEngineProcess"}),
}


def state_of(folder):
    """Modes and times of all files but the log of the user's engine."""
    return {path: (path.lstat().st_mode, path.lstat().st_mtime_ns) for path in folder.rglob("*")
            if path.name != "murmelparlplugin.log"}


def processes_of(folder):
    """Those whose environment or arguments name the folder."""
    found = []
    for process in pathlib.Path("/proc").glob("[0-9]*"):
        with contextlib.suppress(OSError):
            if str(folder).encode() in (process / "environ").read_bytes():
                found.append(process.name)
    return found


class DoctorTest(unittest.TestCase):
    def setup_folder(self):
        folder = tempfile.TemporaryDirectory(prefix="mpbp-doctor-test-")
        self.addCleanup(folder.cleanup)
        setup = Setup(pathlib.Path(folder.name))
        self.addCleanup(setup.stop.close)
        return setup

    def test_a_right_set_up_has_no_fault_and_is_left_as_it_was(self):
        setup = self.setup_folder()
        setup.write_options()
        setup.args = ["--url", "https://www.murmel.example/a"]
        for engine_runs in (False, True):
            with self.subTest(engine_runs=engine_runs):
                if engine_runs:
                    setup.start_engine()
                before = state_of(setup.home)
                processes = processes_of(setup.top)
                status, out, err = setup.run("--json")
                result = json.loads(out)
                self.assertEqual({name: "ok" for name in CHECKS},
                                 {check["name"]: check["status"] for check in result["checks"]}, out)
                self.assertEqual((0, 0, "5.1.7.0", ""),
                                 (status, result["faults"], result["version"], err))
                self.assertEqual("the running engine accepts" in out, engine_runs)
                self.assertNotIn("pass-word", out)
                self.assertEqual(before, state_of(setup.home))
                self.assertEqual(([], processes), (list(setup.tmp.iterdir()), processes_of(setup.top)))

    def test_each_fault_is_named_by_the_right_check(self):
        for name, (change, expected) in BROKEN.items():
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="mpbp-doctor-test-") as top:
                setup = Setup(pathlib.Path(top))
                with setup.stop:
                    change(setup)
                    if setup.data.is_dir() and not (setup.data / "options").exists():
                        setup.write_options()
                    status, out, err = setup.run("--json")
                result = json.loads(out)
                found = {check["name"]: check for check in result["checks"]
                         if check["status"] in ("fault", "warning")}
                self.assertEqual(sorted(expected), sorted(found), out)
                for check, text in expected.items():
                    self.assertEqual("warning" if text.startswith("~") else "fault",
                                     found[check]["status"], out)
                    self.assertIn(text.removeprefix("~"), found[check]["message"])
                    self.assertTrue(found[check]["remedy"], out)
                faults = sum(not text.startswith("~") for text in expected.values())
                self.assertEqual((faults, int(faults > 0), ""), (result["faults"], status, err))
                self.assertEqual([], list(setup.tmp.iterdir()))
                self.assertEqual([], processes_of(top))

    def test_others_files_are_a_fault(self):
        setup = self.setup_folder()
        setup.write_options()
        setup.write_port_file(setup.listen())
        try:
            os.chown(setup.port_file, 65534, 65534)
        except OSError:
            self.skipTest("files cannot be given away here")
        self.assertIn("belongs to user id 65534", setup.run("--only", "port-file")[1])
        os.chown(setup.data, 65534, 65534)
        self.assertIn("belongs to user id 65534", setup.run("--only", "folder")[1])

    def test_an_interrupt_leaves_nothing(self):
        setup = self.setup_folder()
        setup.write_options()
        setup.env["MURMEL_ENGINE_MODE"] = "no-port-file"
        process = setup.popen("--only", "engine-start,connector")
        while not any(pathlib.Path(f"/proc/{pid}/comm").read_text().startswith("Murmel")
                      for pid in processes_of(setup.top)):
            self.assertIsNone(process.poll())
            time.sleep(0.01)
        process.terminate()
        self.assertEqual(("", "mpbp-doctor: interrupted\n"), process.communicate(timeout=60))
        self.assertEqual(([], []), (list(setup.tmp.iterdir()), processes_of(setup.top)))

    def test_the_command_line(self):
        setup = self.setup_folder()
        setup.write_options()
        status, out, _ = setup.run("--list")
        self.assertEqual((0, CHECKS), (status, [line.split()[0] for line in out.splitlines()]))
        status, out, _ = setup.run("--only", "proxy,folder")
        self.assertEqual((0, ["folder", "proxy"]),
                         (status, [line.split()[1] for line in out.splitlines()]))
        self.assertEqual((0, "5.1.7.0\n", ""), setup.run("--version"))
        self.assertIn("usage: mpbp-doctor", setup.run("--help")[1])
        for args in (["--only", "x"], ["--only"], ["--only", ","], ["--url="], ["--json=1"], ["-x"],
                     ["x"], ["--only=proxy", "--report", "/nowhere/x"]):
            status, out, err = setup.run(*args)
            self.assertEqual((2, 1), (status, err.count("\n")), args)
        with open("/dev/full", "w") as full:
            self.assertEqual(2, subprocess.run([DOCTOR, "--list"], env=setup.env, stdout=full,
                                               stderr=subprocess.DEVNULL).returncode)

    def test_colours_are_for_terminals_and_control_characters_for_nobody(self):
        setup = self.setup_folder()
        setup.options.append("\x1b[2J\x9b2J=x")
        setup.write_options()
        for no_color, colored in (("", True), ("1", False)):
            ours, its = pty.openpty()
            subprocess.run([DOCTOR, "--only", "options"], env=dict(setup.env, NO_COLOR=no_color),
                           stdout=its, check=True)
            os.close(its)
            out = os.read(ours, 4096)
            os.close(ours)
            self.assertEqual(colored, b"\x1b[33m" in out)
            self.assertNotIn(b"\x1b[2J", out)
            self.assertNotIn("\x9b".encode(), out)
        self.assertNotIn("\x1b", setup.run("--only", "options")[1])

    def test_the_report_has_what_helps_and_nothing_secret(self):
        setup = self.setup_folder()
        setup.args = ["--url", "https://a:hunter2@www.murmel.example/?hunter2#hunter2"]
        setup.options += ["my_secret=hunter2", "hunter2", "plugin_enable_corp_host=0"]
        setup.write_options()
        setup.write_port_file(setup.listen())
        secret = ['C->F: ["login","hunter2"]', "F->C: hunter2 is no JSON", "F->C: first\nhunter2",
                  f" sending cookie {COOKIE.decode()}", " sending cookie hunter2", "MessageReceived hunter2",
                  "HttpResponse body.data hunter2", "Framing message failed. Message: hunter2",
                  f"Bad cookie response received; ignored!0 | hunter2 | {COOKIE.decode()}",
                  "Malformed 'httprequest' from the engine: hunter2",
                  f"Unable to write to logfile:/home/{USER}/x", "Computer model: hunter2"]
        lines = ["[000:001] An old line"] * 300 + [f"[000:010] 0x5581a0: {line}" for line in secret]
        lines += ['[001:500] 0x5581a0: Connect Status: ["f-ready"]',
                  "[002:000] Error(a.cc:12): 0x5581a0: Connection to MurmelParlPlugin lost, reason=104",
                  f"[002:001] Started MurmelParlPlugin, path={setup.home}/bin/MurmelParlPlugin"]
        write(setup.data / "mpbppapiplugin.log", "\n".join(lines) + "\n", 0o600)
        report = setup.top / "report"
        setup.run("--report", report)
        text = report.read_text()
        self.assertEqual(0o600, report.stat().st_mode & 0o777)
        for wanted in ("mpbp-doctor 5.1.7.0", "module: 5.1.7.0", "connector: 5.1.7.0", "system: ",
                       "fault   port-file", "plugin_enable_corp_host=0", 'Status: ["f-ready"]',
                       "reason=104", "path=~/bin/MurmelParlPlugin", "F->C:(...)"):
            self.assertIn(wanted, text)
        self.assertEqual(200, sum(line.startswith("[00") for line in text.splitlines()))
        for unwanted in ("hunter2", COOKIE.decode(), USER, "pass-word", socket.gethostname()):
            self.assertNotIn(unwanted, text)


if __name__ == "__main__":
    unittest.main()
