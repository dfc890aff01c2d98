#!/usr/bin/env python3
"""Stand-in of the operator's HTTP services for tests and the demo run.

Answers control requests (/__control/...), replies scripted by the running test, the
operator endpoints of routes.py and files below --files. See README.md beside this file.
"""

import argparse
import email.parser
import email.policy
import importlib.util
import json
import os
import select
import socket
import struct
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_BODY_LIMIT = 1024 * 1024
CHUNK = 256 * 1024
REPLACING_KEYS = ("status", "json", "raw")


class Part:
    """One part of a multipart/form-data body."""

    def __init__(self, name, filename, content_type, data):
        self.name = name
        self.filename = filename
        self.content_type = content_type
        self.data = data

    @property
    def text(self):
        return self.data.decode("utf-8", "replace")


def parse_multipart(content_type, body):
    if not content_type.lower().startswith("multipart/form-data"):
        return []
    head = ("Content-Type: %s\r\nMIME-Version: 1.0\r\n\r\n" % content_type).encode("latin-1", "replace")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        return []
    parts = []
    for sub in message.iter_parts():
        parts.append(Part(sub.get_param("name", header="content-disposition"),
                          sub.get_param("filename", header="content-disposition"),
                          sub.get_content_type(),
                          sub.get_payload(decode=True) or b""))
    return parts


class Request:
    """What a route handler sees of one request (see README.md)."""

    def __init__(self, method, path, query_string, headers, body, base_url, files_dir):
        self.method = method
        self.path = path
        self.query_string = query_string
        self.query = dict(urllib.parse.parse_qsl(query_string, keep_blank_values=True))
        self.headers = headers
        self.body = body
        self.base_url = base_url
        self.files_dir = files_dir
        self.text = body.decode("utf-8", "replace")
        try:
            self.json = json.loads(self.text) if body else None
        except ValueError:
            self.json = None
        try:
            self.parts = parse_multipart(headers.get("Content-Type", ""), body)
        except Exception:  # a malformed upload is the service's problem to report, not to die of
            self.parts = []

    def file_url(self, rel):
        return self.base_url + "/files/" + urllib.parse.quote(rel)

    def log_entry(self):
        return {
            "method": self.method,
            "path": self.path,
            "query": self.query,
            "query_string": self.query_string,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": self.text[:LOG_BODY_LIMIT],
            "json": self.json,
            "parts": [{"name": p.name, "filename": p.filename, "content_type": p.content_type,
                       "size": len(p.data), "text": p.text[:LOG_BODY_LIMIT]} for p in self.parts],
            "status": None,
            "time": time.time(),
            "closed": None,
        }


class State:
    """Scripts, request log and silenced connections, shared by all handler threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.scripts = []
        self.log = []
        self.released = threading.Event()

    def add_script(self, script):
        with self.lock:
            self.scripts.append(dict(script))

    def take_script(self, request):
        with self.lock:
            for script in self.scripts:
                method = script.get("method", "*").upper()
                if method not in ("*", request.method) or script.get("path") != request.path:
                    continue
                if script.get("body_contains") and script["body_contains"] not in request.text:
                    continue
                if "times" in script:
                    script["times"] -= 1
                    if script["times"] <= 0:
                        self.scripts.remove(script)
                return script
        return None

    def record(self, entry):
        with self.lock:
            self.log.append(entry)

    def set_status(self, entry, status):
        with self.lock:
            entry["status"] = status

    def set_closed(self, entry, when):
        with self.lock:
            entry["closed"] = when

    def set_header_bytes(self, entry, count):
        with self.lock:
            entry["header_bytes"] = count

    def requests_json(self):
        with self.lock:
            return json.dumps(self.log)

    def reset(self):
        with self.lock:
            self.scripts.clear()
            self.log.clear()
            released, self.released = self.released, threading.Event()
        released.set()


def encode_body(body, headers):
    """Turns a handler's body into bytes and sets a default Content-Type."""
    names = {name.lower() for name in headers}
    if isinstance(body, (dict, list)):
        data, kind = json.dumps(body).encode("utf-8"), "application/json"
    elif isinstance(body, str):
        data, kind = body.encode("utf-8"), "text/plain; charset=utf-8"
    elif body is None:
        data, kind = b"", "text/plain; charset=utf-8"
    else:
        data, kind = bytes(body), "application/octet-stream"
    if "content-type" not in names:
        headers = dict(headers, **{"Content-Type": kind})
    return data, headers


def parse_range(value, size):
    """(start, end) inclusive for one "bytes=" range; None when absent or unusable;
    "unsatisfiable" when it starts past the end."""
    if not value or not value.startswith("bytes=") or "," in value:
        return None
    first, _, last = value[6:].strip().partition("-")
    try:
        if first == "":
            count = int(last)
            if count <= 0:
                return "unsatisfiable"
            return max(0, size - count), size - 1
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return None
    if start >= size:
        return "unsatisfiable"
    if end < start:
        return None
    return start, min(end, size - 1)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "operator-service/1"

    # --- plumbing -------------------------------------------------------------------

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("operator-service: %s\n" % (fmt % args))

    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_GET

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        self.close_connection = True
        url = urllib.parse.urlsplit(self.path)
        request = Request(self.command, urllib.parse.unquote(url.path), url.query, self.headers,
                          self.read_body(), self.server.base_url, self.server.files_dir)
        if request.path.startswith("/__control/"):
            self.handle_control(request)
            return
        entry = request.log_entry()
        self.server.state.record(entry)
        try:
            self.answer(request, entry)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client went away (a cancelled download, a time-out)

    # --- control --------------------------------------------------------------------

    def handle_control(self, request):
        state = self.server.state
        if request.path == "/__control/script" and request.method == "POST":
            if not isinstance(request.json, dict) or "path" not in request.json:
                self.send_simple(400, {"ok": False, "info": "a script needs a JSON object with a path"})
                return
            state.add_script(request.json)
            self.send_simple(200, {"ok": True})
        elif request.path == "/__control/requests" and request.method == "GET":
            self.send_bytes(200, {"Content-Type": "application/json"}, state.requests_json().encode("utf-8"))
        elif request.path == "/__control/reset" and request.method == "POST":
            state.reset()
            reset = getattr(self.server.routes, "reset", None)
            if reset:
                reset()
            self.send_simple(200, {"ok": True})
        else:
            reply = self.route_reply(request)
            if reply is None:
                self.send_simple(404, {"code": 404, "info": "no route"})
            else:
                self.send_bytes(*reply)

    # --- normal requests ------------------------------------------------------------

    def answer(self, request, entry):
        script = self.server.state.take_script(request) or {}
        delay = float(script.get("delay", 0))
        if script.get("silence"):
            self.hold_silent(entry, delay)
            return
        if delay > 0:
            time.sleep(delay)
        if script.get("endless_header"):
            self.send_endless_header(entry, script)
            return

        extra = script.get("headers", {})
        if any(key in script for key in REPLACING_KEYS):
            if "json" in script:
                status, headers, body = script.get("status", 200), {}, script["json"]
            else:
                status, headers, body = script.get("status", 200), {}, script.get("raw", "")
            data, headers = encode_body(body, dict(headers, **extra))
        elif request.path.startswith("/files/") and self.server.files_dir:
            self.send_file(request, entry, script)
            return
        else:
            reply = self.route_reply(request)
            if reply is None:
                reply = (404, {"Content-Type": "application/json"}, b'{"code": 404, "info": "no route"}')
            status, headers, data = reply
            headers = dict(headers, **extra)
        self.server.state.set_status(entry, status)
        self.send_bytes(status, headers, data, script)

    def hold_silent(self, entry, delay):
        """Holds the connection without an answer until released (or `delay` seconds), noting
        the time the client closes it meanwhile."""
        released = self.server.state.released
        until = time.monotonic() + delay if delay > 0 else None
        while not released.is_set() and (until is None or time.monotonic() < until):
            if entry.get("closed") is None and self.client_closed():
                self.server.state.set_closed(entry, time.time())
            released.wait(0.1)

    def client_closed(self):
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def send_endless_header(self, entry, script):
        """A status line, then header lines without end (at about `rate` bytes a second when
        given), until the client goes, the service is reset or it ends."""
        self.server.state.set_status(entry, 200)
        rate = float(script.get("rate", 0))
        line = b"X-Filler: " + b"f" * 100 + b"\r\n"
        started = time.monotonic()
        sent = 0
        released = self.server.state.released
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n")
        while not released.is_set():
            if rate > 0:
                piece = line[:max(1, int(rate / 10))]
                ahead = started + (sent + len(piece)) / rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
            else:
                piece = line * 64
            self.wfile.write(piece)
            sent += len(piece)
            self.server.state.set_header_bytes(entry, sent)

    def route_reply(self, request):
        """(status, headers, bytes) from routes.py, or None when no route answers."""
        routes = self.server.routes
        table = getattr(routes, "ROUTES", {})
        handler = table.get((request.method, request.path))
        if handler is None and request.method == "HEAD":
            handler = table.get(("GET", request.path))
        try:
            if handler is not None:
                result = handler(request)
            elif getattr(routes, "match", None):
                result = routes.match(request)
            else:
                result = None
        except Exception:
            traceback.print_exc()
            return 500, {"Content-Type": "application/json"}, b'{"code": 500, "info": "handler error"}'
        if result is None:
            return None
        status, headers, body = result
        data, headers = encode_body(body, dict(headers or {}))
        return int(status), headers, data

    def send_simple(self, status, value):
        self.send_bytes(status, {"Content-Type": "application/json"}, json.dumps(value).encode("utf-8"))

    def send_bytes(self, status, headers, data, script=None):
        self.send_response(int(status))
        for name, value in headers.items():
            if name.lower() != "content-length":
                self.send_header(name, str(value))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.send_body(lambda offset, count: data[offset:offset + count], len(data), script or {})

    def send_file(self, request, entry, script):
        root = os.path.realpath(self.server.files_dir)
        path = os.path.realpath(os.path.join(root, request.path[len("/files/"):]))
        if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
            self.server.state.set_status(entry, 404)
            self.send_simple(404, {"code": 404, "info": "no such file"})
            return
        size = os.path.getsize(path)
        wanted = None if script.get("ignore_range") else parse_range(request.headers.get("Range"), size)
        headers = {"Content-Type": "application/octet-stream", "Accept-Ranges": "bytes"}
        headers.update(script.get("headers", {}))
        if wanted == "unsatisfiable":
            headers["Content-Range"] = "bytes */%d" % size
            self.server.state.set_status(entry, 416)
            self.send_bytes(416, headers, b"")
            return
        status, start, end = 200, 0, size - 1
        if wanted:
            status, (start, end) = 206, wanted
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, end, size)
        self.server.state.set_status(entry, status)
        if script.get("reset_after") is not None and status == 200:
            self.send_cut_by_reset(path, headers, int(script["reset_after"]))
            return
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, str(value))
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        with open(path, "rb") as f:
            if not script.get("drop_after") and not script.get("rate"):
                if end >= start:
                    self.connection.sendfile(f, start, end - start + 1)
                return

            def read(offset, count):
                f.seek(start + offset)
                return f.read(count)

            self.send_body(read, end - start + 1, script)

    def send_cut_by_reset(self, path, headers, count):
        """Answers without a length (the body ends with the connection), sends the first
        `count` bytes of the file and then resets the connection (RST, a linger of zero)
        instead of closing it in order."""
        self.send_response(200)
        for name, value in headers.items():
            self.send_header(name, str(value))
        self.send_header("Connection", "close")
        self.end_headers()
        with open(path, "rb") as f:
            self.wfile.write(f.read(count))
        self.wfile.flush()
        # What was written is on its way before the reset.
        time.sleep(0.3)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def send_body(self, read, length, script):
        """Writes `length` bytes got from read(offset, count), honouring drop_after and rate."""
        limit = length
        if script.get("drop_after") is not None:
            limit = min(length, int(script["drop_after"]))
        rate = float(script.get("rate", 0))
        chunk = CHUNK if rate <= 0 else max(1, min(CHUNK, int(rate / 10)))
        started = time.monotonic()
        sent = 0
        while sent < limit:
            data = read(sent, min(chunk, limit - sent))
            if not data:
                break
            self.wfile.write(data)
            sent += len(data)
            if rate > 0:
                ahead = started + sent / rate - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def load_routes(directory):
    path = os.path.join(directory, "routes.py")
    if not os.path.isfile(path):
        return None
    sys.path.insert(0, directory)  # routes.py may import its own sibling modules
    spec = importlib.util.spec_from_file_location("routes", path)
    module = importlib.util.module_from_spec(spec)
    sys.modules["routes"] = module
    spec.loader.exec_module(module)
    return module


def watch_parent(parent):
    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def start_tls_listener(plain, cert, key, port=0):
    """A second listener (on a free port unless one is given) that speaks HTTPS and shares the
    plain one's state, routes and request log. The handshake happens in the request's own thread."""
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", port), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    for name in ("state", "routes", "verbose", "files_dir"):
        setattr(server, name, getattr(plain, name))
    server.base_url = "https://127.0.0.1:%d" % server.server_address[1]
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    return server


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Stand-in of the operator's HTTP services.")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--files", help="directory served below /files/")
    parser.add_argument("--routes-dir", default=here, help="directory of routes.py")
    parser.add_argument("--verbose", action="store_true", help="one line per request on stderr")
    parser.add_argument("--tls-cert", help="PEM certificate (chain) of a second, HTTPS listener")
    parser.add_argument("--tls-key", help="PEM private key of the HTTPS listener")
    parser.add_argument("--tls-port", type=int, default=0,
                        help="port of the HTTPS listener (for a client whose address is built in); 0 picks a free one")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="end when the starting process ends (tests that die leave no service behind)")
    known, _ = parser.parse_known_args()

    routes = load_routes(known.routes_dir)
    if routes is not None and hasattr(routes, "add_arguments"):
        routes.add_arguments(parser)
    args = parser.parse_args()
    if routes is not None and hasattr(routes, "configure"):
        routes.configure(args)

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State()
    server.routes = routes
    server.verbose = args.verbose
    server.files_dir = os.path.abspath(args.files) if args.files else None
    server.base_url = "http://127.0.0.1:%d" % server.server_address[1]

    if args.exit_with_parent:
        watch_parent(os.getppid())

    sys.stdout.write("PORT %d\n" % server.server_address[1])
    if args.tls_cert and args.tls_key:
        tls_server = start_tls_listener(server, args.tls_cert, args.tls_key, args.tls_port)
        sys.stdout.write("TLSPORT %d\n" % tls_server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.state.released.set()
        server.server_close()


if __name__ == "__main__":
    main()
