#!/usr/bin/env python3
"""Statements per second through import, export, dump and restore, beside
rapper parsing the same file, measured in one run (best of three).

    bench/server/rdf_transfer_bench.py --vesmer V --rdfdbd R FILE.ttl

A server on a fresh data folder takes the file with `vesmer import`; every
subject is exported; `rdfdbd dump` goes through the running server and
`rdfdbd restore` into a second, new store. Prints the statements in and out
of each path and each rate with its ratio to rapper's."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROUNDS = 3


def timed(command, **kwargs):
    started = time.perf_counter()
    result = subprocess.run(command, capture_output=True, text=True, check=True, **kwargs)
    return time.perf_counter() - started, result


def best(command, **kwargs):
    runs = [timed(command, **kwargs) for _ in range(ROUNDS)]
    return min(seconds for seconds, _ in runs), runs[0][1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesmer", required=True)
    parser.add_argument("--rdfdbd", required=True)
    parser.add_argument("file")
    args = parser.parse_args()
    if not shutil.which("rapper"):
        print("rdf_transfer_bench: rapper (raptor2-utils) is not installed; skipped")
        return 0
    with tempfile.TemporaryDirectory() as folder:
        rapper_seconds, parsed = best(["rapper", "-q", "-i", "turtle", "-o", "ntriples", args.file])
        statements_in = len(parsed.stdout.splitlines())

        data = os.path.join(folder, "data")
        server = subprocess.Popen([args.rdfdbd, "--listen", "127.0.0.1:0", "--data", data],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        port = server.stdout.readline().strip()
        vesmer = [args.vesmer, "--port", port]
        try:
            import_seconds = []
            for round in range(ROUNDS):
                database = "bench%d" % round
                subprocess.run(vesmer + ["query", "create database " + database], check=True, capture_output=True)
                seconds, imported = timed(vesmer + ["--db", database, "import", args.file])
                import_seconds.append(seconds)
            listing = subprocess.run(vesmer + ["--db", "bench0", "query",
                                               "select ?s from bench0 where (?s ?p ?o)"],
                                     capture_output=True, text=True, check=True).stdout.splitlines()[1:]
            subjects = sorted({line.rstrip("\t") for line in listing if not line.startswith("_:")})
            export_seconds, exported = best(vesmer + ["--db", "bench0", "--full-uris", "export"] + subjects)
            dump_seconds, dumped = best([args.rdfdbd, "dump", "--data", data, "--database", "bench0"])
        finally:
            server.terminate()
            server.wait(timeout=10)
        restore_seconds = []
        for round in range(ROUNDS):
            seconds, _ = timed([args.rdfdbd, "restore", "--data", os.path.join(folder, "copy%d" % round),
                                "--database", "bench0"], input=dumped.stdout)
            restore_seconds.append(seconds)

    statements_exported = len(exported.stdout.splitlines())
    statements_dumped = len(dumped.stdout.splitlines())
    rapper_rate = statements_in / rapper_seconds
    print("file: %s" % args.file)
    print("statements in (rapper): %d; import said: %s" % (statements_in, imported.stdout.strip()))
    print("statements out: export %d (%d subjects), dump %d" % (statements_exported, len(subjects),
                                                                statements_dumped))
    print("%-28s %12s %8s" % ("path", "statements/s", "ratio"))
    print("%-28s %12.0f %8s" % ("rapper parse (baseline)", rapper_rate, "1.00"))
    for name, count, seconds in [("vesmer import", statements_in, min(import_seconds)),
                                 ("vesmer export", statements_exported, export_seconds),
                                 ("rdfdbd dump (via server)", statements_dumped, dump_seconds),
                                 ("rdfdbd restore (new store)", statements_dumped, min(restore_seconds))]:
        rate = count / seconds
        print("%-28s %12.0f %8.2f" % (name, rate, rate / rapper_rate))
    return 0


if __name__ == "__main__":
    sys.exit(main())
