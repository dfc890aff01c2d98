"""Checks of the stand-in operator service's routes (tools/operator-service/routes.py)."""

import argparse
import hashlib
import hmac
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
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


class TestAccess(unittest.TestCase):
    """The test-access login with accounts from the service's own account file."""

    def setUp(self):
        import tempfile
        import test_access
        self.access = test_access
        self.dir = tempfile.TemporaryDirectory()
        path = os.path.join(self.dir.name, "accounts.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump({"alpha": {"password": "alpha-pass", "roleid": 3},
                       "beta": {"password": "beta-pass", "roleid": 4},
                       "bare": {"password": "bare-pass"}}, f)
        test_access.configure(argparse.Namespace(accounts=path))

    def tearDown(self):
        self.access.reset()
        self.access.configure(argparse.Namespace(accounts=None))
        self.dir.cleanup()

    def login(self, account, password):
        return envelope_of(routes.handle_login(FakeRequest({"account": account, "password": password})))[1]

    def verify(self, nid, token):
        return envelope_of(routes.handle_login_verify(FakeRequest({"nid": nid, "token": token})))[1]

    def control(self, body):
        return self.access.handle_control_post(FakeRequest(body))[0]

    def test_the_default_file_is_beside_the_service(self):
        self.access.configure(argparse.Namespace(accounts=None))
        self.assertEqual(self.login("tester", "tester123")["data"]["roleid"], 7)

    def test_accounts_come_from_the_file(self):
        self.assertEqual(self.login("tester", "tester123")["code"], routes.LOGIN_FAILED)
        reply = self.login("alpha", "alpha-pass")
        self.assertEqual(reply["code"], 0)
        self.assertEqual(reply["data"]["roleid"], 3)
        # The nid is a number past 32 bits; the token a text.
        self.assertIsInstance(reply["data"]["nid"], int)
        self.assertGreater(reply["data"]["nid"], 2 ** 32)
        self.assertEqual(self.verify(str(reply["data"]["nid"]), reply["data"]["token"])["data"], {"roleid": 3})

    def test_refusals(self):
        for account, password in (("alpha", "beta-pass"), ("alpha", ""), ("nobody", "alpha-pass"),
                                  ("alpha", "alpha-passé")):
            self.assertEqual(self.login(account, password)["code"], routes.LOGIN_FAILED, (account, password))
        status, reply = envelope_of(routes.handle_login(FakeRequest({"account": "alpha"})))
        self.assertEqual((status, reply["code"]), (200, routes.BAD_PARAMETER))
        status, reply = envelope_of(routes.handle_login(FakeRequest({"account": "alpha", "password": 5})))
        self.assertEqual((status, reply["code"]), (200, routes.BAD_PARAMETER))
        self.assertEqual(self.verify("1", "x")["code"], routes.TOKEN_INVALID)

    def test_an_account_without_a_role_answers_none(self):
        reply = self.login("bare", "bare-pass")
        self.assertEqual(reply["code"], 0)
        self.assertNotIn("roleid", reply["data"])
        self.assertEqual(self.verify(str(reply["data"]["nid"]), reply["data"]["token"])["data"], {})

    def test_tokens_expire_on_request(self):
        alpha = self.login("alpha", "alpha-pass")["data"]
        beta = self.login("beta", "beta-pass")["data"]
        self.assertEqual(self.control({"expire": "alpha"}), 200)
        self.assertEqual(self.verify(str(alpha["nid"]), alpha["token"])["code"], routes.TOKEN_INVALID)
        self.assertEqual(self.verify(str(beta["nid"]), beta["token"])["code"], 0)
        self.assertEqual(self.control({"expire": "all"}), 200)
        self.assertEqual(self.verify(str(beta["nid"]), beta["token"])["code"], routes.TOKEN_INVALID)
        # A new login gets a new, valid token.
        again = self.login("alpha", "alpha-pass")["data"]
        self.assertEqual(self.verify(str(again["nid"]), again["token"])["code"], 0)

    def test_silence_holds_until_released(self):
        import threading
        self.assertEqual(self.control({"silent": True}), 200)
        answers = []
        worker = threading.Thread(target=lambda: answers.append(
            routes.handle_login(FakeRequest({"account": "alpha", "password": "alpha-pass"}))))
        worker.start()
        worker.join(0.5)
        self.assertTrue(worker.is_alive())
        self.assertEqual(answers, [])
        routes.reset()   # what /__control/reset calls
        worker.join(5)
        self.assertFalse(worker.is_alive())
        self.assertEqual(answers[0][0], 503)
        # Speaking again.
        self.assertEqual(self.login("alpha", "alpha-pass")["code"], 0)

    def test_controls_are_checked(self):
        self.assertEqual(self.control({"loud": True}), 400)
        self.assertEqual(self.control({"accounts": []}), 400)
        self.assertEqual(self.control({"accounts": {"gamma": {"password": "gamma-pass", "roleid": 9}}}), 200)
        self.assertEqual(self.login("gamma", "gamma-pass")["data"]["roleid"], 9)
        self.assertEqual(self.login("alpha", "alpha-pass")["code"], routes.LOGIN_FAILED)
        state = self.access.handle_control_get(FakeRequest({}))[2]
        self.assertEqual(state["accounts"], ["gamma"])
        self.assertFalse(state["silent"])


class NewsPage(unittest.TestCase):
    """The news document of /v1/user/resource_entry and its pictures under /news/."""

    def setUp(self):
        configure()
        base = {"entry_scene_code": "Launcher_GamePage", "country_code": "US", "adplatid": "",
                "resource_entry_code": ""}
        _, reply = envelope_of(routes.handle_resource_entry(FakeRequest(base)))
        self.entries = [entry for entry in reply["data"]["list"] if entry["entry_code"] != "Launcher_Lang"]

    def of_kind(self, code):
        return [entry for entry in self.entries if entry["entry_code"] == code]

    def test_the_document_fills_every_part_of_the_page(self):
        counts = {code: len(self.of_kind(code)) for code in (
            "Age_Limit_Icon", "Version_Main_Page", "Info_Banner", "Info_Tab", "Social_Media_Bar",
            "Launcher_Diy_Entrance", "Launcher_Desktop_Icon")}
        self.assertEqual(counts, {"Age_Limit_Icon": 1, "Version_Main_Page": 3, "Info_Banner": 3, "Info_Tab": 3,
                                  "Social_Media_Bar": 1, "Launcher_Diy_Entrance": 2, "Launcher_Desktop_Icon": 1})
        # The launcher reads the ids as JSON numbers.
        for entry in self.entries:
            self.assertIsInstance(entry["entry_strategy_id"], int)
            for child in entry["childs"]:
                self.assertIsInstance(child["entry_strategy_id"], int)
        videos = [json.loads(entry["strategy_content"])["video_url"] for entry in self.of_kind("Version_Main_Page")]
        self.assertIn(".avi", json.dumps(videos))
        icon = json.loads(self.of_kind("Launcher_Desktop_Icon")[0]["strategy_content"])
        self.assertTrue(icon["desktop_icon_url"].endswith("/news/desktop-icon.ico"))
        self.assertTrue(icon["launcher_top_left_icon_url"].endswith("/news/title-icon.png"))

    def test_tabs_carry_dated_news_items_beside_their_content(self):
        for tab in self.of_kind("Info_Tab"):
            self.assertNotIn("childs", json.loads(tab["strategy_content"]))
            self.assertTrue(tab["childs"])
            for child in tab["childs"]:
                self.assertEqual(child["entry_code"], "Info_Content")
                start = json.loads(child["time_strategy_extra"])["start_time"]
                self.assertGreater(int(start), 1700000000000)

    def test_social_bar_has_links_and_a_pop_up(self):
        content = json.loads(self.of_kind("Social_Media_Bar")[0]["strategy_content"])["social_media_content"]
        kinds = [item["interaction_type"] for item in content]
        self.assertIn("Active", kinds)
        pop_up = content[kinds.index("Self_Define")]["interaction_params"]
        self.assertTrue(pop_up["top_image"].endswith(".png"))
        self.assertGreaterEqual(len(pop_up["self_define_list"]), 2)

    def test_every_address_is_served_by_the_service(self):
        text = json.dumps(self.entries)
        addresses = set(re.findall(r'"(http[^"]+)"', text.replace('\\"', '"')))
        self.assertTrue(addresses)
        for address in addresses:
            self.assertTrue(address.startswith("http://127.0.0.1:1234/news/"), address)

    def test_media_files_are_served_from_the_media_directory(self):
        media = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, media)
        with open(os.path.join(media, "clip.avi"), "wb") as f:
            f.write(b"RIFF0000AVI ")
        self.addCleanup(routes._config.__setitem__, "news_media", routes._config["news_media"])
        routes._config["news_media"] = media
        request = FakeRequest(path="/news/clip.avi")
        request.method = "GET"
        status, headers, body = routes.handle_news_asset(request)
        self.assertEqual((status, headers["Content-Type"], body), (200, "video/x-msvideo", b"RIFF0000AVI "))
        for refused in ("/news/missing.avi", "/news/../routes.py", "/news/..%2Froutes.png", "/news/a\\b.png",
                        "/news/notes.txt"):
            request.path = refused
            self.assertIsNone(routes.handle_news_asset(request), refused)
        # A picture the media directory lacks is drawn on the fly.
        request.path = "/news/extra.png"
        self.assertEqual(routes.handle_news_asset(request)[2][:8], b"\x89PNG\r\n\x1a\n")


class NewsMedia(unittest.TestCase):
    """The build-time drawing of the news pictures and video (make-news-media.py)."""

    def test_the_video_is_an_uncompressed_i420_avi(self):
        out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, out)
        script = os.path.join(ROUTES_DIR, "make-news-media.py")
        subprocess.run([sys.executable, script, "--out", out, "background-night.avi", "title-icon.png"], check=True)
        with open(os.path.join(out, "background-night.avi"), "rb") as f:
            data = f.read()
        self.assertEqual((data[:4], data[8:12]), (b"RIFF", b"AVI "))
        self.assertEqual(struct.unpack("<I", data[4:8])[0], len(data) - 8)
        self.assertIn(b"vidsI420", data[:400])
        index = data.rfind(b"idx1")
        self.assertEqual(struct.unpack("<I", data[index + 4:index + 8])[0] // 16, 16)  # one entry per frame
        with open(os.path.join(out, "title-icon.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
