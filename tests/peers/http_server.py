#!/usr/bin/python3
"""A local web server for the page fetch tests, on 127.0.0.1 only.

Usage: http_server.py <certificate folder>

The folder holds server.crt/server.key (signed by the tests' own CA) and other.crt/other.key
(signed by nobody the client trusts). Three listeners on free ports: plain HTTP, HTTPS with
the trusted certificate, HTTPS with the untrusted one. Prints one line
"ports <http> <https> <untrusted https>" once they listen, and serves until its standard
input closes (so it never outlives the test that started it).
"""

import http.server
import os
import ssl
import sys
import threading
import time
import zlib

KEYWORDS = ("news weather sports travel recipes gardening music films books science "
            "history art photography cooking")

PAGES = {
    "/page.html": "<html><head><title>Example Page</title>"
                  '<META NAME="keywords" CONTENT="' + KEYWORDS + '"></head>'
                  "<body>Hello from the test server</body></html>",
    "/notitle.html": "<html><head></head><body>No title here</body></html>",
    "/longtitle.html": "<html><head><title>" + "x" * 151 + "</title></head></html>",
    "/capstitle.html": "<html><HEAD><TITLE>Shouting</TITLE></HEAD></html>",
}
# Also served: /redirect, /hops/<n>, /bounce, /toftp, /loop and /chain/<n> (redirects),
# /big.html (200 MB), /endless.html (without end), /gzip.html (/page.html packed by gzip),
# /bomb.html (200 kB that gzip unpacks to 200 MB), /trickle.html (a byte at a time),
# /slow.html (silent for 30 s), /echo.html, /setcookie.html, /latin1.html, /meta-latin1.html and
# /equiv-latin1.html (the character set declared only in the page); else 404.


def gzip(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)  # 31: gzip framing
    return packer.compress(data) + packer.flush()


_BOMB = []


def gzip_bomb():
    """A small gzip body that unpacks to 200 MB of one repeated byte (made once)."""
    if not _BOMB:
        packer = zlib.compressobj(9, zlib.DEFLATED, 31)
        block = b"x" * (1024 * 1024)
        _BOMB.append(b"".join([packer.compress(block) for _ in range(200)] + [packer.flush()]))
    return _BOMB[0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def stream(self, size):
        """A page of size bytes (announced), or without end (size None, not announced)."""
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        if size is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = b"<p>" + b"x" * 65530 + b"</p>\n"
        sent = 0
        while size is None or sent < size:
            part = chunk if size is None else chunk[:size - sent]
            self.wfile.write(part)  # ends with an error once the client has gone
            sent += len(part)

    def do_GET(self):
        path = self.path
        if path in PAGES:
            self.send(200, PAGES[path].encode("utf-8"))
        elif path == "/latin1.html":
            self.send(200, "<title>Caf\u00e9</title>".encode("latin-1"),
                      "text/html; charset=ISO-8859-1")
        elif path == "/meta-latin1.html":
            self.send(200, '<meta charset="iso-8859-1"><title>Caf\u00e9 Cr\u00e8me</title>'
                      .encode("latin-1"), "text/html")
        elif path == "/equiv-latin1.html":
            self.send(200, ('<meta http-equiv="Content-Type" content="text/html; '
                            'charset=iso-8859-1"><title>Caf\u00e9 Cr\u00e8me</title>')
                      .encode("latin-1"), "text/html")
        elif path == "/echo.html":
            # What the client sent, for the tests to read back from the stored source.
            text = "<title>Echo</title>Accept=[%s] User-Agent=[%s] Cookie=[%s]" % (
                self.headers.get("Accept", ""), self.headers.get("User-Agent", ""),
                self.headers.get("Cookie", ""))
            self.send(200, text.encode("utf-8"))
        elif path == "/setcookie.html":
            self.send(200, b"<title>Cookie</title>", headers=[("Set-Cookie", "visit=yes; Path=/")])
        elif path == "/redirect":
            self.send(302, headers=[("Location", "/page.html")])
        elif path == "/toftp":
            self.send(302, headers=[("Location", "ftp://127.0.0.1/page.html")])
        elif path == "/bounce":
            # Back to itself once, with a cookie; then the page.
            if "bounced=yes" in self.headers.get("Cookie", ""):
                self.send(200, PAGES["/page.html"].encode("utf-8"))
            else:
                self.send(302, headers=[("Location", "/bounce"),
                                        ("Set-Cookie", "bounced=yes; Path=/")])
        elif path == "/loop":
            self.send(302, headers=[("Location", "/loop")])
        elif path.startswith("/hops/"):
            # /hops/<n> sends on n times, then to the page.
            hops = int(path[6:])
            target = "/hops/%d" % (hops - 1) if hops > 1 else "/page.html"
            self.send(302, headers=[("Location", target)])
        elif path.startswith("/chain/"):
            # Sends on to the next of an endless row of addresses.
            self.send(301, headers=[("Location", "/chain/%d" % (int(path[7:]) + 1))])
        elif path == "/big.html":
            self.stream(200 * 1024 * 1024)
        elif path == "/endless.html":
            self.stream(None)
        elif path == "/gzip.html":
            self.send(200, gzip(PAGES["/page.html"].encode("utf-8")),
                      headers=[("Content-Encoding", "gzip")])
        elif path == "/bomb.html":
            self.send(200, gzip_bomb(), headers=[("Content-Encoding", "gzip")])
        elif path == "/trickle.html":
            # Headers at once, then a byte now and then: never complete in time.
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            for _ in range(100000):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.05)
        elif path == "/slow.html":
            time.sleep(30)
            self.send(200, b"<title>Too late</title>")
        else:
            self.send(404, b"<title>Not Found</title>")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gave up (timeout, refused certificate) is no error here


def serve(certificate=None, key=None):
    server = Server(("127.0.0.1", 0), Handler)
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    folder = sys.argv[1]
    ports = [
        serve(),
        serve(os.path.join(folder, "server.crt"), os.path.join(folder, "server.key")),
        serve(os.path.join(folder, "other.crt"), os.path.join(folder, "other.key")),
    ]
    print("ports %d %d %d" % tuple(ports), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
