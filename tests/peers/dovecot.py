#!/usr/bin/python3
"""A private Dovecot POP3 server on 127.0.0.1 for the mail tests and the benchmark.

Usage:
  dovecot.py start <dir> [--tls-port PORT] [--generate N]
  dovecot.py stop <dir>

start  makes <dir> (certificates, configuration and two mailboxes, password "secret": "alice"
       holding the fixture messages, or N generated messages with --generate, and "bob"
       holding the fixture messages, for tests that delete), starts Dovecot and waits until
       it answers. It prints, one per line:
           ports <plain port> <TLS port, 0 when none>
           base_dir <Dovecot's base_dir, holding master.pid>
           dir <dir>
       The plain listener takes a free high port; the implicit TLS listener takes --tls-port
       (995 unless told; 0 for none: Dovecot's own POP3S listener is then turned off, and the
       start fails if Dovecot listens on any other port than those printed). When the TLS
       port is taken, or Dovecot does not start, it says so in one line (which process holds
       the port). The server certificate is signed by <dir>/ca.crt;
       <dir>/other-ca.crt signed nothing here. The fixture messages are also copied to
       <dir>/fixtures/ in mailbox order (Dovecot renames the files in the mailbox).
stop   ends the Dovecot started in <dir>: the master process named by its master.pid, nothing
       else, and waits until it is gone.

Needs root: Dovecot gives the mailbox to uid/gid 65534 and port 995 is privileged.
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

from peerprocess import listening_ports, port_holder, stop_recorded

HERE = os.path.dirname(os.path.abspath(__file__))
USERS, PASSWORD, MAIL_UID = ("alice", "bob"), "secret", 65534

# The fixture messages, in mailbox order. Line ends are LF; Dovecot sends CRLF.
ATTACHMENT = bytes(range(256)) * 4  # 1 KiB holding every byte value

FIXTURES = [
    ("01-plain.eml", b"""\
Return-Path: <alice@example.com>
From: Alice Example <alice@example.com>
To: bob@example.org
Cc: carol@example.net
Subject: Plain hello
Date: Fri, 05 Mar 2021 14:07:09 +0000
Message-ID: <plain-1@example.com>
MIME-Version: 1.0
Content-Type: text/plain; charset=us-ascii

Hello Bob,
.a line that starts with a dot
The end.
"""),
    ("02-encoded.eml", b"""\
From: =?ISO-8859-1?Q?Ren=E9_D=FCrr?= <rene@example.com>
To: =?UTF-8?B?QmrDtnJu?= <bjorn@example.org>, dave@example.org
Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus?= =?UTF-8?B?IEvDtmxu?=
Date: Tue, 16 Nov 2021 08:30:00 +0100
Message-ID: <encoded-2@example.com>
MIME-Version: 1.0
Content-Type: text/plain; charset=iso-8859-1
Content-Transfer-Encoding: quoted-printable

Ch=E8re amie, voil=E0 un tr=E8s long paragraphe qui est coup=E9 en deux par une=
 coupure douce.
Prix: 10=3D10
"""),
    ("03-attachment.eml", None),  # built below: it carries the binary attachment
    ("04-alternative.eml", b"""\
From: "Erin, Sales" <erin@example.com>
To: bob@example.org
Subject: Alternative parts
Date: Wed, 01 Jun 2022 23:59:59 -0700
Message-ID: <alt-4@example.com>
MIME-Version: 1.0
Content-Type: multipart/alternative; boundary="alt-b"

--alt-b
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: 8bit

Plain version \xe2\x82\xac 5
--alt-b
Content-Type: text/html; charset=utf-8

<html><body><p>HTML version &euro; 5</p></body></html>
--alt-b--
"""),
]


def attachment_message():
    import base64
    b64 = base64.encodebytes(ATTACHMENT)
    return b"""\
From: Frank <frank@example.com>
To: bob@example.org
Subject: Report attached
Date: Mon, 10 Jan 2022 09:15:00 +0000
Message-ID: <attach-3@example.com>
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="mix-b"

This is a multi-part message in MIME format.
--mix-b
Content-Type: text/plain; charset=utf-8
Content-Transfer-Encoding: base64

""" + base64.encodebytes("Please find the r\u00e9sum\u00e9 attached.\n".encode()) + b"""\
--mix-b
Content-Type: application/octet-stream; name="resume.bin"
Content-Transfer-Encoding: base64
Content-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.bin

""" + b64 + b"""\
--mix-b
Content-Type: text/plain; name="=?UTF-8?Q?notes_=C3=A0_lire.txt?="
Content-Disposition: attachment; filename="=?UTF-8?Q?notes_=C3=A0_lire.txt?="

two lines
of notes
--mix-b--
"""


def generated_message(i):
    return ("From: Sender %d <sender%d@example.com>\n"
            "To: bob@example.org\n"
            "Subject: Generated message %d\n"
            "Date: Mon, 02 Jan 2023 10:%02d:%02d +0000\n"
            "Message-ID: <gen-%d@example.com>\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=us-ascii\n"
            "\n"
            "Body of message %d.\n" % (i, i, i, (i // 60) % 60, i % 60, i, i)).encode()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def config(d, plain_port, tls_port):
    # Port 0 turns off the POP3S listener Dovecot has by default (on 995).
    tls_listener = """
  inet_listener pop3s {
    address = 127.0.0.1
    port = %d
    ssl = yes
  }""" % tls_port
    return """\
base_dir = {d}/run
state_dir = {d}/state
instance_name = vantrel-test-pop3-{pid}
protocols = pop3
listen = 127.0.0.1
log_path = {d}/log/dovecot.log
auth_failure_delay = 0
ssl = yes
ssl_cert = <{d}/server.crt
ssl_key = <{d}/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/users
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {d}/users
}}
mail_location = maildir:~/Maildir
# No growing delay after a refused log-in: the tests refuse one on purpose. The auth process
# finds the penalty socket closed to it and leaves the penalty off.
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {plain}
  }}{tls}
}}
""".format(d=d, pid=os.getpid(), plain=plain_port, tls=tls_listener)


def wait_ready(port, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(64).startswith(b"+OK"):
                    return True
        except OSError:
            time.sleep(0.02)
    return False


def fill_mailbox(home, messages):
    maildir = os.path.join(home, "Maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    # Dovecot numbers new mail by the time stamp in the file name.
    for i, data in enumerate(messages, start=1):
        write(os.path.join(maildir, "new", "%d.M%dP1.vantrel" % (1600000000 + i, i)), data)
    for root, dirs, files in os.walk(home):
        os.chown(root, MAIL_UID, MAIL_UID)
        for f in files:
            os.chown(os.path.join(root, f), MAIL_UID, MAIL_UID)


def start(d, tls_port, generate):
    d = os.path.abspath(d)
    os.makedirs(d, exist_ok=True)
    for sub in ("run", "state", "log", "fixtures", "mail"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    # The mail processes run as 65534 and must reach the mailbox through these folders.
    os.chmod(d, 0o755)
    os.chmod(os.path.join(d, "mail"), 0o755)
    subprocess.run(["/bin/sh", os.path.join(HERE, "make-test-ca.sh"), d], check=True)

    fixtures = [(name, data if data is not None else attachment_message())
                for name, data in FIXTURES]
    for name, data in fixtures:
        write(os.path.join(d, "fixtures", name), data)
    for user in USERS:
        if user == "alice" and generate:
            messages = [generated_message(i) for i in range(1, generate + 1)]
        else:
            messages = [data for _, data in fixtures]
        fill_mailbox(os.path.join(d, "mail", user), messages)
    write(os.path.join(d, "users"), "".join(
        "%s:{PLAIN}%s:%d:%d::%s\n" % (user, PASSWORD, MAIL_UID, MAIL_UID,
                                      os.path.join(d, "mail", user))
        for user in USERS).encode())

    plain_port = free_port()
    write(os.path.join(d, "dovecot.conf"), config(d, plain_port, tls_port).encode(), 0o600)
    log = os.path.join(d, "log", "dovecot.log")
    if tls_port and port_holder(tls_port):
        sys.exit(port_holder(tls_port))
    # What Dovecot says goes to a file: a pipe would stay open in the processes it leaves.
    with tempfile.TemporaryFile() as output:
        started = subprocess.run(["/usr/sbin/dovecot", "-c", os.path.join(d, "dovecot.conf")],
                                 stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        output.seek(0)
        said = output.read().decode(errors="replace").strip().splitlines()
    if started.returncode:
        sys.exit((tls_port and port_holder(tls_port)) or "dovecot did not start: %s (see %s)"
                 % (said[-1] if said else "exit %d" % started.returncode, log))
    if not wait_ready(plain_port):
        stop(d)
        sys.exit("dovecot did not answer on port %d (see %s)" % (plain_port, log))
    with open(os.path.join(d, "run", "master.pid")) as f:
        ports = listening_ports(int(f.read().strip()))
    wanted = sorted(p for p in (plain_port, tls_port) if p)
    if ports != wanted:
        stop(d)
        sys.exit("dovecot listened on ports %s instead of %s" % (ports, wanted))
    print("ports %d %d" % (plain_port, tls_port))
    print("base_dir %s" % os.path.join(d, "run"))
    print("dir %s" % d)


def stop(d):
    stop_recorded(os.path.join(os.path.abspath(d), "run", "master.pid"), "dovecot")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    if argv[1] == "stop":
        stop(argv[2])
        return
    tls_port, generate = 995, 0
    args = argv[3:]
    while args:
        opt = args.pop(0)
        if opt == "--tls-port" and args:
            tls_port = int(args.pop(0))
        elif opt == "--generate" and args:
            generate = int(args.pop(0))
        else:
            sys.exit(__doc__)
    if os.geteuid() != 0:
        sys.exit("dovecot.py needs root (mailbox owner 65534, port 995)")
    start(argv[2], tls_port, generate)


if __name__ == "__main__":
    main(sys.argv)
