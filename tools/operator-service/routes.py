"""The operator's endpoints for operator-service.py.

Account (bff) and risk services, resource entries (languages and the news page), game
configuration and patch lists, the launcher update check, log upload slots and their upload
target, the test-access login, the telemetry sink and the next version's pre-download
description (GET /predownload/<name>, state "predownload"). Every /v1/ answer is the envelope
{"code": 0 | n, "info": text, "data": ..., "request_id": text} with HTTP 200, as the real
services answer; a refused request keeps HTTP 200 and carries its own code.

Options (beside those of operator-service.py):
  --client-key KEY       telemetry signing key ($OPERATOR_CLIENT_KEY; default: the clientKey of
                         the built-in configuration, kestrun/resources/common/common.plain.json)
  --game-dir-data DIR    patchlist.json (the "data" of the normal patch-list answer), and
                         optionally audit.json ({"game_config_audit": n}) and launcher-update.json;
                         ${BASE_URL} and ${FILES} in their texts become this service's addresses
  --doid-format FILE     the launcher's kestrun/common/request/doid-format.h (found beside this script,
                         below $KESTRUN_SOURCE_DIR or in the source tree when not given)
  --log-telemetry        one line per telemetry event on stderr: accepted or refused, and its
                         event, module, page, action and element
  --country CC           country the location service answers (default US)
  --langs a,b,c          language codes of the channel, the first being its default
  --news-media DIR       the news page's pictures and video, served under /news/ (default:
                         news-media/ beside this script, drawn there by the build)
  --accounts FILE        the test-access accounts ($OPERATOR_ACCOUNTS; default: accounts.json
                         beside this script; see test_access.py)

Route-specific controls (not logged):
  GET  /__control/telemetry   {"events": [...]}: every telemetry form received, decoded
  GET  /__control/doid        {"checks": [...]}: what each device-id request offered
  GET  /__control/uploads     {"uploads": [...]}: files received by the upload target
  GET  /__control/state       the current answers
  POST /__control/state       merges members into the current answers (see DEFAULT_STATE)
  GET/POST /__control/login   the test-access login: accounts, silence, token expiry (test_access.py)
"""

import copy
import hashlib
import hmac
import json
import os
import random
import re
import struct
import sys
import threading
import time
import urllib.parse
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import crash_reports  # noqa: E402  (the crash-report intake, beside this module)
import test_access  # noqa: E402  (the test-access login, beside this module)

ALL_LANGS = ["en", "zh-cn", "zh-tw", "jp", "ko", "de-de", "fr-fr", "th-th", "es-la", "pt-br", "it-it", "id-id"]

# Codes the services answer in the envelope.
OK = 0
BAD_PARAMETER = 10001
LOGIN_FAILED = test_access.LOGIN_FAILED
TOKEN_INVALID = test_access.TOKEN_INVALID
UPLOAD_LIMIT = 2402

DEFAULT_STATE = {
    # /v1/user/common/init and /v1/risk/biz/init
    "bff_ccr": True,
    "risk_ccr": True,
    # /v1/common/ip/locate
    "location": {"country_iso_code": "US", "province_code": ""},
    # /v1/user/resource_entry, entry "Launcher_Lang"
    "default_lang": "en",
    "langs": ALL_LANGS,
    # /v1/user/resource_entry with an empty code: None = the built-in news page
    "news": None,
    # /v1/accessories/gameconfig/parameter: the value object, sent as JSON text
    "parameter": {"abnormalcheck": False, "waitreportsecond": 10},
    # /v1/accessories/gameconfig/patchlist, audit request: non-zero marks an audit build
    "audit": 0,
    # /v1/accessories/gameconfig/patchlist, normal request: None = the data directory's
    # patchlist.json, else the built-in document
    "patchlist": None,
    # /v1/accessories/gameconfig/checklauncherpkgupdate
    "launcher_update": {"force_update": False, "update_content": "", "extra": {"url": "", "file_md5": ""}},
    # /v1/user/oss/acquire: slots per device and run
    "upload_limit": 20,
    # GET /predownload/<name>: the next version's pre-download description (see the
    # pre-download section below); None = nothing announced
    "predownload": None,
}

_lock = threading.Lock()
_config = {"client_key": "", "data_dir": None, "doid_format": None,
           "news_media": os.path.join(HERE, "news-media")}
_state = copy.deepcopy(DEFAULT_STATE)
_telemetry = []
_doid_checks = []
_devices = {}       # device id -> DOID the risk service assigned
_slots = {}         # upload key -> slot
_uploads = []
_upload_counts = {}


# --- start-up ------------------------------------------------------------------------

def _source_candidates(relative):
    """Where a file of the source tree may be, nearest first: beside this script (the build
    copies it there), below $KESTRUN_SOURCE_DIR, then in the folders above this script."""
    found = [os.path.join(HERE, os.path.basename(relative))]
    source_dir = os.environ.get("KESTRUN_SOURCE_DIR")
    if source_dir:
        found.append(os.path.join(source_dir, relative))
    directory = HERE
    while True:
        found.append(os.path.join(directory, relative))
        parent = os.path.dirname(directory)
        if parent == directory:
            break
        directory = parent
    return found


def _find_source_file(relative):
    for path in _source_candidates(relative):
        if os.path.isfile(path):
            return path
    return None


def add_arguments(parser):
    parser.add_argument("--client-key", default=os.environ.get("OPERATOR_CLIENT_KEY"),
                        help="telemetry signing key (default: $OPERATOR_CLIENT_KEY, else the clientKey "
                             "of the built-in configuration)")
    parser.add_argument("--game-dir-data", default=os.environ.get("OPERATOR_GAME_DATA"),
                        help="directory with patchlist.json (and optionally audit.json, launcher-update.json); "
                             "${BASE_URL} and ${FILES} in their texts become this service's addresses")
    parser.add_argument("--doid-format", default=os.environ.get("OPERATOR_DOID_FORMAT"),
                        help="the launcher's doid-format.h (default: found in the source tree)")
    parser.add_argument("--log-telemetry", action="store_true",
                        help="one line per telemetry event on stderr (accepted or refused, and what it tells)")
    parser.add_argument("--country", help="country the location service answers (default US)")
    parser.add_argument("--langs", help="comma-separated language codes of the channel (first = default)")
    parser.add_argument("--news-media", help="directory of the news page's pictures and video (default: "
                                             "news-media/ beside this script)")
    test_access.add_arguments(parser)


def configure(args):
    client_key = args.client_key
    if client_key is None:
        plain = _find_source_file(os.path.join("kestrun", "resources", "common", "common.plain.json"))
        if plain:
            with open(plain, encoding="utf-8") as f:
                client_key = json.load(f).get("appConfig", {}).get("clientKey", "")
    if client_key is None:
        sys.stderr.write("operator-service: no telemetry client key found; checking signatures with an empty key\n")
    _config["client_key"] = client_key or ""
    _config["data_dir"] = os.path.abspath(args.game_dir_data) if args.game_dir_data else None
    _config["log_telemetry"] = bool(getattr(args, "log_telemetry", False))

    doid_path = args.doid_format or _find_source_file(os.path.join("kestrun", "common", "request", "doid-format.h"))
    if not doid_path or not os.path.isfile(doid_path):
        raise SystemExit("operator-service: doid-format.h not found; give --doid-format or set KESTRUN_SOURCE_DIR")
    _config["doid_format"] = load_doid_format(doid_path)

    if getattr(args, "news_media", None):
        _config["news_media"] = os.path.abspath(args.news_media)
    if args.country:
        DEFAULT_STATE["location"] = {"country_iso_code": args.country, "province_code": ""}
    if args.langs:
        langs = [code.strip() for code in args.langs.split(",") if code.strip()]
        DEFAULT_STATE["langs"] = langs
        DEFAULT_STATE["default_lang"] = langs[0] if langs else ""
    test_access.configure(args)
    reset()


def reset():
    crash_reports.reset()
    test_access.reset()
    with _lock:
        _state.clear()
        _state.update(copy.deepcopy(DEFAULT_STATE))
        del _telemetry[:]
        del _doid_checks[:]
        del _uploads[:]
        _devices.clear()
        _slots.clear()
        _upload_counts.clear()


def _current(key):
    with _lock:
        return copy.deepcopy(_state[key])


# --- envelope ------------------------------------------------------------------------

def envelope(data=None, code=OK, info="success"):
    return 200, {}, {"code": code, "info": info, "data": data, "request_id": uuid.uuid4().hex}


def refuse(info, code=BAD_PARAMETER):
    return envelope(None, code, info)


def _body(request):
    """The JSON object of a request, or None."""
    return request.json if isinstance(request.json, dict) else None


def _require_texts(body, names):
    """The first member of `names` that is missing or not a text, or None."""
    for name in names:
        if not isinstance(body.get(name), str):
            return name
    return None


def _substitute(value, request):
    """Replaces ${BASE_URL} and ${FILES} in every text of a JSON value."""
    if isinstance(value, str):
        return value.replace("${BASE_URL}", request.base_url).replace("${FILES}", request.base_url + "/files")
    if isinstance(value, list):
        return [_substitute(item, request) for item in value]
    if isinstance(value, dict):
        return {key: _substitute(item, request) for key, item in value.items()}
    return value


def _data_file(name):
    """The parsed JSON document `name` of the game data directory, or None."""
    directory = _config["data_dir"]
    if not directory:
        return None
    path = os.path.join(directory, name)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# --- account and risk start-up -------------------------------------------------------

def handle_common_init(request):
    if _body(request) is None:
        return refuse("request body must be a JSON object")
    return envelope({"ccr": bool(_current("bff_ccr"))})


def handle_risk_biz_init(request):
    if _body(request) is None:
        return refuse("request body must be a JSON object")
    return envelope({"ccr": bool(_current("risk_ccr"))})


def handle_ip_locate(request):
    if _body(request) is None:
        return refuse("request body must be a JSON object")
    location = dict(_current("location"))
    location.setdefault("country_iso_code", "")
    location.setdefault("province_code", "")
    return envelope({"ip": request.headers.get("X-Forwarded-For", "127.0.0.1"), "location": location})


# --- device id -----------------------------------------------------------------------

def load_doid_format(path):
    """The constants of the launcher's doid-format.h."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    constants = {}
    for name, value in re.findall(r"constexpr\s+(?:int|char)\s+(k\w+)(?:\[\d*\])?\s*=\s*([^;]+);", text):
        value = value.strip()
        if value.startswith('"'):
            constants[name] = value.strip('"')
        elif value.startswith("{"):
            constants[name] = [int(item) for item in value.strip("{}").split(",")]
        else:
            constants[name] = int(value)
    needed = ("kRunLength", "kPositionCount", "kRunOffset", "kPositionLetters", "kLetterPlaces",
              "kCheckPlaces", "kCheckCharFactor", "kCheckLetterFactor")
    missing = [name for name in needed if name not in constants]
    if missing:
        raise SystemExit("operator-service: %s lacks %s" % (path, ", ".join(missing)))
    return constants


def _check_character(fmt, character, letter):
    value = (ord(character) * fmt["kCheckCharFactor"] + ord(letter) * fmt["kCheckLetterFactor"]) % 16
    return "0123456789ABCDEF"[value]


def verify_doid(doid, fmt=None):
    """(True, run) for a well-formed derived DOID, else (False, reason)."""
    fmt = fmt or _config["doid_format"]
    count = fmt["kPositionCount"]
    if not isinstance(doid, str) or len(doid) != fmt["kRunLength"] + 2 * count:
        return False, "length"
    text = list(doid)
    checks = []
    for place in reversed(fmt["kCheckPlaces"]):
        checks.insert(0, text.pop(place))
    letters = []
    for place in reversed(fmt["kLetterPlaces"]):
        letters.insert(0, text.pop(place))
    run = "".join(text)
    hexdigits = set("0123456789ABCDEF")
    if not set(run) <= hexdigits or not set(checks) <= hexdigits:
        return False, "characters"
    alphabet = fmt["kPositionLetters"]
    positions = [alphabet.find(letter) for letter in letters]
    if any(p < 0 or p >= fmt["kRunLength"] for p in positions):
        return False, "position letter"
    for i, p in enumerate(positions):
        if any(abs(p - q) < 2 for q in positions[:i]):
            return False, "positions"
    for i, p in enumerate(positions):
        if checks[i] != _check_character(fmt, run[p], letters[i]):
            return False, "check character"
    return True, run


def digest_run(device_id, fmt=None):
    fmt = fmt or _config["doid_format"]
    digest = hashlib.md5(device_id.encode("utf-8")).hexdigest().upper()
    return digest[fmt["kRunOffset"]:fmt["kRunOffset"] + fmt["kRunLength"]]


def derive_doid(device_id, positions=None, fmt=None):
    """A DOID in the launcher's format, as the risk service makes one for a new device."""
    fmt = fmt or _config["doid_format"]
    run = digest_run(device_id, fmt)
    if positions is None:
        order = list(range(fmt["kRunLength"]))
        random.shuffle(order)
        positions = []
        for p in order:
            if all(abs(p - q) >= 2 for q in positions):
                positions.append(p)
            if len(positions) == fmt["kPositionCount"]:
                break
    letters = [fmt["kPositionLetters"][p] for p in positions]
    text = list(run)
    for place, letter in zip(fmt["kLetterPlaces"], letters):
        text.insert(place, letter)
    for place, p, letter in zip(fmt["kCheckPlaces"], positions, letters):
        text.insert(place, _check_character(fmt, run[p], letter))
    return "".join(text)


DEVICE_MEMBERS = ("os", "device_id", "board_id", "guid", "mac_address", "hd_serial_number", "cpu_id",
                  "product_id_pc", "vorna_device_pc")


def handle_hd_get(request):
    body = _body(request)
    if body is None:
        return refuse("request body must be a JSON object")
    third = body.get("third_device_id")
    information = body.get("information")
    if not isinstance(third, dict) or not isinstance(third.get("sdk_DOID"), str):
        return refuse("third_device_id.sdk_DOID missing")
    if not isinstance(information, dict):
        return refuse("information missing")
    missing = _require_texts(information, DEVICE_MEMBERS)
    if missing:
        return refuse("information.%s missing" % missing)
    if information["os"] != "pc":
        return refuse("information.os must be pc")
    device_id = information["device_id"]
    offered = third["sdk_DOID"]

    valid, detail = verify_doid(offered)
    check = {
        "sdk_DOID": offered,
        "device_id": device_id,
        "valid_format": valid,
        "reason": "" if valid else detail,
        "matches_device": bool(valid and device_id and detail == digest_run(device_id)),
        "device_ids_agree": device_id == information["vorna_device_pc"],
    }
    with _lock:
        known = _devices.get(device_id)
        if known:
            assigned = known
        elif valid and (not device_id or check["matches_device"]):
            assigned = offered
        else:
            # An id of another format (one this service assigned before the device was
            # forgotten, or a damaged one) is replaced by a fresh one.
            assigned = derive_doid(device_id or uuid.uuid4().hex)
        if device_id:
            _devices[device_id] = assigned
        check["answered"] = assigned
        _doid_checks.append(check)
    return envelope({"DOID": assigned})


# --- resource entries ----------------------------------------------------------------

def loc(en, **others):
    """A localised array: [{"lang", "text"}], English first."""
    items = [{"lang": "en", "text": en}]
    for code, text in others.items():
        items.append({"lang": code.replace("_", "-"), "text": text})
    return items


def _entry(code, entry_id, content, childs=None, extra=""):
    return {
        "entry_code": code,
        "entry_strategy_id": entry_id,
        "strategy_content": json.dumps(content, ensure_ascii=False),
        "childs": childs or [],
        "time_strategy_extra": extra,
    }


def _news_child(entry_id, title, page, start_ms):
    return _entry("Info_Content", entry_id,
                  {"title": title, "url": loc(page)},
                  extra=json.dumps({"start_time": start_ms}))


def default_news(base):
    """The game page of the built-in demo: three backgrounds (the last with a looping
    video), three banners, three news tabs, the social bar, two title-bar shortcuts, the age
    badge, the title icon and the operator's desktop icon. Pictures and the video are the
    files of news-media/ (drawn at build time) under /news/."""
    news = base + "/news/"
    day = 86400 * 1000
    start = 1764547200000  # 2025-12-01 00:00 UTC
    return [
        _entry("Age_Limit_Icon", 1001, {"age": news + "age-16.png", "url": news + "pages/age-rating"}),
        _entry("Version_Main_Page", 1101, {"image_url": loc(news + "background-dawn.png"), "video_url": loc("")}),
        _entry("Version_Main_Page", 1102, {"image_url": loc(news + "background-day.png"), "video_url": []}),
        _entry("Version_Main_Page", 1103, {"image_url": loc(news + "background-night.png"),
                                           "video_url": loc(news + "background-night.avi")}),
        _entry("Info_Banner", 1201, {"image_url": loc(news + "banner-festival.png"),
                                     "url": loc(news + "pages/event-winter", zh_cn=news + "pages/event-winter-zh")}),
        _entry("Info_Banner", 1202, {"image_url": loc(news + "banner-region.png"), "url": loc(news + "pages/new-region")}),
        _entry("Info_Banner", 1203, {"image_url": loc(news + "banner-contest.png"),
                                     "url": loc(news + "pages/photo-contest")}),
        _entry("Info_Tab", 1301,
               {"title": loc("News", zh_cn="新闻", zh_tw="新聞", jp="ニュース", ko="뉴스", de_de="Neuigkeiten",
                             fr_fr="Actualités"),
                "url": loc(news + "pages/news")},
               childs=[
                   _news_child(1311, loc("Version 1.1 maintenance notice", zh_cn="1.1版本维护公告",
                                         jp="Ver.1.1 メンテナンスのお知らせ"),
                               news + "pages/news/1311", start),
                   _news_child(1312, loc("Winter festival begins", zh_cn="冬日庆典开启"),
                               news + "pages/news/1312", start + 3 * day),
                   _news_child(1313, loc("Developer letter #4", zh_cn="开发者来信 第四期"),
                               news + "pages/news/1313", start + 7 * day),
                   # Only three items per tab are shown.
                   _news_child(1314, loc("Community showcase", zh_cn="社区作品展示"),
                               news + "pages/news/1314", start + 9 * day),
               ]),
        _entry("Info_Tab", 1302,
               {"title": loc("Events", zh_cn="活动", zh_tw="活動", jp="イベント", ko="이벤트"),
                "url": loc(news + "pages/events")},
               childs=[
                   _news_child(1321, loc("Login bonus: 7 days of rewards", zh_cn="登录奖励：七日好礼"),
                               news + "pages/events/1321", start + day),
                   _news_child(1322, loc("Photo contest", zh_cn="摄影大赛"),
                               news + "pages/events/1322", str(start + 5 * day)),
               ]),
        _entry("Info_Tab", 1303,
               {"title": loc("Guides", zh_cn="攻略", zh_tw="攻略", jp="攻略", ko="공략"),
                "url": loc(news + "pages/guides")},
               childs=[
                   _news_child(1331, loc("Getting started in Lumivale", zh_cn="新手入门"),
                               news + "pages/guides/1331", start + 2 * day),
                   _news_child(1332, loc("Crafting basics", zh_cn="制作基础"),
                               news + "pages/guides/1332", start + 4 * day),
                   _news_child(1333, loc("Co-op dungeons explained", zh_cn="组队副本详解"),
                               news + "pages/guides/1333", start + 6 * day),
               ]),
        _entry("Social_Media_Bar", 1401, {"social_media_content": [
            {"interaction_type": "Active", "title": loc("Official site", zh_cn="官网"),
             "image": loc(news + "social-site.png"),
             "interaction_params": {"active_url": {"web_url": news + "pages/official"}}},
            {"interaction_type": "Self_Define", "title": loc("Community", zh_cn="社区"),
             "image": loc(news + "social-community.png"),
             "interaction_params": {"top_image": news + "social-qr.png", "self_define_list": [
                 {"title": loc("Forum", zh_cn="论坛"), "url": loc(news + "pages/forum")},
                 {"title": loc("Fan art", zh_cn="同人创作"), "url": loc(news + "pages/fan-art")},
                 {"title": loc("Help center", zh_cn="帮助中心"), "url": loc(news + "pages/help")},
             ]}},
            {"interaction_type": "Active", "title": loc("Video channel", zh_cn="视频频道"),
             "image": loc(news + "social-video.png"),
             "interaction_params": {"active_url": {"web_url": news + "pages/videos"}}},
        ]}),
        _entry("Launcher_Diy_Entrance", 1501, {
            "logo_url": loc(news + "entrance-gift.png"),
            "hover_text": loc("Gift codes", zh_cn="礼包兑换"),
            "router_url": {"schema_url": "", "url": loc(news + "pages/gift")},
        }),
        _entry("Launcher_Diy_Entrance", 1502, {
            "logo_url": loc(news + "entrance-wiki.png"),
            "hover_text": loc("Wiki", zh_cn="百科"),
            "router_url": {"schema_url": news + "pages/wiki", "url": loc(news + "pages/wiki-old")},
        }),
        _entry("Launcher_Desktop_Icon", 1601, {"desktop_icon_url": news + "desktop-icon.ico",
                                               "launcher_top_left_icon_url": news + "title-icon.png"}),
    ]


def lang_entry():
    return _entry("Launcher_Lang", 1701, {"default_lang": _current("default_lang"), "langs": _current("langs")})


def handle_resource_entry(request):
    body = _body(request)
    if body is None:
        return refuse("request body must be a JSON object")
    missing = _require_texts(body, ("entry_scene_code", "resource_entry_code", "country_code", "adplatid"))
    if missing:
        return refuse("%s missing" % missing)
    if body["entry_scene_code"] != "Launcher_GamePage":
        return envelope({"list": []})
    news = _current("news")
    entries = (_substitute(news, request) if news is not None else default_news(request.base_url)) + [lang_entry()]
    code = body["resource_entry_code"]
    if code:
        entries = [entry for entry in entries if entry["entry_code"] == code]
    return envelope({"list": entries})


# --- game configuration --------------------------------------------------------------

def handle_gameconfig_parameter(request):
    body = _body(request)
    if body is None or not isinstance(body.get("key"), str):
        return refuse("key missing")
    if body["key"] != "cleanup_leftover_processes":
        return refuse("unknown key %s" % body["key"])
    value = _current("parameter")
    return envelope({"gameConfigParameter": {
        "key": "cleanup_leftover_processes",
        "value": value if isinstance(value, str) else json.dumps(value),
    }})


def default_patchlist():
    return {
        "game_config_apk": {
            "diff_file_download_address": "${FILES}/game/Lumivale_win64_prod_100_diff.json",
        },
        "game_config_patch": {
            "extra": {
                "hotfix_version": "0",
                "space_capacity": 512,
                "pre_version_cdn_url": "",
            },
        },
    }


def handle_patchlist(request):
    body = _body(request)
    if body is None:
        return refuse("request body must be a JSON object")
    if "build" in body or "apk_version" in body:
        missing = _require_texts(body, ("build", "apk_version"))
        if missing:
            return refuse("%s missing" % missing)
        audit = _data_file("audit.json")
        value = audit.get("game_config_audit", 0) if isinstance(audit, dict) else _current("audit")
        return envelope({"game_config_audit": value})
    missing = _require_texts(body, ("channel", "env"))
    if missing:
        return refuse("%s missing" % missing)
    region = body.get("region")
    if isinstance(region, bool) or not isinstance(region, (int, float)):
        return refuse("region must be a number")
    document = _current("patchlist")
    if document is None:
        document = _data_file("patchlist.json")
    if document is None:
        document = default_patchlist()
    return envelope(_substitute(document, request))


def handle_launcher_update(request):
    body = _body(request)
    if body is None:
        return refuse("request body must be a JSON object")
    missing = _require_texts(body, ("launcher_app_id", "launcher_client_id", "version"))
    if missing:
        return refuse("%s missing" % missing)
    document = _data_file("launcher-update.json")
    if document is None:
        document = _current("launcher_update")
    return envelope(_substitute(document, request))


# --- log upload ----------------------------------------------------------------------

def _policy_signature(key, policy):
    return hmac.new(b"operator-oss", (key + "\n" + policy).encode("utf-8"), hashlib.sha1).hexdigest()


def handle_oss_acquire(request):
    body = _body(request)
    if body is None:
        return refuse("request body must be a JSON object")
    missing = _require_texts(body, ("channel_id", "device_id", "ext"))
    if missing:
        return refuse("%s missing" % missing)
    if body["channel_id"] != "launcher_log" or body["ext"] != "zip":
        return refuse("unsupported channel or file type")
    device = body["device_id"]
    with _lock:
        used = _upload_counts.get(device, 0)
        if used >= _state["upload_limit"]:
            return envelope(None, UPLOAD_LIMIT, "daily upload limit reached")
        _upload_counts[device] = used + 1
        log_id = uuid.uuid4().hex
        key = "launcher_log/%s.zip" % log_id
        expires = int(time.time()) + 3600
        policy = json.dumps({"expiration": expires, "conditions": [["eq", "$key", key]]})
        slot = {
            "key": key,
            "policy": policy,
            "OSSAccessKeyId": "LTAIoperatorlogs",
            "signature": _policy_signature(key, policy),
            "success_action_status": "200",
        }
        _slots[key] = dict(slot, expires=expires, log_id=log_id)
    status, headers, reply = envelope({
        "address": request.base_url + "/oss/upload",
        "url": request.base_url + "/oss/" + key,
        "params": slot,
    })
    reply["request_id"] = log_id
    return status, headers, reply


def handle_oss_upload(request):
    fields = {part.name: part for part in request.parts}
    files = [part for part in request.parts if part.filename is not None]
    key = fields["key"].text if "key" in fields else ""
    with _lock:
        slot = _slots.get(key)
    if slot is None:
        return 403, {}, "<Error><Code>AccessDenied</Code><Message>unknown key</Message></Error>"
    for name in ("policy", "OSSAccessKeyId", "signature"):
        if name not in fields or fields[name].text != slot[name]:
            return 403, {}, "<Error><Code>SignatureDoesNotMatch</Code><Message>%s</Message></Error>" % name
    if slot["expires"] < time.time():
        return 403, {}, "<Error><Code>AccessDenied</Code><Message>policy expired</Message></Error>"
    if len(files) != 1:
        return 400, {}, "<Error><Code>InvalidArgument</Code><Message>one file expected</Message></Error>"
    data = files[0].data
    with _lock:
        _slots.pop(key, None)
        _uploads.append({
            "key": key,
            "log_id": slot["log_id"],
            "field": files[0].name,
            "filename": files[0].filename,
            "size": len(data),
            "md5": hashlib.md5(data).hexdigest(),
            "zip": data[:2] == b"PK",
            "fields": sorted(name for name in fields if fields[name].filename is None),
        })
    return 200, {}, ""


# --- test-access login ---------------------------------------------------------------
# In test_access.py: the accounts come from the service's own account file.

handle_login = test_access.handle_login
handle_login_verify = test_access.handle_login_verify


# --- telemetry -----------------------------------------------------------------------

TLOG_FIELDS = ["app", "clientid", "format", "lang", "sign", "timestamp", "tlog"]
UNRESERVED = re.compile(r"^(?:[A-Za-z0-9\-._~]|%[0-9A-F]{2})*$")
TIMESTAMP_WINDOW = 600


def telemetry_sign(client_key, timestamp):
    """HMAC-MD5 with an empty key over the client key followed by the timestamp text."""
    return hmac.new(b"", (client_key + timestamp).encode("utf-8"), hashlib.md5).hexdigest()


def check_telemetry_form(raw, client_key, now=None):
    """(fields, errors) of one telemetry form body, exactly as the telemetry library must send it."""
    errors = []
    text = raw.decode("utf-8", "replace") if isinstance(raw, bytes) else raw
    pairs = []
    for item in text.split("&") if text else []:
        name, sep, value = item.partition("=")
        if not sep:
            errors.append("pair without '=': %s" % name[:40])
            continue
        if not UNRESERVED.match(value):
            errors.append("%s: not percent-encoded" % name)
        try:
            decoded = urllib.parse.unquote(value, encoding="utf-8", errors="strict")
        except UnicodeDecodeError:
            errors.append("%s: not UTF-8" % name)
            decoded = urllib.parse.unquote(value, errors="replace")
        pairs.append((name, decoded))
    names = [name for name, _ in pairs]
    if names != TLOG_FIELDS:
        errors.append("fields %s, expected %s" % (",".join(names), ",".join(TLOG_FIELDS)))
    fields = dict(pairs)
    if fields.get("app") != "vozod":
        errors.append("app must be vozod")
    if fields.get("format") != "json":
        errors.append("format must be json")
    timestamp = fields.get("timestamp", "")
    if not re.match(r"^[0-9]+$", timestamp):
        errors.append("timestamp is not decimal")
    elif abs(int(timestamp) - (now if now is not None else time.time())) > TIMESTAMP_WINDOW:
        errors.append("timestamp out of range")
    sign = fields.get("sign", "")
    if not re.match(r"^[0-9a-f]{32}$", sign):
        errors.append("sign is not 32 lower-case hexadecimal digits")
    elif not hmac.compare_digest(sign, telemetry_sign(client_key, timestamp)):
        errors.append("sign mismatch")
    try:
        event = json.loads(fields.get("tlog", ""))
        if not isinstance(event, dict):
            errors.append("tlog is not a JSON object")
        fields["tlog"] = event
    except ValueError:
        errors.append("tlog is not JSON")
    return fields, errors


def handle_sendtlog(request):
    content_type = request.headers.get("Content-Type", "")
    fields, errors = check_telemetry_form(request.body, _config["client_key"])
    if not content_type.startswith("application/x-www-form-urlencoded"):
        errors.insert(0, "content type %s" % content_type)
    record = {
        "time": time.time(),
        "accepted": not errors,
        "errors": errors,
        "clientid": fields.get("clientid"),
        "lang": fields.get("lang"),
        "timestamp": fields.get("timestamp"),
        "event": fields.get("tlog") if isinstance(fields.get("tlog"), dict) else None,
    }
    with _lock:
        _telemetry.append(record)
    if _config.get("log_telemetry"):
        event = record["event"] or {}
        words = [event.get(key) for key in ("part_event", "modelname", "pagename", "actiontype", "elementname")]
        sys.stderr.write("operator-service: telemetry %s %s%s\n" % (
            "accepted" if not errors else "REFUSED", " ".join(str(w) for w in words if w not in (None, "")),
            "" if not errors else " (%s)" % "; ".join(errors)))
        sys.stderr.flush()
    if errors:
        return 403, {}, {"code": 403, "info": "; ".join(errors)}
    return 200, {}, {"code": 0, "info": "success"}


# --- the demo's pictures and pages ---------------------------------------------------

PALETTE = [(46, 84, 120), (120, 70, 46), (60, 110, 70), (110, 60, 120), (140, 120, 50), (50, 120, 130)]


def png(width, height, color):
    """A small PNG with a vertical gradient from `color`."""
    rows = bytearray()
    for y in range(height):
        shade = 0.6 + 0.4 * y / max(1, height - 1)
        pixel = bytes(min(255, int(c * shade)) for c in color)
        rows += b"\x00" + pixel * width

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b"")


NEWS_MEDIA_TYPES = {".png": "image/png", ".ico": "image/x-icon", ".avi": "video/x-msvideo"}


def handle_news_asset(request):
    """/news/pages/<name>: a small page; /news/<file>: a file of the news media directory
    (drawn at build time by make-news-media.py); any other .png name: a plain gradient."""
    name = request.path[len("/news/"):]
    if name.startswith("pages/"):
        title = name[len("pages/"):] or "home"
        return 200, {"Content-Type": "text/html; charset=utf-8"}, \
            "<!doctype html><title>%s</title><h1>%s</h1>" % (title, title)
    if "/" in name or "\\" in name or name.startswith("."):
        return None
    kind = NEWS_MEDIA_TYPES.get(os.path.splitext(name)[1].lower())
    if kind is None:
        return None
    media_dir = _config.get("news_media")
    path = os.path.join(media_dir, name) if media_dir else None
    if path and os.path.isfile(path):
        with open(path, "rb") as f:
            return 200, {"Content-Type": kind, "Cache-Control": "max-age=3600"}, f.read()
    if kind != "image/png":
        return None
    color = PALETTE[zlib.crc32(name.encode("utf-8")) % len(PALETTE)]
    size = (192, 108) if name.startswith(("background", "banner")) else (48, 48)
    return 200, {"Content-Type": "image/png", "Cache-Control": "max-age=3600"}, png(size[0], size[1], color)


# --- pre-download of the next version ------------------------------------------------
#
# The description the launcher fetches from the game information's pre_version_cdn_url,
# built from the state member "predownload":
#
#   {"name": "Lumivale_win64_prod_3_4_pre.json",  file name it is served under
#    "from": 3, "to": 4, "targetdir": "/",        copied into "latest"
#    "size": "123",                               optional: default the packages' KiB summed
#    "zips": [{"file": "pre/a.7z",                package below the --files directory
#              "url": "...", "md5": "...", "size": "..."}],   optional overrides; other
#                                                 members are copied into the package
#    "latest": {...}}                             optional: members put over "latest" as given
#
# A package's "url" defaults to its /files/ address, "md5" to the file's MD5 and "size" to
# its KiB (rounded up) as text; ${BASE_URL} and ${FILES} work in every text. The package
# files themselves are served by /files/ with ranges, so a test throttles, cuts or fails
# them with scripts.

def _kib_text(path):
    return str((os.path.getsize(path) + 1023) // 1024)


def _file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def predownload_description(spec, request):
    """The pre-download description ({"latest": {...}}) for the state member `spec`."""
    zips = []
    total = 0
    for entry in spec.get("zips", []):
        rel = entry.get("file", "")
        path = os.path.join(request.files_dir, rel) if (request.files_dir and rel) else None
        exists = path is not None and os.path.isfile(path)
        size = entry["size"] if "size" in entry else (_kib_text(path) if exists else "0")
        if isinstance(size, str) and size.isdigit():
            total += int(size)
        item = {
            "url": _substitute(entry["url"], request) if "url" in entry else request.file_url(rel),
            "md5": entry["md5"] if "md5" in entry else (_file_md5(path) if exists else ""),
            "size": size,
        }
        # Any other member ("downloadfinished", ...) goes into the package as given.
        item.update({key: value for key, value in entry.items() if key not in ("file", "url", "md5", "size")})
        zips.append(item)
    latest = {
        "from": spec.get("from", 0),
        "to": spec.get("to", 0),
        "targetdir": spec.get("targetdir", "/"),
        "size": spec["size"] if "size" in spec else str(total),
        "zips": zips,
    }
    latest.update(_substitute(spec.get("latest", {}), request))
    return {"latest": latest}


def handle_predownload(request):
    spec = _current("predownload")
    name = request.path[len("/predownload/"):]
    if not isinstance(spec, dict) or name != spec.get("name"):
        return 404, {}, {"code": 404, "info": "no pre-download"}
    return 200, {}, predownload_description(spec, request)


# --- controls ------------------------------------------------------------------------

def handle_control_telemetry(request):
    with _lock:
        return 200, {}, {"events": copy.deepcopy(_telemetry)}


def handle_control_doid(request):
    with _lock:
        return 200, {}, {"checks": copy.deepcopy(_doid_checks)}


def handle_control_uploads(request):
    with _lock:
        return 200, {}, {"uploads": copy.deepcopy(_uploads)}


def handle_control_state_get(request):
    with _lock:
        return 200, {}, copy.deepcopy(_state)


def handle_control_state_post(request):
    body = _body(request)
    if body is None:
        return 400, {}, {"ok": False, "info": "a JSON object expected"}
    unknown = [key for key in body if key not in DEFAULT_STATE]
    if unknown:
        return 400, {}, {"ok": False, "info": "unknown members: %s" % ", ".join(unknown)}
    with _lock:
        _state.update(copy.deepcopy(body))
        return 200, {}, {"ok": True}


ROUTES = {
    ("POST", "/v1/user/common/init"): handle_common_init,
    ("POST", "/v1/risk/biz/init"): handle_risk_biz_init,
    ("POST", "/v1/risk/hd/get"): handle_hd_get,
    ("POST", "/v1/common/ip/locate"): handle_ip_locate,
    ("POST", "/v1/user/resource_entry"): handle_resource_entry,
    ("POST", "/v1/accessories/gameconfig/parameter"): handle_gameconfig_parameter,
    ("POST", "/v1/accessories/gameconfig/patchlist"): handle_patchlist,
    ("POST", "/v1/accessories/gameconfig/checklauncherpkgupdate"): handle_launcher_update,
    ("POST", "/v1/user/oss/acquire"): handle_oss_acquire,
    ("POST", "/oss/upload"): handle_oss_upload,
    ("POST", "/v1/user/login"): handle_login,
    ("POST", "/v1/user/login/verify"): handle_login_verify,
    ("GET", "/__control/login"): test_access.handle_control_get,
    ("POST", "/__control/login"): test_access.handle_control_post,
    ("POST", "/v1/log/sendtlog"): handle_sendtlog,
    ("GET", "/__control/telemetry"): handle_control_telemetry,
    ("GET", "/__control/doid"): handle_control_doid,
    ("GET", "/__control/uploads"): handle_control_uploads,
    ("GET", "/__control/state"): handle_control_state_get,
    ("POST", "/__control/state"): handle_control_state_post,
    ("GET", "/__control/crash-reports"): crash_reports.handle_control,
}


def match(request):
    if request.path.startswith("/api/"):
        return crash_reports.match(request)
    if request.method in ("GET", "HEAD") and request.path.startswith("/news/"):
        return handle_news_asset(request)
    if request.method in ("GET", "HEAD") and request.path.startswith("/predownload/"):
        return handle_predownload(request)
    return None
