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

    def do_GET(self):
        path = self.path
        if path in PAGES:
            self.send(200, PAGES[path].encode("utf-8"))
        elif path == "/latin1.html":
            self.send(200, "<title>Caf\u00e9</title>".encode("latin-1"),
                      "text/html; charset=ISO-8859-1")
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
