"""Checks of the stand-in operator service's routes (tools/operator-service/routes.py)."""

import argparse
import hashlib
import hmac
import json
import os
import sys
import time
import unittest
import urllib.parse

ROUTES_DIR = os.environ.get("OPERATOR_ROUTES_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "operator-service")
sys.path.insert(0, ROUTES_DIR)

import routes  # noqa: E402

CLIENT_KEY = "unit-test-client-key"


class FakeRequest:
    def __init__(self, body=None, path="/", raw=None, headers=None, parts=None):
        self.body = raw if raw is not None else json.dumps(body).encode("utf-8")
        self.text = self.body.decode("utf-8", "replace")
        try:
            self.json = json.loads(self.text)
        except ValueError:
            self.json = None
        self.path = path
        self.method = "POST"
        self.headers = headers or {}
        self.parts = parts or []
        self.base_url = "http://127.0.0.1:1234"

    def file_url(self, rel):
        return self.base_url + "/files/" + rel


class Part:
    def __init__(self, name, data, filename=None):
        self.name, self.filename, self.data = name, filename, data
        self.content_type = "text/plain"

    @property
    def text(self):
        return self.data.decode("utf-8")


def configure():
    args = argparse.Namespace(client_key=CLIENT_KEY, game_dir_data=None, doid_format=None, country=None, langs=None)
    routes.configure(args)


def form(fields):
    return "&".join(name + "=" + urllib.parse.quote(value, safe="-._~") for name, value in fields)


def good_fields(timestamp=None, key=CLIENT_KEY):
    timestamp = str(int(time.time()) if timestamp is None else timestamp)
    sign = hmac.new(b"", (key + timestamp).encode("utf-8"), hashlib.md5).hexdigest()
    return [("app", "vozod"), ("clientid", "70001"), ("format", "json"), ("lang", "de-de"), ("sign", sign),
            ("timestamp", timestamp), ("tlog", json.dumps({"part_event": "open", "extra": "ä {x}"},
                                                          separators=(",", ":"), ensure_ascii=False))]


def envelope_of(reply):
    status, _, body = reply
    return status, body


class TelemetrySignature(unittest.TestCase):
    def test_hmac_md5_with_empty_key(self):
        # RFC 2104 with an empty key, known vector: HMAC-MD5("", "").
        self.assertEqual(routes.telemetry_sign("", ""), "74e6f7298a9c2d168935f58c001bad88")
        # The same construction written out: key padded with zeros, inner and outer pads.
        message = ("k" + "1700000000").encode()
        inner = hashlib.md5(bytes([0x36] * 64) + message).digest()
        outer = hashlib.md5(bytes([0x5c] * 64) + inner).hexdigest()
        self.assertEqual(routes.telemetry_sign("k", "1700000000"), outer)

    def test_a_correct_form_is_accepted(self):
        fields, errors = routes.check_telemetry_form(form(good_fields()).encode(), CLIENT_KEY)
        self.assertEqual(errors, [])
        self.assertEqual(fields["tlog"], {"part_event": "open", "extra": "ä {x}"})
        self.assertEqual(fields["lang"], "de-de")

    def test_faults_are_named(self):
        now = int(time.time())
        cases = {
            "sign mismatch": form(good_fields(key="another-key")),
            "fields": form(list(reversed(good_fields()))),
            "not percent-encoded": form(good_fields()).replace("%7B", "{"),
            "timestamp out of range": form(good_fields(timestamp=now - 3600)),
            "app must be vozod": form([("app", "other")] + good_fields()[1:]),
        }
        for fault, body in cases.items():
            with self.subTest(fault=fault):
                _, errors = routes.check_telemetry_form(body.encode(), CLIENT_KEY)
                self.assertTrue(any(fault in error for error in errors), errors)

    def test_lower_case_percent_escapes_are_refused(self):
        body = form(good_fields()).replace("%7B", "%7b")
        _, errors = routes.check_telemetry_form(body.encode(), CLIENT_KEY)
        self.assertTrue(any("not percent-encoded" in error for error in errors), errors)

    def test_tlog_must_be_a_json_object(self):
        fields = good_fields()
        fields[-1] = ("tlog", "[1,2]")
        _, errors = routes.check_telemetry_form(form(fields).encode(), CLIENT_KEY)
        self.assertIn("tlog is not a JSON object", errors)

    def test_the_route_records_events(self):
        configure()
        request = FakeRequest(raw=form(good_fields()).encode(),
                              headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(routes.handle_sendtlog(request)[0], 200)
        bad = FakeRequest(raw=form(good_fields(key="x")).encode(),
                          headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(routes.handle_sendtlog(bad)[0], 403)
        events = routes.handle_control_telemetry(None)[2]["events"]
        self.assertEqual([event["accepted"] for event in events], [True, False])
        self.assertEqual(events[0]["event"]["part_event"], "open")


class DeviceId(unittest.TestCase):
    def setUp(self):
        configure()

    def test_derived_ids_verify_and_carry_the_digest_run(self):
        for device in ("", "device-1", "ünïcode"):
            doid = routes.derive_doid(device)
            valid, run = routes.verify_doid(doid)
            self.assertTrue(valid, (doid, run))
            self.assertEqual(run, routes.digest_run(device))

    def test_damaged_ids_are_refused(self):
        doid = routes.derive_doid("device-1", positions=[5, 7, 20, 11])
        place = routes._config["doid_format"]["kCheckPlaces"][0]
        damaged = doid[:place] + ("0" if doid[place] != "0" else "1") + doid[place + 1:]
        for bad in ("", doid[:-1], doid.lower(), damaged):
            self.assertFalse(routes.verify_doid(bad)[0], bad)

    def test_the_risk_service_keeps_a_valid_candidate(self):
        device = "dev-42"
        offered = routes.derive_doid(device)
        information = {name: "" for name in routes.DEVICE_MEMBERS}
        information.update(os="pc", device_id=device, vorna_device_pc=device)
        body = {"third_device_id": {"sdk_DOID": offered}, "information": information}
        status, reply = envelope_of(routes.handle_hd_get(FakeRequest(body)))
        self.assertEqual((status, reply["code"], reply["data"]["DOID"]), (200, 0, offered))
        # The device is known from now on: another offer gets the registered id.
        body["third_device_id"]["sdk_DOID"] = routes.derive_doid(device)
        self.assertEqual(envelope_of(routes.handle_hd_get(FakeRequest(body)))[1]["data"]["DOID"], offered)

    def test_incomplete_requests_are_refused(self):
        information = {name: "" for name in routes.DEVICE_MEMBERS if name != "cpu_id"}
        information["os"] = "pc"
        body = {"third_device_id": {"sdk_DOID": ""}, "information": information}
        status, reply = envelope_of(routes.handle_hd_get(FakeRequest(body)))
        self.assertEqual((status, reply["code"]), (200, routes.BAD_PARAMETER))
        self.assertIn("cpu_id", reply["info"])


class Envelopes(unittest.TestCase):
    def setUp(self):
        configure()

    def test_patch_list_requests_are_told_apart_by_their_members(self):
        _, audit = envelope_of(routes.handle_patchlist(FakeRequest({"build": "1", "apk_version": "1.0"})))
        self.assertEqual(audit["data"], {"game_config_audit": 0})
        _, normal = envelope_of(routes.handle_patchlist(FakeRequest({"channel": "1", "region": 1, "env": "prod"})))
        address = normal["data"]["game_config_apk"]["diff_file_download_address"]
        self.assertTrue(address.startswith("http://127.0.0.1:1234/files/"), address)
        self.assertEqual(len(address.rsplit("/", 1)[1].split("_")), 5)
        _, text_region = envelope_of(routes.handle_patchlist(FakeRequest({"channel": "1", "region": "1", "env": "p"})))
        self.assertEqual(text_region["code"], routes.BAD_PARAMETER)

    def test_every_answer_is_an_envelope(self):
        _, reply = envelope_of(routes.handle_common_init(FakeRequest({})))
        self.assertEqual(set(reply), {"code", "info", "data", "request_id"})
        self.assertEqual(envelope_of(routes.handle_common_init(FakeRequest(raw=b"x")))[1]["code"], routes.BAD_PARAMETER)

    def test_language_entry_and_news_entries(self):
        base = {"entry_scene_code": "Launcher_GamePage", "country_code": "US", "adplatid": ""}
        _, lang = envelope_of(routes.handle_resource_entry(FakeRequest(dict(base, resource_entry_code="Launcher_Lang"))))
        self.assertEqual([entry["entry_code"] for entry in lang["data"]["list"]], ["Launcher_Lang"])
        content = json.loads(lang["data"]["list"][0]["strategy_content"])
        self.assertEqual(content["default_lang"], "en")
        self.assertIn("jp", content["langs"])
        _, news = envelope_of(routes.handle_resource_entry(FakeRequest(dict(base, resource_entry_code=""))))
        kinds = {entry["entry_code"] for entry in news["data"]["list"]}
        self.assertTrue({"Version_Main_Page", "Info_Banner", "Info_Tab", "Social_Media_Bar"} <= kinds, kinds)
        for entry in news["data"]["list"]:
            self.assertIsInstance(json.loads(entry["strategy_content"]), dict)

    def test_upload_slots_are_limited_and_checked(self):
        routes.handle_control_state_post(FakeRequest({"upload_limit": 1}))
        body = {"channel_id": "launcher_log", "device_id": "d", "ext": "zip"}
        _, slot = envelope_of(routes.handle_oss_acquire(FakeRequest(body)))
        self.assertEqual(slot["code"], 0)
        self.assertEqual(slot["request_id"], slot["data"]["url"].rsplit("/", 1)[1].split(".")[0])
        _, limited = envelope_of(routes.handle_oss_acquire(FakeRequest(body)))
        self.assertEqual(limited["code"], routes.UPLOAD_LIMIT)

        params = slot["data"]["params"]
        forged = [Part(name, (value if name != "signature" else "0" * 40).encode()) for name, value in params.items()]
        self.assertEqual(routes.handle_oss_upload(FakeRequest(raw=b"", parts=forged + [Part("file", b"PK", "a.zip")]))[0], 403)
        fields = [Part(name, value.encode()) for name, value in params.items()]
        self.assertEqual(routes.handle_oss_upload(FakeRequest(raw=b"", parts=fields + [Part("file", b"PK", "a.zip")]))[0], 200)

    def test_login_and_verify(self):
        _, wrong = envelope_of(routes.handle_login(FakeRequest({"account": "tester", "password": "nope"})))
        self.assertEqual(wrong["code"], routes.LOGIN_FAILED)
        _, login = envelope_of(routes.handle_login(FakeRequest({"account": "tester", "password": "tester123"})))
        self.assertEqual(login["data"]["roleid"], 7)
        verify = {"nid": str(login["data"]["nid"]), "token": login["data"]["token"]}
        self.assertEqual(envelope_of(routes.handle_login_verify(FakeRequest(verify)))[1]["data"], {"roleid": 7})
        verify["token"] = "stale"
        self.assertEqual(envelope_of(routes.handle_login_verify(FakeRequest(verify)))[1]["code"], routes.TOKEN_INVALID)


if __name__ == "__main__":
    unittest.main()
