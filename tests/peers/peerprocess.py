"""Ending a test server by the process id it recorded: nothing else is ever signalled."""

import os
import signal
import sys
import time


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:  # a zombie nobody reaps has ended too
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop_recorded(pid_file, what):
    """Sends SIGTERM to the process named in pid_file and waits until it is gone (15 s at
    most, then exits with a message); nothing to do when the file or the process is gone."""
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.monotonic() + 15
    while time.monotonic() < end:
        try:  # our own child (a start that failed): reap it
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            pass
        if not alive(pid):
            return
        time.sleep(0.05)
    sys.exit("%s (pid %d) did not stop" % (what, pid))


def _listening_inodes(port=None):
    """{socket inode: port} of the TCP sockets listening on this computer (on port when given)."""
    found = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            local, state, inode = fields[1], fields[3], fields[9]
            listening_port = int(local.rsplit(":", 1)[1], 16)
            if state == "0A" and (port is None or listening_port == port):  # 0A: LISTEN
                found[inode] = listening_port
    return found


def _sockets_of(pid):
    """The socket inodes among the open files of process pid (empty when they cannot be read)."""
    inodes = set()
    try:
        names = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return inodes
    for name in names:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def _command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return " ".join(f.read().replace(b"\0", b" ").decode(errors="replace").split())
    except OSError:
        return "?"


def port_holder(port):
    """One line saying which process listens on TCP port of this computer; empty when none."""
    inodes = _listening_inodes(port)
    if not inodes:
        return ""
    holders = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and _sockets_of(int(entry)) & inodes.keys():
            holders.append("pid %s (%s)" % (entry, _command_of(int(entry))[:120]))
    if not holders:
        return "port %d is taken by a process this user cannot see" % port
    return "port %d is taken by %s" % (port, ", ".join(holders))


def listening_ports(pid):
    """The TCP ports process pid listens on."""
    inodes = _listening_inodes()
    return sorted({inodes[i] for i in _sockets_of(pid) if i in inodes})


if __name__ == "__main__":
    # peerprocess.py holder PORT: prints who listens on the port (nothing when it is free).
    if len(sys.argv) == 3 and sys.argv[1] == "holder":
        line = port_holder(int(sys.argv[2]))
        if line:
            print(line)
    else:
        sys.exit("usage: peerprocess.py holder PORT")
