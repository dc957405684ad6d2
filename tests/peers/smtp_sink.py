#!/usr/bin/python3
"""An SMTP sink on 127.0.0.1 for the mail tests and the benchmark (aiosmtpd).

Usage:
  smtp_sink.py start <dir> [--tls-port PORT]
  smtp_sink.py stop <dir>

start  makes <dir> (certificates through make-test-ca.sh, a folder for the mail received),
       starts the sink as a process of its own and waits until both listeners answer. It
       prints, one per line:
           ports <plain port> <TLS port, 0 when none>
           pid <the sink's process id, also in <dir>/sink.pid>
           dir <dir>
       The plain listener takes a free high port and offers AUTH (LOGIN and PLAIN) without
       requiring it; the implicit TLS listener takes --tls-port (465 unless told; 0 for none)
       and requires AUTH. When the TLS port is taken it says so in one line (which process
       holds it). The only account is "alice" with the password "secret".
       Each message accepted is written as <dir>/mail/NNNN.eml (the bytes of DATA as the
       client sent them, dot-stuffing undone) with <dir>/mail/NNNN.env beside it, written
       first: "auth <mechanism or ->", "from <address>", one "rcpt <address>" per recipient.
       A sender "refused@..." is refused with 553 at MAIL.
       Recipients by local part make the sink misbehave:
           refused@...  refused with 550 at RCPT
           drop@...     the connection is cut once DATA has been received (nothing kept)
           slow@...     DATA is answered after 30 seconds only (kept only when the
                        client is still there)
stop   ends the sink started in <dir> (the process named by <dir>/sink.pid, nothing else)
       and waits until it is gone.

Port 465 is privileged: run as root when a TLS port below 1024 is asked for.
"""

import asyncio
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

from peerprocess import port_holder, stop_recorded

HERE = os.path.dirname(os.path.abspath(__file__))
USER, PASSWORD = b"alice", b"secret"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.split("@")[0].lower() == "refused":
            return "553 5.7.1 Sender refused by the test sink"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].lower() == "refused":
            return "550 5.1.1 Recipient refused by the test sink"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        local = [a.split("@")[0].lower() for a in envelope.rcpt_tos]
        if "drop" in local:
            server.transport.abort()
            return "421 cut"
        if "slow" in local:
            await asyncio.sleep(30)
            if server.transport is None or server.transport.is_closing():
                return "421 the client has gone"  # it gave up: nothing is kept
        with self.lock:
            self.count += 1
            base = os.path.join(self.folder, "%04d" % self.count)
        mechanism = "-"
        if session.auth_data is not None:
            mechanism = getattr(server, "_sink_mechanism", "-")
        lines = ["auth %s" % mechanism, "from %s" % envelope.mail_from]
        lines += ["rcpt %s" % a for a in envelope.rcpt_tos]
        write(base + ".env", ("\n".join(lines) + "\n").encode())
        write(base + ".eml", envelope.original_content)
        return "250 Message accepted for delivery"


def write(path, data):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, path)


def authenticator(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult, LoginPassword
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == USER
          and auth_data.password == PASSWORD)
    if ok:
        server._sink_mechanism = mechanism
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


def serve(d, plain_port, tls_port, ready_fd):
    from aiosmtpd.controller import Controller
    handler = Sink(os.path.join(d, "mail"))
    controllers = [Controller(handler, hostname="127.0.0.1", port=plain_port,
                              authenticator=authenticator, auth_required=False,
                              auth_require_tls=False, data_size_limit=64 * 1024 * 1024)]
    if tls_port:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(os.path.join(d, "server.crt"), os.path.join(d, "server.key"))
        controllers.append(Controller(handler, hostname="127.0.0.1", port=tls_port,
                                      ssl_context=context, authenticator=authenticator,
                                      auth_required=True, auth_require_tls=False,
                                      data_size_limit=64 * 1024 * 1024))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    for c in controllers:
        c.start()
    os.write(ready_fd, b"ok")
    os.close(ready_fd)
    while not stop.is_set():
        stop.wait(0.2)
    for c in controllers:
        c.stop()


def start(d, tls_port):
    d = os.path.abspath(d)
    os.makedirs(os.path.join(d, "mail"), exist_ok=True)
    if not os.path.exists(os.path.join(d, "server.crt")):
        subprocess.run(["/bin/sh", os.path.join(HERE, "make-test-ca.sh"), d], check=True)
    if tls_port and port_holder(tls_port):
        sys.exit(port_holder(tls_port))
    plain_port = free_port()
    read_fd, write_fd = os.pipe()
    pid = os.fork()
    if pid == 0:  # the sink: a session of its own, its output into a log
        os.close(read_fd)
        os.setsid()
        log = os.open(os.path.join(d, "sink.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(log, 1)
        os.dup2(log, 2)
        try:
            serve(d, plain_port, tls_port, write_fd)
        finally:
            os._exit(0)
    os.close(write_fd)
    with open(os.path.join(d, "sink.pid"), "w") as f:
        f.write("%d\n" % pid)
    ready = b""
    end = time.monotonic() + 20
    while time.monotonic() < end and not ready:
        ready = os.read(read_fd, 2)
        if not ready:
            break
    os.close(read_fd)
    if ready != b"ok":
        stop(d)
        sys.exit((tls_port and port_holder(tls_port))
                 or "the SMTP sink did not start (see %s/sink.log)" % d)
    print("ports %d %d" % (plain_port, tls_port))
    print("pid %d" % pid)
    print("dir %s" % d)
    sys.stdout.flush()


def stop(d):
    stop_recorded(os.path.join(os.path.abspath(d), "sink.pid"), "the SMTP sink")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    if argv[1] == "stop":
        stop(argv[2])
        return
    tls_port = 465
    args = argv[3:]
    while args:
        opt = args.pop(0)
        if opt == "--tls-port" and args:
            tls_port = int(args.pop(0))
        else:
            sys.exit(__doc__)
    start(argv[2], tls_port)


if __name__ == "__main__":
    main(sys.argv)
