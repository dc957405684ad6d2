#!/usr/bin/python3
"""A local stand-in for the cloud mail service, on 127.0.0.1 only.

Usage: cloudmail_fake.py <folder> [--client-id ID] [--client-secret SECRET] [--page-size N]

One listener on a free port; prints "port <port>" once it listens and serves until its standard
input closes (so it never outlives the test that started it). Paths:

  GET  /auth       the sign-in page: checks client_id, redirect_uri, state and an S256
                   code_challenge, then sends the browser back (302) to redirect_uri with a
                   one-time code and the state
  POST /token      grant_type=authorization_code (code, code_verifier checked against the
                   challenge, client id and secret, redirect_uri) or grant_type=refresh_token;
                   answers access_token, refresh_token, expires_in; 400 invalid_grant otherwise
  GET  /api/messages?labelIds=INBOX&maxResults=N[&pageToken=T]
                   the inbox's identifiers, newest first, at most --page-size (3) per page
  GET  /api/messages/<id>?format=raw
                   the message, base64url without padding in "raw"
  POST /api/messages/send      {"raw": ...}; written to <folder>/sent/NNNN.eml
  POST /api/messages/<id>/trash  takes the message out of the inbox
  Every /api call needs "Authorization: Bearer <a live access token>", else 401.

The inbox holds the POP3 test fixtures (tests/peers/dovecot.py), then generated messages, 12 in
all. Tests steer it through POST /control with a JSON object of switches:
  "deny": the sign-in answers error=access_denied;  "wrong_state": it sends another state;
  "expire": every access token issued so far dies;  "revoke": every token dies, and the
  refresh grant is refused;  "reject_code": the code exchange is refused;
  "api_status": N answers every /api call with status N (0: normal);
  "malformed_list": the list is not JSON;  "bad_raw": <id> whose raw form is no message;
  "expires_in": N for the tokens issued next;  "api_delay": N seconds before each GET of /api.
  "token_reply": a hostile answer to every POST /token (code and refresh grants alike):
      "endless"     200 and a token answer that never ends, sent as fast as it goes;
      "slow"        200 and a token answer that trickles a byte every 0.2 s;
      "huge_token"  200 and a valid token answer whose access token is "token_size" long;
      "garbage"     200 and an HTML page;
      "" (or absent) the normal answers.
  An endless or trickling answer stops when the client closes the connection (counted in
  "token_streams_cut") or after 60 s.
GET /control answers the counts: {"authorizations", "code_grants", "refreshes", "sent",
"inbox", "trashed", "token_streams_cut", "last_auth"} where last_auth holds the parameters of
the last /auth.
"""

import base64
import hashlib
import http.server
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dovecot import FIXTURES, attachment_message, generated_message  # noqa: E402

INBOX_SIZE = 12
MAX_BODY = 50 * 1024 * 1024


class State:
    def __init__(self, folder, client_id, client_secret, page_size):
        self.folder = folder
        self.client_id, self.client_secret, self.page_size = client_id, client_secret, page_size
        self.lock = threading.Lock()
        raws = [data if data is not None else attachment_message() for _, data in FIXTURES]
        raws += [generated_message(i) for i in range(1, INBOX_SIZE - len(raws) + 1)]
        self.messages = {"m%02d" % (i + 1): raw for i, raw in enumerate(raws)}
        self.inbox = list(self.messages)  # newest first
        self.codes = {}  # code -> (challenge, redirect_uri)
        self.access, self.refresh = set(), set()
        self.switches = {}
        self.counts = {"authorizations": 0, "code_grants": 0, "refreshes": 0, "sent": 0,
                       "trashed": 0, "token_streams_cut": 0}
        self.last_auth = {}
        os.makedirs(os.path.join(folder, "sent"), exist_ok=True)

    def issue(self):
        access, refresh = secrets.token_urlsafe(24), secrets.token_urlsafe(24)
        self.access.add(access)
        self.refresh.add(refresh)
        return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
                "expires_in": self.switches.get("expires_in", 3600)}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def send(self, status, obj=None, raw=None, headers=()):
        body = raw if raw is not None else json.dumps(obj if obj is not None else {}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(min(length, MAX_BODY))

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        return url.path, dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))

    def do_GET(self):
        path, query = self.route()
        s = self.state
        with s.lock:
            delay = s.switches.get("api_delay", 0) if path.startswith("/api/") else 0
        time.sleep(delay)  # a slow service, without holding up the control calls
        with s.lock:
            if path == "/control":
                self.send(200, dict(s.counts, inbox=list(s.inbox), last_auth=s.last_auth))
            elif path == "/auth":
                self.authorize(query)
            elif path.startswith("/api/"):
                self.api("GET", path[len("/api"):], query, b"")
            else:
                self.send(404, {"error": "not_found"})

    def do_POST(self):
        path, query = self.route()
        data = self.body()
        s = self.state
        with s.lock:
            hostile = s.switches.get("token_reply") if path == "/token" else None
            size = s.switches.get("token_size", 0)
        if hostile:  # answered without holding up the control calls
            self.hostile_token(hostile, size)
            return
        with s.lock:
            if path == "/control":
                s.switches.update(json.loads(data or b"{}"))
                if s.switches.pop("expire", False):
                    s.access.clear()
                if s.switches.pop("revoke", False):
                    s.access.clear()
                    s.refresh.clear()
                self.send(200, {})
            elif path == "/token":
                self.token(dict(urllib.parse.parse_qsl(data.decode())))
            elif path.startswith("/api/"):
                self.api("POST", path[len("/api"):], query, data)
            else:
                self.send(404, {"error": "not_found"})

    def hostile_token(self, kind, size):
        if kind == "garbage":
            page = b"<html><body><h1>Service unavailable</h1></body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if kind == "huge_token":
            self.send(200, {"access_token": "a" * size, "refresh_token": "r" * 20,
                            "token_type": "Bearer", "expires_in": 3600})
            return
        # An answer without a length that ends only when the client goes.
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk, pause = (b"a" * 65536, 0) if kind == "endless" else (b"a", 0.2)
        end = time.monotonic() + 60
        try:
            self.wfile.write(b'{"access_token": "')
            while time.monotonic() < end:
                self.wfile.write(chunk)
                self.wfile.flush()
                time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            with self.state.lock:
                self.state.counts["token_streams_cut"] += 1

    def authorize(self, q):
        s = self.state
        s.counts["authorizations"] += 1
        s.last_auth = q
        redirect = q.get("redirect_uri", "")
        if (q.get("client_id") != s.client_id or q.get("response_type") != "code"
                or not redirect.startswith("http://127.0.0.1:")
                or q.get("code_challenge_method") != "S256" or not q.get("code_challenge")
                or not q.get("state")):
            self.send(400, {"error": "invalid_request"})
            return
        if s.switches.get("deny"):
            target = {"error": "access_denied", "state": q["state"]}
        else:
            code = secrets.token_urlsafe(16)
            s.codes[code] = (q["code_challenge"], redirect)
            state = "not-" + q["state"] if s.switches.get("wrong_state") else q["state"]
            target = {"code": code, "state": state}
        self.send(302, raw=b"", headers=[("Location", redirect + "?" +
                                           urllib.parse.urlencode(target))])

    def token(self, form):
        s = self.state
        if form.get("client_id") != s.client_id or form.get("client_secret") != s.client_secret:
            self.send(401, {"error": "invalid_client"})
            return
        grant = form.get("grant_type")
        if grant == "authorization_code":
            challenge, redirect = s.codes.pop(form.get("code", ""), (None, None))
            verifier = form.get("code_verifier", "")
            if (challenge is None or s.switches.get("reject_code")
                    or form.get("redirect_uri") != redirect
                    or b64url(hashlib.sha256(verifier.encode()).digest()) != challenge):
                self.send(400, {"error": "invalid_grant"})
                return
            s.counts["code_grants"] += 1
            self.send(200, s.issue())
        elif grant == "refresh_token":
            if form.get("refresh_token") not in s.refresh:
                self.send(400, {"error": "invalid_grant", "error_description": "Token has been "
                                "expired or revoked."})
                return
            s.counts["refreshes"] += 1
            answer = s.issue()
            # The refresh token stays the same, as the service's does.
            s.refresh.discard(answer.pop("refresh_token"))
            self.send(200, answer)
        else:
            self.send(400, {"error": "unsupported_grant_type"})

    def api(self, verb, path, query, data):
        s = self.state
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth[len("Bearer "):] not in s.access:
            self.send(401, {"error": {"code": 401, "message": "Invalid Credentials"}})
            return
        status = s.switches.get("api_status", 0)
        if status:
            self.send(status, {"error": {"code": status, "message": "Backend Error"}})
            return
        parts = path.strip("/").split("/")
        if verb == "GET" and parts == ["messages"]:
            if s.switches.get("malformed_list"):
                self.send(200, raw=b'{"messages": [{"id": "m01"}, ')
                return
            wanted = int(query.get("maxResults", "100"))
            start = int(query.get("pageToken", "0") or 0)
            size = min(wanted, s.page_size)
            ids = s.inbox[start:start + size]
            answer = {"messages": [{"id": i, "threadId": i} for i in ids],
                      "resultSizeEstimate": len(s.inbox)}
            if start + size < len(s.inbox):
                answer["nextPageToken"] = str(start + size)
            self.send(200, answer)
        elif verb == "GET" and len(parts) == 2 and parts[0] == "messages":
            if parts[1] not in s.inbox or query.get("format") != "raw":
                self.send(404, {"error": {"code": 404, "message": "Not Found"}})
                return
            raw = s.messages[parts[1]]
            if s.switches.get("bad_raw") == parts[1]:
                raw = b""
            self.send(200, {"id": parts[1], "raw": b64url(raw.replace(b"\n", b"\r\n"))})
        elif verb == "POST" and parts == ["messages", "send"]:
            try:
                raw = base64.urlsafe_b64decode(json.loads(data)["raw"] + "==")
            except (ValueError, KeyError, TypeError):
                self.send(400, {"error": {"code": 400, "message": "Invalid raw"}})
                return
            s.counts["sent"] += 1
            name = os.path.join(s.folder, "sent", "%04d.eml" % s.counts["sent"])
            with open(name, "wb") as f:
                f.write(raw)
            self.send(200, {"id": "s%04d" % s.counts["sent"], "labelIds": ["SENT"]})
        elif verb == "POST" and len(parts) == 3 and parts[0] == "messages" \
                and parts[2] == "trash" and parts[1] in s.inbox:
            s.inbox.remove(parts[1])
            s.counts["trashed"] += 1
            self.send(200, {"id": parts[1], "labelIds": ["TRASH"]})
        else:
            self.send(404, {"error": {"code": 404, "message": "Not Found"}})


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    folder, args = argv[1], argv[2:]
    client_id, client_secret, page_size = "test-client.apps.example", "test-secret", 3
    while args:
        opt = args.pop(0)
        if opt == "--client-id" and args:
            client_id = args.pop(0)
        elif opt == "--client-secret" and args:
            client_secret = args.pop(0)
        elif opt == "--page-size" and args:
            page_size = int(args.pop(0))
        else:
            sys.exit(__doc__)
    Handler.state = State(folder, client_id, client_secret, page_size)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # until the test closes it
    server.shutdown()


if __name__ == "__main__":
    main(sys.argv)
