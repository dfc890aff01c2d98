#!/usr/bin/env python3
"""Plays an install scenario through the installer module while the stand-in operator service
listens for its telemetry over HTTPS, then checks that the window's page events arrived signed.

usage: check-install-telemetry.py --service operator-service.py --tls-port N --client-key KEY
                                  -- nsis-host --plugin setupface.so scenario.nsh

The certificate authority and the server certificate for 127.0.0.1 are made here, at test time;
the scenario finds the authority's certificate in $TELEMETRY_CA_BUNDLE."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

# (modelname, pagename, actiontype, elementname) of the window events the install must send.
EXPECTED_UI_EVENTS = [
    ("install", "homepage", "open", ""),
    ("install", "protocoldialog", "click", "argeebutton"),
    ("install", "homepage", "click", "installbutton"),
    ("installing", "installingpage", "open", ""),
    ("finishinstall", "installsuccesspage", "open", ""),
    ("finishinstall", "installsuccesspage", "click", "openlauncher"),
]
EXPECTED_PLAIN_EVENTS = ["openinstall", "startinstall", "successinstall", "openlauncher"]


def run(*command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(directory):
    """ca.crt, and server.crt/server.key for 127.0.0.1 signed by it."""
    with open(os.path.join(directory, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
        "-days", "2", "-subj", "/CN=installer telemetry test CA", cwd=directory)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=127.0.0.1", cwd=directory)
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.crt", "-days", "2", "-extfile", "server.ext", cwd=directory)


def start_service(args, certs, extra=(), stderr=None):
    """The stand-in service listening on a free port and on --tls-port, and its plain port."""
    service = subprocess.Popen(
        [sys.executable, args.service, "--exit-with-parent", *extra,
         "--tls-cert", os.path.join(certs, "server.crt"), "--tls-key", os.path.join(certs, "server.key"),
         "--tls-port", str(args.tls_port), "--client-key", args.client_key],
        stdout=subprocess.PIPE, stderr=stderr, text=True)
    ports = {}
    for _ in range(2):
        words = service.stdout.readline().split()
        if len(words) == 2:
            ports[words[0]] = int(words[1])
    if "PORT" not in ports or ports.get("TLSPORT") != args.tls_port:
        service.kill()
        service.wait()
        sys.exit("the stand-in service did not start (is port %d taken?)" % args.tls_port)
    return service, ports["PORT"]


def telemetry(port):
    with urllib.request.urlopen("http://127.0.0.1:%d/__control/telemetry" % port, timeout=10) as reply:
        return json.load(reply)["events"]


def wait_for(port, missing, seconds=60, running=lambda: True):
    """The service's telemetry records once nothing is missing, or after a generous wait (or
    once running() says the producer has ended): the telemetry library sends from its own thread."""
    deadline = time.monotonic() + seconds
    records = telemetry(port)
    while missing(records) and time.monotonic() < deadline and running():
        time.sleep(0.5)
        records = telemetry(port)
    return records


def missing_events(records):
    events = [record.get("event") or {} for record in records]
    seen_ui = {(e.get("modelname"), e.get("pagename"), str(e.get("actiontype")).lower(), e.get("elementname"))
               for e in events if e.get("part_event") == "launcherUIEvent"}
    seen_plain = {e.get("part_event") for e in events}
    return ([event for event in EXPECTED_UI_EVENTS if event not in seen_ui]
            + [event for event in EXPECTED_PLAIN_EVENTS if event not in seen_plain])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--tls-port", type=int, required=True)
    parser.add_argument("--client-key", required=True)
    parser.add_argument("host", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    host = args.host[1:] if args.host[:1] == ["--"] else args.host

    with tempfile.TemporaryDirectory() as certs:
        make_certificates(certs)
        service, port = start_service(args, certs)
        try:
            seen = os.path.join(certs, "telemetry-seen")
            env = dict(os.environ, TELEMETRY_CA_BUNDLE=os.path.join(certs, "ca.crt"), TELEMETRY_SEEN=seen)
            played = subprocess.Popen(host, env=env)
            try:
                # The scenario's last step waits for this: the window drops unsent events as it quits.
                records = wait_for(port, missing_events, 150, lambda: played.poll() is None)
                if not missing_events(records):
                    open(seen, "w").close()
                returncode = played.wait(timeout=150)
            finally:
                if played.poll() is None:
                    played.kill()
                    played.wait()
            if returncode != 0:
                sys.exit("the scenario failed (%d)" % returncode)
            records = wait_for(port, missing_events)
        finally:
            service.terminate()
            service.wait()

    for record in records:
        event = record.get("event") or {}
        print("telemetry: %s %s %s %s %s" % ("accepted" if record.get("accepted") else "REFUSED",
              event.get("part_event"), event.get("pagename", ""), event.get("actiontype", ""),
              event.get("elementname", "")))
    refused = [record for record in records if not record.get("accepted")]
    if refused:
        sys.exit("refused telemetry: %s" % json.dumps([r.get("errors") for r in refused]))
    missing = missing_events(records)
    if missing:
        sys.exit("telemetry never arrived: %s" % missing)
    if not any((r.get("event") or {}).get("adtagname") == "tag5" for r in records):
        sys.exit("no telemetry carries the package's ad tag")
    print("all %d telemetry events arrived over HTTPS, signed" % len(records))


if __name__ == "__main__":
    main()
