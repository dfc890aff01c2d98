"""The test-access login of the stand-in operator service.

POST /v1/user/login {"account", "password"} checks the account against the service's own
account file and answers {"roleid", "nid", "token"} (no "roleid" for an account configured
without one); POST /v1/user/login/verify {"nid", "token"} answers {"roleid"} while the token
is valid. Refusals keep HTTP 200 with their own code, as the real service answers.

The account file is JSON, {"<account>": {"password": "...", "roleid": n}, ...}: accounts.json
beside this module unless --accounts FILE or $OPERATOR_ACCOUNTS names another one.

Controls (not logged):
  GET  /__control/login   {"accounts": [names], "silent": bool, "logins": n, "tokens": n}
  POST /__control/login   any of these members:
         "silent": true    login and verify read the request and never answer, until
                           "silent": false or a reset (for the client's time-out)
         "expire": "all" | "<account>"
                           every token handed out (to that account) stops being valid
         "accounts": {...} replaces the account table until the next reset
"""

import copy
import hmac
import json
import os
import threading
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))

OK = 0
BAD_PARAMETER = 10001
LOGIN_FAILED = 1003
TOKEN_INVALID = 1004

# How long a silenced request is held at most (the server's thread ends then).
SILENCE_LIMIT_SECONDS = 300

_lock = threading.Lock()
_configured_accounts = {}
_accounts = {}
_tokens = {}          # nid text -> {"token", "account", "roleid"}
_next_nid = [1234567890123]   # beyond 32 bits: the launcher must keep it exact
_logins = [0]
_silence = {"on": False, "released": threading.Event()}


def add_arguments(parser):
    parser.add_argument("--accounts", default=os.environ.get("OPERATOR_ACCOUNTS"),
                        help="the test accounts' file (default: $OPERATOR_ACCOUNTS, else accounts.json "
                             "beside this script)")


def load_accounts(path):
    """The account table of a file; refuses anything but {name: {"password": text, ...}}."""
    with open(path, encoding="utf-8") as f:
        table = json.load(f)
    if not isinstance(table, dict):
        raise SystemExit("operator-service: %s is no JSON object" % path)
    for name, account in table.items():
        if not isinstance(account, dict) or not isinstance(account.get("password"), str):
            raise SystemExit("operator-service: account %r of %s has no password" % (name, path))
    return table


def configure(args):
    path = getattr(args, "accounts", None) or os.path.join(HERE, "accounts.json")
    _configured_accounts.clear()
    if os.path.isfile(path):
        _configured_accounts.update(load_accounts(path))
    reset()


def reset():
    with _lock:
        _accounts.clear()
        _accounts.update(copy.deepcopy(_configured_accounts))
        _tokens.clear()
        _logins[0] = 0
    _set_silent(False)


def _set_silent(on):
    with _lock:
        _silence["on"] = on
        if not on:
            released, _silence["released"] = _silence["released"], threading.Event()
            released.set()


def _hold_if_silent():
    """While silenced: holds the request until released. True when it was held."""
    with _lock:
        if not _silence["on"]:
            return False
        released = _silence["released"]
    released.wait(SILENCE_LIMIT_SECONDS)
    return True


def _envelope(data=None, code=OK, info="success"):
    return 200, {}, {"code": code, "info": info, "data": data, "request_id": uuid.uuid4().hex}


def _texts(request, names):
    """The members `names` of the request's JSON object, or a refusal."""
    body = request.json if isinstance(request.json, dict) else None
    if body is None:
        return None, _envelope(None, BAD_PARAMETER, "request body must be a JSON object")
    for name in names:
        if not isinstance(body.get(name), str):
            return None, _envelope(None, BAD_PARAMETER, "%s missing" % name)
    return body, None


def _held_reply():
    # The client has long given up; one still waiting learns that the service failed.
    return 503, {}, {"code": 503, "info": "service unavailable"}


def handle_login(request):
    if _hold_if_silent():
        return _held_reply()
    body, refusal = _texts(request, ("account", "password"))
    if refusal:
        return refusal
    with _lock:
        account = copy.deepcopy(_accounts.get(body["account"]))
    # Same answer for an unknown account and a wrong password.
    known_password = account.get("password", "") if account else ""
    if not account or not hmac.compare_digest(known_password.encode("utf-8"), body["password"].encode("utf-8")):
        return _envelope(None, LOGIN_FAILED, "account or password error")
    with _lock:
        nid = _next_nid[0]
        _next_nid[0] += 1
        _logins[0] += 1
        token = uuid.uuid4().hex
        _tokens[str(nid)] = {"token": token, "account": body["account"], "roleid": account.get("roleid")}
    data = {"nid": nid, "token": token}
    if "roleid" in account:
        data["roleid"] = account["roleid"]
    return _envelope(data)


def handle_login_verify(request):
    if _hold_if_silent():
        return _held_reply()
    body, refusal = _texts(request, ("nid", "token"))
    if refusal:
        return refusal
    with _lock:
        known = copy.deepcopy(_tokens.get(body["nid"]))
    if not known or not hmac.compare_digest(known["token"].encode("utf-8"), body["token"].encode("utf-8")):
        return _envelope(None, TOKEN_INVALID, "login expired, please log in again")
    return _envelope({"roleid": known["roleid"]} if known["roleid"] is not None else {})


def handle_control_get(request):
    with _lock:
        return 200, {}, {"accounts": sorted(_accounts), "silent": _silence["on"], "logins": _logins[0],
                         "tokens": len(_tokens)}


def handle_control_post(request):
    body = request.json if isinstance(request.json, dict) else None
    if body is None:
        return 400, {}, {"ok": False, "info": "a JSON object expected"}
    unknown = [key for key in body if key not in ("silent", "expire", "accounts")]
    if unknown:
        return 400, {}, {"ok": False, "info": "unknown members: %s" % ", ".join(unknown)}
    if "accounts" in body:
        if not isinstance(body["accounts"], dict):
            return 400, {}, {"ok": False, "info": "accounts: a JSON object expected"}
        with _lock:
            _accounts.clear()
            _accounts.update(copy.deepcopy(body["accounts"]))
    if "expire" in body:
        which = body["expire"]
        with _lock:
            for nid in [nid for nid, entry in _tokens.items() if which == "all" or entry["account"] == which]:
                del _tokens[nid]
    if "silent" in body:
        _set_silent(bool(body["silent"]))
    return 200, {}, {"ok": True}


ROUTES = {
    ("POST", "/v1/user/login"): handle_login,
    ("POST", "/v1/user/login/verify"): handle_login_verify,
    ("GET", "/__control/login"): handle_control_get,
    ("POST", "/__control/login"): handle_control_post,
}
