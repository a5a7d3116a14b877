#!/usr/bin/env python3
"""Measures rdfdbd under the hostile clients of its robustness tests, at full
size: server memory (VmRSS/VmHWM from /proc) after 64 copies of a large
select sent in one go and never read, and after 500 clients each send just
under 1 MiB of an unterminated command; an innocent logged-in client's select
latency while 8 clients pipeline wrong logins, and while slow selects run.

usage: hostile_figures.py BUILD_BIN_DIR [TRACKS]   (default 100000 tracks)
"""
import os, socket, subprocess, sys, tempfile, threading, time

from rdfdbd_client import connect, reply

BIN = sys.argv[1]
TRACKS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
INNOCENT = b"select ?a from big where (<luid:1> <mm:trackNum> ?a) </>\n"
LARGE = b"select ?s ?p ?o from big where (?s ?p ?o) </>\n"
SLOW = b"select ?a from big where (?a ?b ?c) (?d ?e ?f) and ?c == ?f ?f == -12345 </>\n"


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return f"VmRSS {int(fields['VmRSS'].split()[0]) // 1024} MiB, VmHWM {int(fields['VmHWM'].split()[0]) // 1024} MiB"


class Server:
    def __init__(self, catalogue, *extra):
        self.process = subprocess.Popen(
            [f"{BIN}/rdfdbd", "--listen", "127.0.0.1:0", "--memory", "--load", f"big={catalogue}", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.port = int(self.process.stdout.readline())

    def innocent(self, login=b'login "admin" "" </>\n'):
        s = connect(self.port)
        s.sendall(login)
        assert reply(s).startswith(b"#0"), "innocent login"
        return s

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def latencies(s, count=20):
    worst, total = 0.0, 0.0
    for _ in range(count):
        start = time.perf_counter()
        s.sendall(INNOCENT)
        assert reply(s).endswith(b"#0\n")
        took = (time.perf_counter() - start) * 1000
        worst, total = max(worst, took), total + took
        time.sleep(0.05)
    return f"mean {total / count:.2f} ms, slowest {worst:.2f} ms"


def main():
    work = tempfile.mkdtemp()
    catalogue = f"{work}/big.nt"
    with open(catalogue, "w") as out:
        subprocess.run([f"{BIN}/rdfdbd-catalogue", str(TRACKS)], stdout=out, check=True)

    server = Server(catalogue)
    print(f"catalogue of {TRACKS} tracks loaded: {memory(server.process.pid)}")
    probe = server.innocent()
    probe.sendall(LARGE)
    size = len(reply(probe))
    print(f"one reply to the {len(LARGE)}-byte select: {size / 2**20:.1f} MiB")
    probe.close()
    server.stop()
    server = Server(catalogue)
    attacker = connect(server.port, rcvbuf=16384)
    attacker.sendall(b'login "admin" "" </>\n' + LARGE * 64)
    time.sleep(10)
    print(f"amplification (64 copies in one send of {len(LARGE) * 64} bytes, never read): {memory(server.process.pid)}")
    attacker.close()
    server.stop()

    server = Server(catalogue)
    floods = []
    almost = b"x" * (2**20 - 1)
    for _ in range(500):
        s = connect(server.port)
        s.setblocking(False)
        try:
            s.send(almost)
        except OSError:
            pass
        floods.append(s)
    time.sleep(2)
    print(f"unauthenticated flood (500 clients, 1 MiB - 1 each): {memory(server.process.pid)}")
    for s in floods:
        s.close()
    server.stop()

    users = f"{work}/users"
    subprocess.run([f"{BIN}/rdfdbd", "passwd", "--users", users, "alice"], input=b"s3cret\n", check=True,
                   stderr=subprocess.DEVNULL)
    for sources, label in (([ "127.0.0.1"] * 8, "one address"), ([f"127.0.0.{2 + i}" for i in range(8)], "8 addresses")):
        server = Server(catalogue, "--users", users)
        innocent = server.innocent(b'login "alice" "s3cret" </>\n')
        stop = time.time() + 6
        def flood(source):
            logins = b"".join(b'login "alice" "guess%d" </>\n' % i for i in range(1000))
            while time.time() < stop:
                try:
                    s = connect(server.port, source)
                    s.sendall(logins)
                    s.settimeout(1)
                    while s.recv(65536):
                        pass
                except OSError:
                    pass
        threads = [threading.Thread(target=flood, args=(source,)) for source in sources]
        for thread in threads:
            thread.start()
        time.sleep(0.5)
        print(f"innocent select under 8 clients pipelining wrong logins from {label}: {latencies(innocent)}")
        for thread in threads:
            thread.join()
        server.stop()

    server = Server(catalogue)
    innocent = server.innocent()
    slow = [connect(server.port) for _ in range(4)]
    for s in slow:
        s.sendall(b'login "admin" "" </>\n' + SLOW)
    time.sleep(0.3)
    print(f"innocent select while 4 slow selects run: {latencies(innocent)}")
    for s in slow:
        s.settimeout(10)
        answer = reply(s, 2).decode().split("\n")  # the login's, then the select's
        print(f"  slow select answered: {answer[1]}")
    for s in slow:
        s.close()
    server.stop()


main()
