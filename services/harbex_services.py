#!/usr/bin/env python3
"""The local services that Harbex and Pellory talk to in the demo and in the tests.

On 127.0.0.1, at the ports of the build settings: the offer service ("/gl" offer list, "/pr" offer report) on
offer_host and offer_host_cn, the version service ("/online_install/") on version_host, the statistics service
("/kz4/web") on stats_host and the download server (any other path: files, whole, gzip or byte ranges) on
download_host. Every port also answers the control requests under "/_control" that make a path misbehave.
Each request is written as one JSON line to the log. See README.md in this folder for the options and keys.
"""

import argparse
import base64
import gzip
import hashlib
import http.server
import json
import os
import random
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

import answers

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FIXTURES = os.path.join(HERE, "fixtures")

# (service, settings key) in the order in which listeners are made; services on the same host share one.
SERVICE_HOSTS = (
    ("offer", "offer_host"),
    ("offer", "offer_host_cn"),
    ("version", "version_host"),
    ("stats", "stats_host"),
    ("download", "download_host"),
)
SERVICE_PATHS = {
    "offer": ("/gl", "/pr"),
    "version": ("/online_install/",),
    "stats": ("/kz4/web",),
}

RULE_KEYS = {
    "path", "times", "status", "body", "body_base64", "headers", "content_length", "ignore_range", "no_gzip",
    "cut_after", "chunk_size", "chunk_delay_ms", "delay_ms", "redirect", "drop", "offers_ini", "version",
    "version_text", "len", "key", "iv",
}


class ControlError(Exception):
    pass


def _host_port(host):
    """The port of a host[:port] setting, 80 when it names none."""
    _, colon, port = host.rpartition(":")
    return int(port) if colon else 80


def _check_rule(rule):
    if not isinstance(rule, dict):
        raise ControlError("a rule is a JSON object")
    unknown = set(rule) - RULE_KEYS
    if unknown:
        raise ControlError("unknown rule keys: %s" % ", ".join(sorted(unknown)))
    path = rule.get("path")
    if not isinstance(path, str) or not (path.startswith("/") or path == "*"):
        raise ControlError("a rule needs a path that begins with '/', or '*'")
    if "times" in rule and (not isinstance(rule["times"], int) or rule["times"] < 1):
        raise ControlError("times must be a positive integer")
    cl = rule.get("content_length")
    if cl is not None and cl != "omit" and not (isinstance(cl, int) and cl >= 0):
        raise ControlError("content_length is 'omit' or a byte count")
    for key in ("cut_after", "chunk_size", "chunk_delay_ms", "delay_ms", "status", "len"):
        if key in rule and not isinstance(rule[key], int):
            raise ControlError("%s must be an integer" % key)
    for key in ("body", "body_base64", "redirect", "offers_ini", "version_text", "key", "iv"):
        if key in rule and not isinstance(rule[key], str):
            raise ControlError("%s must be a text" % key)
    if "iv" in rule:
        try:
            if len(bytes.fromhex(rule["iv"])) != 16:
                raise ValueError
        except ValueError:
            raise ControlError("iv is 32 hexadecimal characters")
    for key in ("headers", "version"):
        if key in rule and not isinstance(rule[key], dict):
            raise ControlError("%s must be an object" % key)
    if "body_base64" in rule:
        try:
            base64.b64decode(rule["body_base64"], validate=True)
        except (ValueError, TypeError):
            raise ControlError("body_base64 is not base64")
    return dict(rule)


class ServiceState:
    """What every listener shares: settings, fixtures, the files put in place, the rules, and the log."""

    def __init__(self, settings, fixtures, files, log_path):
        self.settings = settings
        self.fixtures = fixtures
        self.files_root = files
        self._lock = threading.Lock()
        self._log = open(log_path, "a", encoding="utf-8") if log_path else None
        self._log_lock = threading.Lock()
        self._rules = {}  # port -> path -> [rule]
        self._files = {}  # path -> {"data": bytes, "filename": str or None}
        self._busy = 0
        self._connections = 0
        self._idle = threading.Condition(self._lock)

    # Rules and files --------------------------------------------------------------------------------------

    def add_rules(self, port, rules):
        checked = [_check_rule(rule) for rule in rules]
        with self._lock:
            for rule in checked:
                self._rules.setdefault(port, {}).setdefault(rule["path"], []).append(rule)

    def reset(self):
        with self._lock:
            self._rules.clear()
            self._files.clear()

    def take_rule(self, port, path):
        """The first rule for the path (else for '*') on the port, counting down its times; {} when none."""
        with self._lock:
            rules = self._rules.get(port, {})
            queue = rules.get(path) or rules.get("*")
            if not queue:
                return {}
            rule = queue[0]
            if "times" in rule:
                rule["times"] -= 1
                if rule["times"] == 0:
                    queue.pop(0)
            return rule

    def put_file(self, path, data, filename):
        with self._lock:
            self._files[path] = {"data": data, "filename": filename}

    def find_file(self, path):
        """(bytes, KZDownload-filename or None) of a served path, or None. Files put in place come first, then
        the files folder; paths that leave the folder are never served."""
        with self._lock:
            entry = self._files.get(path)
        if entry:
            return entry["data"], entry["filename"]
        parts = path.split("/")[1:]
        if not parts or any(p in ("", ".", "..") or "\\" in p or "\0" in p for p in parts):
            return None
        root = os.path.realpath(self.files_root)
        full = os.path.realpath(os.path.join(root, *parts))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            data = f.read()
        # The offers of the fixtures name themselves, as the offer servers of the real system do.
        return data, (parts[-1] if parts[0] == "offers" and len(parts) > 1 else None)

    # Requests in flight and the log -----------------------------------------------------------------------

    def next_connection_id(self):
        with self._lock:
            self._connections += 1
            return self._connections

    def begin_request(self):
        with self._lock:
            self._busy += 1

    def end_request(self):
        with self._lock:
            self._busy -= 1
            self._idle.notify_all()

    def wait_idle(self, timeout):
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._busy > 0:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._idle.wait(left)
        return True

    def log(self, entry):
        if self._log is None:
            return
        line = json.dumps(entry, ensure_ascii=False)
        with self._log_lock:
            self._log.write(line + "\n")
            self._log.flush()

    def close(self):
        if self._log:
            self._log.close()

    # Service bodies ---------------------------------------------------------------------------------------

    def substitute_hosts(self, text):
        """Replaces @OFFER_HOST@, @DOWNLOAD_HOST@ and the other host keys by the settings' values."""
        for _, key in SERVICE_HOSTS:
            text = text.replace("@%s@" % key.upper(), self.settings[key])
        return text

    def offer_list(self, rule):
        if "offers_ini" in rule:
            text = rule["offers_ini"]
        else:
            with open(os.path.join(self.fixtures, "offers.ini"), encoding="utf-8") as f:
                text = f.read()
        return answers.offer_list_body(self.substitute_hosts(text), rule.get("key", self.settings["offer_list_key"]))

    def version_fields(self, overrides):
        with open(os.path.join(self.fixtures, "version.json"), encoding="utf-8") as f:
            fields = json.load(f)
        fields.update(overrides)
        plain_url = self.substitute_hosts(str(fields.get("url", "")))
        if fields.get("size") is None or fields.get("md5") is None:
            found = self.find_file(urllib.parse.urlsplit(plain_url).path or "/")
            data = found[0] if found else b""
            if fields.get("size") is None:
                fields["size"] = len(data)
            if fields.get("md5") is None:
                fields["md5"] = hashlib.md5(data).hexdigest().upper() if found else ""
        fields["url"] = urllib.parse.quote(plain_url, safe="")
        return fields

    def version_answer(self, rule):
        if "version_text" in rule:
            text = rule["version_text"]
        else:
            text = answers.version_answer_text(self.version_fields(rule.get("version", {})))
        iv = bytes.fromhex(rule["iv"]) if "iv" in rule else None
        return answers.version_answer_body(text.encode("utf-8"), rule.get("key", self.settings["version_answer_key"]),
                                           rule.get("len"), iv)


def _parse_range(value, size):
    """(first, last) of a single "bytes=" range, "unsatisfiable", or None when the header is to be ignored."""
    if not value.startswith("bytes=") or "," in value:
        return None
    first, sep, last = value[6:].strip().partition("-")
    if not sep:
        return None
    try:
        if first == "":
            count = int(last)
            if count <= 0:
                return "unsatisfiable"
            return max(0, size - count), size - 1
        first = int(first)
        last = int(last) if last else None
    except ValueError:
        return None
    if first < 0 or (last is not None and last < first):
        return None
    if first >= size:
        return "unsatisfiable"
    return first, size - 1 if last is None else min(last, size - 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "HarbexServices/1.0"
    timeout = 60  # an idle keep-alive connection is dropped after a minute

    def setup(self):
        super().setup()
        self._connection_id = self.server.state.next_connection_id()

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle()

    def do_POST(self):
        self._handle()

    # Dispatch ---------------------------------------------------------------------------------------------

    def _handle(self):
        state = self.server.state
        split = urllib.parse.urlsplit(self.path)
        self._path, self._query = urllib.parse.unquote(split.path) or "/", split.query
        self._bytes_sent = 0
        self._extra_log = {}
        body = self._read_body()
        if self._path == "/_control" or self._path.startswith("/_control/"):
            status = self._control(body)
            self._write_log("control", status)
            return
        state.begin_request()
        try:
            service = self._service()
            status = self._serve(service)
            self._write_log(service, status)
        finally:
            state.end_request()

    def _read_body(self):
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = 0
        return self.rfile.read(length) if length > 0 else b""

    def _service(self):
        services = self.server.services
        for name in services:
            if self._path in SERVICE_PATHS.get(name, ()):
                return name
        return "download" if "download" in services else services[0]

    def _write_log(self, service, status):
        entry = {
            "time": round(time.time(), 3),
            "port": self.server.server_address[1],
            "connection": self._connection_id,
            "service": service,
            "method": self.command,
            "path": self._path,
            "query": self._query,
            "headers": {k: v for k, v in self.headers.items()},
            "status": status,
            "bytes_sent": self._bytes_sent,
        }
        entry.update(self._extra_log)
        self.server.state.log(entry)

    # Control ----------------------------------------------------------------------------------------------

    def _control(self, body):
        state = self.server.state
        if self.command != "POST":
            return self._reply_json(405, {"error": "control requests are POST"})
        try:
            request = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (UnicodeDecodeError, ValueError):
            return self._reply_json(400, {"error": "the body is not JSON"})
        try:
            if self._path == "/_control":
                state.add_rules(self.server.server_address[1], request if isinstance(request, list) else [request])
                return self._reply_json(200, {"ok": True})
            if self._path == "/_control/reset":
                state.reset()
                return self._reply_json(200, {"ok": True})
            if self._path == "/_control/file":
                return self._reply_json(200, self._put_file(request))
            if self._path == "/_control/flush":
                idle = state.wait_idle(float(request.get("timeout_ms", 5000)) / 1000.0)
                return self._reply_json(200, {"ok": True, "idle": idle})
        except ControlError as error:
            return self._reply_json(400, {"error": str(error)})
        except (AttributeError, TypeError, ValueError) as error:
            return self._reply_json(400, {"error": "malformed control request: %s" % error})
        return self._reply_json(404, {"error": "unknown control request"})

    def _put_file(self, request):
        path = request.get("path") if isinstance(request, dict) else None
        if not isinstance(path, str) or not path.startswith("/"):
            raise ControlError("a file needs a path that begins with '/'")
        if "content" in request:
            data = str(request["content"]).encode("utf-8")
        elif "content_base64" in request:
            try:
                data = base64.b64decode(request["content_base64"], validate=True)
            except (ValueError, TypeError):
                raise ControlError("content_base64 is not base64")
        elif "generate" in request:
            size = request["generate"].get("size")
            if not isinstance(size, int) or not 0 <= size <= 256 * 1024 * 1024:
                raise ControlError("generate.size is a byte count up to 256 MiB")
            data = random.Random(request["generate"].get("seed", 0)).randbytes(size)
        else:
            raise ControlError("a file needs content, content_base64 or generate")
        filename = request.get("filename")
        self.server.state.put_file(path, data, filename if isinstance(filename, str) else None)
        return {"ok": True, "path": path, "size": len(data), "md5": hashlib.md5(data).hexdigest().upper()}

    def _reply_json(self, status, value):
        body = json.dumps(value).encode("utf-8")
        self._send(status, [("Content-Type", "application/json")], body, {})
        return status

    # Services ---------------------------------------------------------------------------------------------

    def _serve(self, service):
        rule = self.server.state.take_rule(self.server.server_address[1], self._path)
        if rule.get("delay_ms"):
            time.sleep(rule["delay_ms"] / 1000.0)
        if rule.get("drop"):
            self.close_connection = True
            return 0
        if "redirect" in rule:
            status = rule.get("status", 302)
            self._send(status, [("Location", rule["redirect"])], b"", rule)
            return status
        status, headers, body = self._answer(service, rule)
        if "status" in rule:
            status = rule["status"]
        if "body" in rule:
            body = str(rule["body"]).encode("utf-8")
        elif "body_base64" in rule:
            body = base64.b64decode(rule["body_base64"])
        for name, value in rule.get("headers", {}).items():
            headers = [(n, v) for n, v in headers if n.lower() != name.lower()] + [(name, str(value))]
        self._send(status, headers, body, rule)
        return status

    def _answer(self, service, rule):
        state = self.server.state
        try:
            if service == "offer" and self._path == "/gl":
                return 200, [("Content-Type", "application/octet-stream")], state.offer_list(rule)
            if service == "version" and self._path == "/online_install/":
                return 200, [("Content-Type", "application/octet-stream")], state.version_answer(rule)
        except (OSError, ValueError) as error:
            return 500, [("Content-Type", "text/plain")], ("cannot build the answer: %s" % error).encode("utf-8")
        if service in ("offer", "stats") and self._path in SERVICE_PATHS[service]:
            own_host = state.settings["stats_host" if service == "stats" else "offer_host"]
            url = "http://%s%s" % (self.headers.get("Host") or own_host, self.path)
            self._extra_log["signature"] = answers.report_signature_verdict(url, state.settings["report_signing_text"])
            return 200, [("Content-Type", "text/plain")], b"OK"
        if service == "download":
            return self._file_answer(rule)
        return 404, [("Content-Type", "text/plain")], b"not found"

    def _file_answer(self, rule):
        found = self.server.state.find_file(self._path)
        if found is None:
            return 404, [("Content-Type", "text/plain")], b"not found"
        data, filename = found
        headers = [("Content-Type", "application/octet-stream"), ("Accept-Ranges", "bytes")]
        if filename:
            headers.append(("KZDownload-filename", filename))
        range_header = self.headers.get("Range")
        if range_header and not rule.get("ignore_range"):
            wanted = _parse_range(range_header.strip(), len(data))
            if wanted == "unsatisfiable":
                return 416, headers + [("Content-Range", "bytes */%d" % len(data))], b""
            if wanted is not None:
                first, last = wanted
                return 206, headers + [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))], \
                    data[first:last + 1]
        accepted = [p.split(";")[0].strip().lower() for p in self.headers.get("Accept-Encoding", "").split(",")]
        if "gzip" in accepted and not rule.get("no_gzip"):
            return 200, headers + [("Content-Encoding", "gzip")], gzip.compress(data, mtime=0)
        return 200, headers, data

    # Sending ----------------------------------------------------------------------------------------------

    def _send(self, status, headers, body, rule):
        announced = rule.get("content_length")
        if isinstance(announced, int) and announced <= len(body):
            body = body[:announced]  # a shorter but well-formed answer: the connection can stay
            announced = None
        cut = rule.get("cut_after")
        close = self.close_connection or announced is not None or cut is not None
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if announced is None:
            self.send_header("Content-Length", str(len(body)))
        elif announced != "omit":
            self.send_header("Content-Length", str(announced))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = close
        if self.command == "HEAD":
            return
        if cut is not None:
            body = body[:max(cut, 0)]
        chunk = max(rule.get("chunk_size", 64 * 1024), 1)
        delay = rule.get("chunk_delay_ms", 0) / 1000.0
        try:
            for at in range(0, len(body), chunk):
                if at and delay:
                    time.sleep(delay)
                self.wfile.write(body[at:at + chunk])
                self._bytes_sent += len(body[at:at + chunk])
            self.wfile.flush()
        except OSError:
            self.close_connection = True


class Listener(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, services, state):
        self.services = services
        self.state = state
        super().__init__(("127.0.0.1", port), Handler)


class Services:
    """Every listener of the settings, started and stopped together. A host with port 0 (tests) gets a port
    from the system, and its settings value is updated to it, so that the answers name the real port."""

    def __init__(self, settings, fixtures=DEFAULT_FIXTURES, files=None, log_path=None):
        self.state = ServiceState(settings, fixtures, files or os.path.join(fixtures, "files"), log_path)
        self.listeners = []
        by_host = {}
        try:
            for service, key in SERVICE_HOSTS:
                host = settings[key]
                port = _host_port(host)
                if port and host in by_host:
                    if service not in by_host[host].services:
                        by_host[host].services.append(service)
                    continue
                listener = Listener(port, [service], self.state)
                self.listeners.append(listener)
                by_host[host] = listener
                if not port:
                    settings[key] = "%s:%d" % (host.rpartition(":")[0], listener.server_address[1])
        except OSError:
            self.close()
            raise
        self._threads = []

    def port_of(self, service):
        """The port of the first listener of a service (for tests that bind port 0)."""
        return next(l.server_address[1] for l in self.listeners if service in l.services)

    def start(self):
        for listener in self.listeners:
            thread = threading.Thread(target=listener.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
            thread.start()
            self._threads.append(thread)

    def close(self):
        for listener in self.listeners:
            if self._threads:
                listener.shutdown()
            listener.server_close()
        self.listeners = []
        self.state.close()


def main(argv):
    parser = argparse.ArgumentParser(description="Harbex's local offer, version, statistics and download services")
    parser.add_argument("--settings", required=True, help="harbex_settings.json of the build folder")
    parser.add_argument("--log", help="file that receives one JSON line per request (appended)")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES, help="folder with offers.ini, version.json, files/")
    parser.add_argument("--files", help="folder of the download server (default: the fixtures' files/)")
    parser.add_argument("--ready-file", help="written once every port listens")
    parser.add_argument("--exit-with-parent", action="store_true", help="stop when the parent process ends")
    args = parser.parse_args(argv)

    try:
        with open(args.settings, encoding="utf-8") as f:
            settings = json.load(f)
        missing = [key for _, key in SERVICE_HOSTS if key not in settings]
        if missing:
            raise ValueError("missing " + ", ".join(missing))
    except (OSError, ValueError) as error:
        print("harbex_services: bad settings file %s: %s" % (args.settings, error), file=sys.stderr)
        return 2
    try:
        services = Services(settings, args.fixtures, args.files, args.log)
    except OSError as error:
        print("harbex_services: cannot listen: %s" % error, file=sys.stderr)
        return 1
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    services.start()
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write("%d\n" % os.getpid())
    parent = os.getppid()
    while not stop.wait(0.5):
        if args.exit_with_parent and os.getppid() != parent:
            break
    services.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
