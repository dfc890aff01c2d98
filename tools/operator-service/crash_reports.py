"""Crash-report intake of the stand-in service.

The launcher's crash reporter sends each pending report as a multipart/form-data POST to
/api/<project>/envelope/, the form field "envelope" holding an envelope: a header line (JSON),
then items, each a header line (JSON, with "length" in bytes when the payload may hold line
breaks) followed by its payload and a line break. The key comes in the X-Sentry-Auth header.

Accepted reports are kept in memory; GET /__control/crash-reports lists them.
"""

import copy
import json
import re
import threading

PATH = re.compile(r"^/api/(\d+)/envelope/?$")
AUTH_KEY = re.compile(r"sentry_key=([0-9a-f]{32})\b")

_lock = threading.Lock()
_reports = []


def parse_envelope(data):
    """(header, [(item header, payload bytes)]) of an envelope; raises ValueError when malformed."""
    newline = data.find(b"\n")
    if newline < 0:
        raise ValueError("no envelope header")
    header = json.loads(data[:newline].decode("utf-8"))
    items = []
    pos = newline + 1
    while pos < len(data):
        end = data.find(b"\n", pos)
        if end < 0:
            end = len(data)
        line = data[pos:end]
        pos = end + 1
        if not line.strip():
            continue
        item = json.loads(line.decode("utf-8"))
        length = item.get("length")
        if length is None:
            end = data.find(b"\n", pos)
            end = len(data) if end < 0 else end
            payload = data[pos:end]
            pos = end + 1
        else:
            if not isinstance(length, int) or length < 0 or pos + length > len(data):
                raise ValueError("item length out of range")
            payload = data[pos:pos + length]
            pos += length + 1
        items.append((item, payload))
    if not isinstance(header, dict):
        raise ValueError("envelope header is not an object")
    return header, items


def handle(request, project):
    key = AUTH_KEY.search(request.headers.get("X-Sentry-Auth", ""))
    if not key:
        return 401, {}, {"detail": "missing authorization"}
    parts = [part for part in request.parts if part.name == "envelope"]
    if len(parts) != 1:
        return 400, {}, {"detail": "one envelope field expected"}
    try:
        header, items = parse_envelope(parts[0].data)
        report = {"project": project, "key": key.group(1), "header": header, "event": None, "attachments": []}
        for item, payload in items:
            if item.get("type") == "event":
                report["event"] = json.loads(payload.decode("utf-8"))
            elif item.get("type") == "attachment":
                report["attachments"].append({"filename": item.get("filename"), "size": len(payload),
                                              "text": payload.decode("utf-8", "replace")})
    except (ValueError, UnicodeDecodeError) as error:
        return 400, {}, {"detail": "malformed envelope: %s" % error}
    if report["event"] is None:
        return 400, {}, {"detail": "no event item"}
    with _lock:
        _reports.append(report)
    return 200, {}, {"id": header.get("event_id", "")}


def match(request):
    found = PATH.match(request.path) if request.method == "POST" else None
    return handle(request, found.group(1)) if found else None


def handle_control(request):
    with _lock:
        return 200, {}, {"reports": copy.deepcopy(_reports)}


def reset():
    with _lock:
        del _reports[:]
