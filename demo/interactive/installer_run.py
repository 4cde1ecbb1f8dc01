"""One run of the real Harbex.exe under Wine as a user's machine would start it, and what the run leaves behind.

The base folder is a scratch copy of <build>/demo (the layout a user receives: install_data\\ and Language\\),
the run has a temporary folder of its own (TEMP and TMP, through the launcher harbex_launch.exe), and the local
services that the caller runs (scripts/with-services) answer its requests and log them.
"""
import json
import os
import re
import shutil
import subprocess
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def windows_path(path):
    """The Windows path of a Unix path under Wine (drive Z: is the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(condition, timeout, what, poll=0.1):
    """Polls condition() until it gives a true value, which it returns; raises TimeoutError naming what was
    awaited after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("waited %.0f s for %s" % (timeout, what))
        time.sleep(poll)


class Services:
    """The local services of the build's settings: control requests and their request log."""

    def __init__(self, build, log_path):
        with open(os.path.join(build, "harbex_settings.json"), encoding="utf-8") as f:
            self.settings = json.load(f)
        self.log_path = log_path

    def control(self, path, body, host="download_host"):
        request = urllib.request.Request("http://%s%s" % (self.settings[host], path),
                                         data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.loads(answer.read().decode() or "{}")

    def reset(self):
        self.control("/_control/reset", {})

    def log(self, flush=True):
        """The answered requests, control requests aside, in the order they were answered; with flush, first
        waits until no request is being answered, so that the log is complete."""
        if flush:
            self.control("/_control/flush", {"timeout_ms": 5000})
        entries = []
        if os.path.exists(self.log_path):
            with open(self.log_path, encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if line:
                        entries.append(json.loads(line))
        return [e for e in entries if e.get("service") != "control"]

    def requests(self, path, since=0, flush=False):
        return [e for e in self.log(flush)[since:] if e["path"] == path]


def report_json(entry):
    """The JSON text of a statistics or cancel report: the query's data parameter up to &vrf=, decoded."""
    data = entry.get("query", "").split("&vrf=")[0]
    if not data.startswith("data="):
        return None
    return json.loads(urllib.parse.unquote(data[len("data="):]))


def read_ini(path):
    """The sections of an INI file as the profile functions write it (UTF-16 with a byte-order mark, or plain
    text): {section: {key: value}}, names as written; None when the file is missing."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
    sections, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def read_mark(path):
    """The start record of a stand-in program (its command line and current directory), or None."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    return {"command_line": lines[0] if lines else "", "cwd": lines[1] if len(lines) > 1 else ""}


class InstallerRun:
    """A scratch base folder copied from <build>/demo, and one run of its install_data\\Harbex.exe."""

    def __init__(self, build, scratch):
        self.build = build
        self.scratch = scratch
        self.base = os.path.join(scratch, "base")
        self.temp = os.path.join(scratch, "temp")
        if os.path.exists(scratch):
            shutil.rmtree(scratch)
        shutil.copytree(os.path.join(build, "demo"), self.base)
        os.makedirs(self.temp)
        self.process = None
        self.exit_code = None

    # ---- The base folder ----
    def set_config(self, key, value):
        """Sets key = value in section Config of install_data\\inscfg.ini, in place of the line that names it."""
        path = os.path.join(self.base, "install_data", "inscfg.ini")
        text = open(path, encoding="utf-8").read()
        line = "%s=%s" % (key, value)
        pattern = re.compile(r"^%s=.*$" % re.escape(key), re.M)
        text = pattern.sub(line, text) if pattern.search(text) else text.rstrip("\n") + "\n" + line + "\n"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    # ---- The run ----
    def start(self, arguments="", environment=None, timeout_s=600):
        """Starts Harbex.exe from install_data\\ (its base folder is the parent) with the run's temporary
        folder, as a user's double click would, through the launcher, which reports its exit code."""
        env = dict(os.environ)
        env.setdefault("HARBEX_WINEPREFIX", os.path.join(self.build, "wineprefix"))
        env.setdefault("WINEDEBUG", "-all")
        env.update(environment or {})
        command = [os.path.join(ROOT, "scripts", "wine-run"), os.path.join(self.build, "bin", "harbex_launch.exe"),
                   "--temp", windows_path(self.temp), "--cwd", windows_path(os.path.join(self.base, "install_data")),
                   "--timeout-ms", str(timeout_s * 1000)]
        if arguments:
            command += ["--args", arguments]
        command.append(windows_path(os.path.join(self.base, "install_data", "Harbex.exe")))
        self.launch_output = os.path.join(self.scratch, "launch.txt")
        with open(self.launch_output, "w") as output:
            self.process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.DEVNULL)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait(self, timeout):
        """Waits for the run's end; its exit code as the launcher saw it ("timeout" after the launcher's own
        time-out), or None when it did not end in time."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        with open(self.launch_output, encoding="utf-8", errors="replace") as f:
            text = f.read()
        found = re.search(r"^exit_code=(\S+)", text, re.M)
        code = found.group(1) if found else None
        self.exit_code = int(code) if code and code.lstrip("-").isdigit() else code
        return self.exit_code

    def kill(self):
        """Ends the run (the launcher and, through its time-out, the installer) when it still runs."""
        if self.running():
            self.process.kill()
            self.process.wait()

    # ---- What the run left ----
    def status(self):
        return read_ini(os.path.join(self.base, "StartZidazada.ini"))

    @property
    def work_dir(self):
        return os.path.join(self.temp, "kz_offline")

    @property
    def bind_dir(self):
        return os.path.join(self.temp, "kz_bind_tmp")

    def setup_mark(self):
        return read_mark(os.path.join(self.work_dir, "kz_setup.exe.mark"))

    def bind_list(self):
        return read_ini(os.path.join(self.bind_dir, "selbind.ini"))
