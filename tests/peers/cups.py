#!/usr/bin/python3
"""A private CUPS server on 127.0.0.1 for the printing tests.

Usage:
  cups.py start <dir>
  cups.py queue <dir>
  cups.py stop <dir>

start  writes a configuration into <dir> (mode 755; etc, spool, cache, state, log and out
       below it, nothing outside), starts cupsd on a free high port and waits until it runs.
       There is no print queue yet, so no default printer either. It prints, one per line:
           ports <port> 0
           pid <cupsd's process id, also in <dir>/cupsd.pid>
           dir <dir>
       Clients reach it with CUPS_SERVER=127.0.0.1:<port> in their environment.
queue  adds the queue FILEPDF, made the default printer: the generic PDF driver writing each
       job to <dir>/out/job.pdf (a job replaces the one before).
stop   ends the cupsd started in <dir> (the process named by <dir>/cupsd.pid, nothing else)
       and waits until it is gone.
"""

import os
import socket
import subprocess
import sys
import time

from peerprocess import stop_recorded

PPD = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def client_env(d):
    with open(os.path.join(d, "port")) as f:
        port = f.read().strip()
    env = dict(os.environ)
    env["CUPS_SERVER"] = "127.0.0.1:%s" % port
    return env


def start(d):
    for sub in ("etc", "spool/tmp", "cache", "state", "log", "out"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    for root, dirs, _ in os.walk(d):
        os.chmod(root, 0o755)
    port = free_port()
    etc = os.path.join(d, "etc")
    with open(os.path.join(etc, "cupsd.conf"), "w") as f:
        f.write("""Listen 127.0.0.1:%d
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""" % port)
    with open(os.path.join(etc, "cups-files.conf"), "w") as f:
        f.write("""ServerRoot {d}/etc
RequestRoot {d}/spool
TempDir {d}/spool/tmp
CacheDir {d}/cache
StateDir {d}/state
AccessLog {d}/log/access_log
ErrorLog {d}/log/error_log
PageLog {d}/log/page_log
Printcap {d}/etc/printcap
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
SystemGroup root
""".format(d=d))
    with open(os.path.join(d, "port"), "w") as f:
        f.write("%d\n" % port)
    conf = os.path.join(etc, "cupsd.conf")
    files = os.path.join(etc, "cups-files.conf")
    check = subprocess.run(["/usr/sbin/cupsd", "-t", "-c", conf, "-s", files],
                           capture_output=True, text=True)
    if check.returncode != 0:
        sys.exit("cupsd refused the configuration: %s" % (check.stderr or check.stdout))
    proc = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", conf, "-s", files],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(d, "log", "cupsd.out"), "w"),
                            start_new_session=True)
    with open(os.path.join(d, "cupsd.pid"), "w") as f:
        f.write("%d\n" % proc.pid)
    env = client_env(d)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        if proc.poll() is not None:
            sys.exit("cupsd ended at once (see %s/log)" % d)
        r = subprocess.run(["lpstat", "-r"], env=env, capture_output=True, text=True)
        if "is running" in r.stdout and "not running" not in r.stdout:
            print("ports %d 0" % port)
            print("pid %d" % proc.pid)
            print("dir %s" % d)
            return
        time.sleep(0.05)
    stop_recorded(os.path.join(d, "cupsd.pid"), "cupsd")
    sys.exit("cupsd did not start in 20 s")


def queue(d):
    env = client_env(d)
    target = "file://" + os.path.join(d, "out", "job.pdf")
    for cmd in (["lpadmin", "-p", "FILEPDF", "-E", "-v", target, "-m", PPD],
                ["lpadmin", "-d", "FILEPDF"]):
        r = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("%s failed: %s" % (" ".join(cmd), r.stderr))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("start", "queue", "stop"):
        sys.exit(__doc__)
    d = os.path.abspath(argv[2])
    if argv[1] == "start":
        start(d)
    elif argv[1] == "queue":
        queue(d)
    else:
        stop_recorded(os.path.join(d, "cupsd.pid"), "cupsd")


if __name__ == "__main__":
    main(sys.argv)
