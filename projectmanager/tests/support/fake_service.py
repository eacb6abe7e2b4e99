"""A stand-in for the remote processing service, for the project manager's tests only.
It is never built into or installed with the programs. Run it with Debian's
/usr/bin/python3; C++ tests start and drive it through FakeService.h beside it.

    fake_service.py --cert PEM --key PEM --scenario FILE --record FILE --port-file FILE [--port N]

It serves HTTPS on 127.0.0.1 (port N, or a free one when N is 0 or missing; the port is
written to the port file once the server listens) and answers exactly these requests:

    GET   /auth/token                                  sign-in: headers "email", "pass"
    GET   /auth/<token>/user                           token check: header "email"
    POST  /user/<uid>/project                          new project: JSON body
    PATCH /user/<uid>/project/<pid>                    status: header "projectStatus"
    POST  /user/<uid>/project/<pid>/settings           multipart field "inputSettingsFile"
    POST  /user/<uid>/project/<pid>/task               multipart field "inputTaskFile"
    POST  /user/<uid>/project/<pid>/fitfile            multipart field "inputFitFile"
    GET   /user/<uid>/project/<pid>/series/<sid>/resultIntraFrame/<rid>   result archive
    GET   /user/<uid>/project/<pid>/series/<sid>/resultInterFrame         result archive
    GET   /user/<uid>/project/<pid>/statistic          statistic

Anything else is answered 404. <token> is one percent-encoded path segment. Every
request under /user/<uid> must carry the header "token" with account <uid>'s token, else
401. Ids in answers are JSON numbers.

THE SCENARIO FILE (a JSON object) is read again at every request, so a test may rewrite
it while the fake runs; write a temporary file and rename it over the scenario, so the
fake never reads half a file. Every member is optional:

  "accounts": [{"email": "a@b.c", "password": "pw", "id": 17, "token": "t1",
                "userStatus": "USER_ACTIVE"}]
      A sign-in with an unknown e-mail or a wrong password is answered 404; otherwise 200
      {"id", "email", "token", "userStatus"} ("userStatus" defaults to "USER_ACTIVE",
      "token" to "token-<id>"). A token check answers the same object when the token
      is the account's current one, else 401. Change "token" to make the fake forget
      the old one.
  "firstId": 1000
      The first id the fake gives to a project or an uploaded file; each next one is
      one more (64-bit values such as 2**40 are fine).
  "projects": {"<pid>": {"userId": 17, "projectName": "p", "projectStatus": "PROJECT_OPEN"}}
      Projects known from the start, beside those created by POST. PATCH of a known
      project stores the status and answers {"id", "projectStatus"}; of an unknown one,
      404. Uploads to an unknown project are answered 404 as well.
  "statistics": {"<pid>": {...}}
      The statistic answer of a project, sent as written. Without one, a known project
      gets {"project": {"id", "projectName", "projectStatus"},
      "listAllCountInputFitFiles": [every uploaded frame, "INPUT_FIT_READY_TO_WORK"],
      "listSeriesResult": []}; an unknown one 404.
  "archives": {"<request path>": ARCHIVE, "*": ARCHIVE}
      What a result download sends; "*" serves every download path not listed, and a
      path with no archive is answered 404. ARCHIVE is a list of entries zipped in
      order: {"name": "a/b.txt", "data": "text"}, {"name": "a/b.fits", "file": "/local/
      path"}, {"name": "folder/"}, {"name": "x", "link": "target"} (a symbolic link).
      Names are taken as written, so "../x" and "/abs" entries can be made. An empty
      list sends an empty body (status 200); a text sends that text instead of a ZIP.
  "faults": {"<METHOD> <path>" or "<path>": FAULT}
      Changes how a request is answered; the key with the method wins. <path> is the
      request path as sent (percent-encoding included). FAULT members:
        "status": N, "reason": "text"  answer this status (body: "body", "json" or none)
        "body": "text"                 answer this text (status 200 unless "status")
        "json": {...}                  answer this JSON (status 200 unless "status")
        "delay": seconds               wait before answering
        "drop": true                   announce the whole body, send half, drop the line
        "stall": seconds               send half the body, then wait before the rest
        "redirect": "https://...", "redirectStatus": 302   answer a redirect there
        "times": N                     only the first N matching requests after the
                                       scenario was written are faulted
      Without "status", "body", "json" or "redirect" the normal answer is sent (after
      the delay, or dropped).

THE RECORD FILE gets one JSON object per line for every request the fake receives
(written before the request is answered, so a delayed request is already there):
  {"time": seconds since the epoch, "method": "GET", "path": "/auth/token" (as sent),
   "query": "", "headers": [["Host", "..."], ["accept", "application/json"], ...] (names
   and order as received), "bodySize": N, "json": the body parsed when it was JSON else
   null, "fields": [{"name", "filename", "contentType", "size", "sha256"}] (multipart
   parts, in order)}
A request refused before it was read (a failed TLS handshake) is not recorded.
"""
import argparse
import hashlib
import http.server
import io
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
import urllib.parse

import make_zip  # beside this file

LOCK = threading.Lock()
STATE = {"nextId": None, "projects": {}, "faultCounts": {}}
ARGS = None


def read_scenario():
    for _ in range(50):
        try:
            with open(ARGS.scenario, encoding="utf-8") as f:
                info = os.fstat(f.fileno())
                text = f.read()
            scenario = json.loads(text) if text.strip() else {}
        except FileNotFoundError:
            return {}
        except (json.JSONDecodeError, OSError):
            time.sleep(0.02)
            continue
        # A scenario written anew counts its faults' "times" from nothing.
        version = (info.st_ino, info.st_mtime_ns, info.st_size)
        with LOCK:
            if STATE.get("scenarioVersion") != version:
                STATE["scenarioVersion"] = version
                STATE["faultCounts"] = {}
        return scenario
    return {}


def record(entry):
    line = json.dumps(entry, ensure_ascii=False) + "\n"
    with LOCK:
        with open(ARGS.record, "a", encoding="utf-8") as f:
            f.write(line)
            f.flush()


def new_id(scenario):
    with LOCK:
        if STATE["nextId"] is None:
            STATE["nextId"] = int(scenario.get("firstId", 1000))
        value = STATE["nextId"]
        STATE["nextId"] += 1
        return value


def project_of(scenario, pid):
    """The fake's state of a project, taken from the scenario at first sight."""
    with LOCK:
        project = STATE["projects"].get(pid)
        if project is None:
            known = scenario.get("projects", {}).get(str(pid))
            if known is None:
                return None
            project = {"userId": int(known.get("userId", 0)), "projectName": known.get("projectName", ""),
                       "projectStatus": known.get("projectStatus", "PROJECT_OPEN"),
                       "projectType": known.get("projectType", "ASTEROIDS"), "fits": []}
            STATE["projects"][pid] = project
        return project


def account_by_id(scenario, uid):
    for account in scenario.get("accounts", []):
        if int(account.get("id", 0)) == uid:
            return account
    return None


def account_answer(account):
    return {"id": int(account["id"]), "email": account.get("email", ""),
            "token": account_token(account), "userStatus": account.get("userStatus", "USER_ACTIVE")}


def account_token(account):
    return account.get("token", "token-%d" % int(account["id"]))


def parse_multipart(content_type, body):
    match = re.search(r'boundary="?([^";]+)"?', content_type)
    if not match:
        return []
    delimiter = b"--" + match.group(1).encode("latin-1")
    fields = []
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        name = re.search(r'(?:^|;)\s*name="([^"]*)"', disposition)
        filename = re.search(r'filename="([^"]*)"', disposition)
        fields.append({"name": name.group(1) if name else None,
                       "filename": filename.group(1) if filename else None,
                       "contentType": headers.get("content-type"),
                       "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
    return fields


def make_archive(entries):
    if isinstance(entries, str):
        return entries.encode("utf-8")
    if not entries:
        return b""
    buffer = io.BytesIO()
    make_zip.write_archive(buffer, entries)
    return buffer.getvalue()


class Answer:
    def __init__(self, status=200, body=b"", content_type="application/json", reason=None, headers=()):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.reason = reason
        self.headers = list(headers)


def json_answer(value, status=200):
    return Answer(status, json.dumps(value).encode("utf-8"))


NOT_FOUND = Answer(404)
UNAUTHORIZED = Answer(401)

UPLOADS = {"settings": "inputSettingsFile", "task": "inputTaskFile", "fitfile": "inputFitFile"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeService/1"
    sys_version = ""

    def setup(self):
        self.request.settimeout(60)
        self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve("GET")

    def do_POST(self):
        self.serve("POST")

    def do_PATCH(self):
        self.serve("PATCH")

    def do_PUT(self):
        self.serve("PUT")

    def do_DELETE(self):
        self.serve("DELETE")

    def serve(self, method):
        length = int(self.headers.get("Content-Length", 0) or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        content_type = self.headers.get("Content-Type", "")
        parsed = None
        if content_type.startswith("application/json"):
            try:
                parsed = json.loads(body.decode("utf-8"))
            except (ValueError, UnicodeDecodeError):
                parsed = None
        fields = parse_multipart(content_type, body) if content_type.startswith("multipart/form-data") else []
        record({"time": time.time(), "method": method, "path": path, "query": query,
                "headers": [[k, v] for k, v in self.headers.items()], "bodySize": len(body),
                "json": parsed, "fields": fields})

        scenario = read_scenario()
        fault = self.fault_for(scenario, method, path)
        if fault.get("delay"):
            time.sleep(float(fault["delay"]))
        if "redirect" in fault:
            answer = Answer(int(fault.get("redirectStatus", 302)), headers=[("Location", fault["redirect"])])
        elif "status" in fault or "body" in fault or "json" in fault:
            if "json" in fault:
                payload = json.dumps(fault["json"]).encode("utf-8")
            else:
                payload = fault.get("body", "").encode("utf-8")
            answer = Answer(int(fault.get("status", 200)), payload, reason=fault.get("reason"))
        else:
            answer = self.route(scenario, method, path, parsed, fields)
        self.send(answer, bool(fault.get("drop")), float(fault.get("stall", 0)))

    def fault_for(self, scenario, method, path):
        faults = scenario.get("faults", {})
        for key in (method + " " + path, path):
            if key in faults:
                fault = faults[key]
                times = fault.get("times")
                if times is not None:
                    with LOCK:
                        used = STATE["faultCounts"].get(key, 0)
                        STATE["faultCounts"][key] = used + 1
                    if used >= int(times):
                        return {}
                return fault
        return {}

    def route(self, scenario, method, path, body, fields):
        parts = path.split("/")[1:]
        if method == "GET" and parts == ["auth", "token"]:
            return self.sign_in(scenario)
        if method == "GET" and len(parts) == 3 and parts[0] == "auth" and parts[2] == "user":
            return self.check_token(scenario, urllib.parse.unquote(parts[1]))
        if len(parts) < 3 or parts[0] != "user" or parts[2] != "project":
            return NOT_FOUND
        try:
            numbers = [int(p) for p in parts[1:2] + parts[3:4] + parts[5:6] + parts[7:8]]
        except ValueError:
            return NOT_FOUND
        uid = numbers[0]
        shape = [p for i, p in enumerate(parts) if i not in (1, 3, 5, 7)]
        handlers = {
            ("POST", ("user", "project")): self.create_project,
            ("PATCH", ("user", "project")): self.update_status,
            ("POST", ("user", "project", "settings")): self.upload,
            ("POST", ("user", "project", "task")): self.upload,
            ("POST", ("user", "project", "fitfile")): self.upload,
            ("GET", ("user", "project", "series", "resultIntraFrame")): self.download,
            ("GET", ("user", "project", "series", "resultInterFrame")): self.download,
            ("GET", ("user", "project", "statistic")): self.statistic,
        }
        handler = handlers.get((method, tuple(shape)))
        # The numbered places must be exactly where the paths have them.
        expected = {("user", "project"): 1 if method == "POST" else 2,
                    ("user", "project", "settings"): 2, ("user", "project", "task"): 2,
                    ("user", "project", "fitfile"): 2, ("user", "project", "statistic"): 2,
                    ("user", "project", "series", "resultIntraFrame"): 4,
                    ("user", "project", "series", "resultInterFrame"): 3}
        if handler is None or len(numbers) != expected.get(tuple(shape)):
            return NOT_FOUND
        if shape[-1] == "resultInterFrame" and len(parts) != 7:
            return NOT_FOUND
        account = account_by_id(scenario, uid)
        if account is None or self.headers.get("token") != account_token(account):
            return UNAUTHORIZED
        return handler(scenario, uid, numbers, shape, path, body, fields)

    def sign_in(self, scenario):
        email = self.headers.get("email")
        for account in scenario.get("accounts", []):
            if account.get("email") == email and account.get("password") == self.headers.get("pass"):
                return json_answer(account_answer(account))
        return NOT_FOUND

    def check_token(self, scenario, token):
        email = self.headers.get("email")
        for account in scenario.get("accounts", []):
            if account.get("email") == email and account_token(account) == token:
                return json_answer(account_answer(account))
        return UNAUTHORIZED

    def create_project(self, scenario, uid, numbers, shape, path, body, fields):
        if not isinstance(body, dict):
            return Answer(400)
        pid = new_id(scenario)
        project = {"userId": uid, "projectName": body.get("projectName", ""),
                   "projectStatus": body.get("projectStatus", ""), "projectType": body.get("projectType", ""),
                   "fits": []}
        with LOCK:
            STATE["projects"][pid] = project
        return json_answer({"id": pid, "idUser": uid, "projectName": project["projectName"],
                            "projectStatus": project["projectStatus"], "projectType": project["projectType"]})

    def update_status(self, scenario, uid, numbers, shape, path, body, fields):
        project = project_of(scenario, numbers[1])
        if project is None:
            return NOT_FOUND
        status = self.headers.get("projectStatus", "")
        with LOCK:
            project["projectStatus"] = status
        return json_answer({"id": numbers[1], "projectStatus": status})

    def upload(self, scenario, uid, numbers, shape, path, body, fields):
        project = project_of(scenario, numbers[1])
        if project is None:
            return NOT_FOUND
        field = UPLOADS[shape[-1]]
        files = [f for f in fields if f["name"] == field and f["filename"] is not None]
        if len(files) != 1:
            return Answer(400)
        fid = new_id(scenario)
        if field == "inputFitFile":
            with LOCK:
                project["fits"].append({"id": fid, "fileOriginName": files[0]["filename"],
                                        "settingsFileId": self.headers.get("settingsFileId"),
                                        "typeProcessing": self.headers.get("typeProcessing")})
        return json_answer({"id": fid})

    def download(self, scenario, uid, numbers, shape, path, body, fields):
        archives = scenario.get("archives", {})
        entries = archives.get(path, archives.get("*"))
        if entries is None:
            return NOT_FOUND
        return Answer(200, make_archive(entries), "application/zip")

    def statistic(self, scenario, uid, numbers, shape, path, body, fields):
        pid = numbers[1]
        given = scenario.get("statistics", {}).get(str(pid))
        if given is not None:
            return json_answer(given)
        project = project_of(scenario, pid)
        if project is None:
            return NOT_FOUND
        with LOCK:
            inputs = [{"id": f["id"], "fileOriginName": f["fileOriginName"],
                       "inputFitFileStatus": "INPUT_FIT_READY_TO_WORK", "entityLog": {"logMessage": None}}
                      for f in project["fits"]]
            head = {"id": pid, "projectName": project["projectName"], "projectStatus": project["projectStatus"]}
        return json_answer({"project": head, "listAllCountInputFitFiles": inputs, "listSeriesResult": []})

    def send(self, answer, drop, stall=0.0):
        self.send_response(answer.status, answer.reason)
        for name, value in answer.headers:
            self.send_header(name, value)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(len(answer.body)))
        self.end_headers()
        if stall > 0:
            half = len(answer.body) // 2
            self.wfile.write(answer.body[:half])
            self.wfile.flush()
            time.sleep(stall)
            answer = Answer(answer.status, answer.body[half:], headers=answer.headers)
        if not drop:
            self.wfile.write(answer.body)
            self.wfile.flush()
            return
        self.wfile.write(answer.body[: len(answer.body) // 2])
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context):
        self.context = context
        super().__init__(address, Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake happens in the request's thread, so a client that stalls or
        # refuses the certificate holds up no one else.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        print("fake_service: %s: %s" % (type(error).__name__, error), file=sys.stderr)


def watch_parent():
    parent = os.getppid()
    while True:
        time.sleep(0.5)
        if os.getppid() != parent:
            os._exit(0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    ARGS = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(ARGS.cert, ARGS.key)
    server = Server(("127.0.0.1", ARGS.port), context)
    threading.Thread(target=watch_parent, daemon=True).start()
    temporary = ARGS.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(temporary, ARGS.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
