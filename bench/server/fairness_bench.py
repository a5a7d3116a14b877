#!/usr/bin/env python3
"""Times an innocent client of rdfdbd while one other user tries to take the
whole server, on a synthetic catalogue (100,000 tracks by default): its
select alone (the baseline), then under 8 connections of one user each
looping a select that runs into the time limit, and under 8 such
connections pipelining 16 of them each; then an innocent correct login
while 400 addresses keep sending wrong ones. Prints median and max, the
ratio to the baseline, and each goal met or missed.

usage: fairness_bench.py BUILD_BIN_DIR [TRACKS]
"""
import os, socket, statistics, subprocess, sys, tempfile, threading, time

from rdfdbd_client import connect, reply

BIN = sys.argv[1]
TRACKS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
INNOCENT = b"select ?a from big where (<luid:1> <dc:title> ?a) </>\n"
# Every pair of statements compared by number, none qualifying: runs into any time limit.
SLOW = b"select ?a from big where (?a ?b ?c) (?d ?e ?f) and ?c == ?f ?f == -12345 </>\n"
SELECT_GOAL_MEDIAN_MS, SELECT_GOAL_MAX_MS, LOGIN_GOAL_MAX_MS = 50, 250, 500


def login(s, user, password):
    s.sendall(b'login "%s" "%s" </>\n' % (user, password))
    return reply(s)


class Server:
    def __init__(self, catalogue, users):
        self.process = subprocess.Popen(
            [f"{BIN}/rdfdbd", "--listen", "127.0.0.1:0", "--memory", "--load", f"big={catalogue}",
             "--users", users, "--max-unauthenticated", "512", "--max-connections", "1024"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def times(action, count=100, pause=0.02):
    taken = []
    for _ in range(count):
        start = time.perf_counter()
        action()
        taken.append((time.perf_counter() - start) * 1000)
        time.sleep(pause)
    return statistics.median(taken), max(taken)


def verdict(value, goal):
    return "met" if value <= goal else "missed"


def main():
    work = tempfile.mkdtemp()
    catalogue = f"{work}/big.nt"
    with open(catalogue, "w") as out:
        subprocess.run([f"{BIN}/rdfdbd-catalogue", str(TRACKS)], stdout=out, check=True)
    users = f"{work}/users"
    for user, password in (("alice", b"s3cret\n"), ("mallory", b"m4llory\n")):
        subprocess.run([f"{BIN}/rdfdbd", "passwd", "--users", users, user], input=password, check=True,
                       stderr=subprocess.DEVNULL)

    server = Server(catalogue, users)
    innocent = connect(server.port)
    assert login(innocent, b"alice", b"s3cret").startswith(b"#0")

    def select():
        innocent.sendall(INNOCENT)
        assert reply(innocent).endswith(b"#0\n")

    alone_median, alone_max = times(select)
    print(f"innocent select alone (baseline): median {alone_median:.2f} ms, max {alone_max:.2f} ms")

    for label, pipelined in (("8 connections of one user looping slow selects", 1),
                             ("8 connections of one user pipelining 16 slow selects each", 16)):
        stop = threading.Event()
        attackers = []

        def attack():
            s = connect(server.port)
            attackers.append(s)
            login(s, b"mallory", b"m4llory")
            try:
                while not stop.is_set():
                    s.sendall(SLOW * pipelined)
                    reply(s, pipelined)
            except OSError:
                pass

        threads = [threading.Thread(target=attack) for _ in range(8)]
        for thread in threads:
            thread.start()
        time.sleep(1)
        median, worst = times(select)
        stop.set()
        for s in attackers:
            s.shutdown(socket.SHUT_RDWR)  # their selects stop with their clients
        print(f"innocent select under {label}: median {median:.2f} ms ({median / alone_median:.1f}x the baseline, "
              f"goal {SELECT_GOAL_MEDIAN_MS} ms: {verdict(median, SELECT_GOAL_MEDIAN_MS)}), "
              f"max {worst:.2f} ms (goal {SELECT_GOAL_MAX_MS} ms: {verdict(worst, SELECT_GOAL_MAX_MS)})")
        for thread in threads:
            thread.join()
    server.stop()

    server = Server(catalogue, users)
    stop = threading.Event()

    def guess(source):
        while not stop.is_set():
            try:
                s = connect(server.port, source)
                s.settimeout(5)
                login(s, b"alice", b"wrong")
                s.close()
            except OSError:
                time.sleep(0.01)

    threads = [threading.Thread(target=guess, args=(f"127.0.{1 + i // 200}.{2 + i % 200}",)) for i in range(400)]
    for thread in threads:
        thread.start()
    time.sleep(1)

    def correct_login():
        s = connect(server.port, "127.0.3.1")
        assert login(s, b"alice", b"s3cret").startswith(b"#0")
        s.close()

    median, worst = times(correct_login, count=20, pause=0.1)
    stop.set()
    print(f"innocent correct login while 400 addresses send wrong ones: median {median:.1f} ms, "
          f"max {worst:.1f} ms (goal {LOGIN_GOAL_MAX_MS} ms: {verdict(worst, LOGIN_GOAL_MAX_MS)})")
    for thread in threads:
        thread.join()
    server.stop()


main()
