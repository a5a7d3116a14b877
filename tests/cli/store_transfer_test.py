#!/usr/bin/env python3
"""Nothing lost between RDF files and the catalogue: import, dump, restore,
export and an online backup, on a SQLite store in a folder, with the server
running and without. Graphs are compared with blank nodes up to isomorphism
(rapper parses them when it is installed)."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import unittest

import end_to_end
import rdf_graphs

ARGS = None
DC = "http://purl.org/dc/elements/1.1/"
XSD = "http://www.w3.org/2001/XMLSchema#"

# Datatypes, language tags, nested blank nodes and a collection, integers
# beyond 32 bits, escapes and non-ASCII text.
CATALOGUE = """@prefix dc: <http://purl.org/dc/elements/1.1/> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
<luid:1> dc:title "chat"@en, "chat"@fr, "chat" ;
    dc:date "2024-05-01"^^xsd:date ;
    <urn:x:size> "4294967296"^^xsd:integer, -7 ;
    dc:creator [ dc:title "Artist A" ; dc:relation [ dc:title "deeper" ] ] ;
    <urn:x:tracks> ( <luid:2> <luid:3> ) .
<luid:2> dc:title "Say \\"Hi\\" \\\\ Bye\\tAgain", "Żurawie 夜の雪" .
"""


def rdfdbd(*args, input=None, expect=0, env=None):
    result = subprocess.run([ARGS.rdfdbd] + list(args), input=input, capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, **(env or {})))
    assert result.returncode == expect, (args, result.returncode, result.stderr)
    return result


class StoreServer:
    """rdfdbd on a data folder, on 127.0.0.1 and a free port."""

    def __init__(self, data, users_file=None):
        command = [ARGS.rdfdbd, "--listen", "127.0.0.1:0", "--data", data]
        if users_file:
            command += ["--users", users_file]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def vesmer(port, *args, input=None, expect=0, password=None):
    result = end_to_end.run(list(args), port, input=input, password=password)
    assert result.returncode == expect, (args, result.returncode, result.stderr)
    return result


class RoundTrip(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.folder.name, "data")

    def tearDown(self):
        self.folder.cleanup()

    def test_import_dump_restore_export_keep_the_graph(self):
        source = os.path.join(self.folder.name, "catalogue.ttl")
        with open(source, "w") as f:
            f.write(CATALOGUE)
        server = StoreServer(self.data)
        try:
            vesmer(server.port, "query", "create database foo")
            vesmer(server.port, "import", source)
            # The server holds the file: the dump goes through it.
            dumped = rdfdbd("dump", "--data", self.data).stdout
            single = rdfdbd("dump", "--data", self.data, "--database", "foo").stdout
            exported = vesmer(server.port, "export", "luid:1", "luid:2").stdout
        finally:
            server.stop()
        if rdf_graphs.shutil.which("rapper"):
            original = subprocess.run(["rapper", "-q", "-i", "turtle", "-o", "ntriples", source],
                                      capture_output=True, text=True, check=True).stdout
            expected = rdf_graphs.statements(original)
            self.assertTrue(rdf_graphs.isomorphic(rdf_graphs.statements(single), expected), single)
        quads = rdf_graphs.statements(dumped, "nquads")
        self.assertEqual({s[3] for s in quads}, {"<urn:rdfdbd:database:foo>"})
        self.assertTrue(rdf_graphs.isomorphic({s[:3] for s in quads}, rdf_graphs.statements(single)))
        self.assertIn('<luid:1> <%stitle> "chat"@fr .' % DC, single)
        self.assertIn('"4294967296"^^<%sinteger>' % XSD, single)

        # Into a new store, with no server on it; then the same graph again.
        copy = os.path.join(self.folder.name, "copy")
        restored = rdfdbd("restore", "--data", copy, input=dumped)
        self.assertIn("restored %d statements" % len(quads), restored.stderr)
        again = rdfdbd("dump", "--data", copy).stdout
        self.assertTrue(rdf_graphs.isomorphic(rdf_graphs.statements(again, "nquads"), quads))
        # Export keeps the subjects' descriptions; only datatypes and tags are not its to keep.
        server = StoreServer(copy)
        try:
            exported_again = vesmer(server.port, "export", "luid:1", "luid:2").stdout
        finally:
            server.stop()
        self.assertTrue(rdf_graphs.isomorphic(rdf_graphs.statements(exported_again),
                                              rdf_graphs.statements(exported)))
        self.assertEqual(len(rdf_graphs.statements(exported)), len(rdf_graphs.statements(single)) - 2)

    def test_restore_refuses_what_would_mix_or_lose_data(self):
        good = '<luid:1> <%stitle> "t" .\n' % DC
        # An address left by a server that has gone: the store is opened here.
        os.makedirs(self.data)
        with open(os.path.join(self.data, "rdfdbd.sqlite3.address"), "w") as f:
            f.write("127.0.0.1:1\n")
        rdfdbd("restore", "--data", self.data, "--database", "foo", input=good)
        cases = [
            (["--database", "foo"], good, "database not empty"),
            ([], good, "a statement without a graph; give --database"),
            ([], good[:-2] + "<urn:other:x> .\n", "names no database"),
            (["--database", "bar"], '<luid:1> <p:x> "%s" .\n' % ("x" * 2100), "statement cannot be read back"),
            (["--database", "bar"], good + "<luid:1> <p:x> .\n", "line 2: "),
        ]
        users = os.path.join(self.folder.name, "users")
        rdfdbd("passwd", "--users", users, "--admin", "admin", input="secret\n")
        rdfdbd("passwd", "--users", users, "--writer", "writer", input="secret\n")
        server = StoreServer(self.data, users)
        try:
            other = ["--store", "sqlite:" + os.path.join(self.folder.name, "other.sqlite3")]
            rdfdbd("restore", *other, "--database", "foo", input=good)
            # The other store is opened here; the data folder's server does the work itself.
            for via in [other, ["--data", self.data]]:
                for args, text, message in cases:
                    result = rdfdbd("restore", *via, *args, input=text, expect=1, env={"RDFDBD_PASSWORD": "secret"})
                    self.assertIn(message, result.stderr, (via, args))
            refused = rdfdbd("dump", "--data", self.data, "--user", "writer", expect=1,
                             env={"RDFDBD_PASSWORD": "secret"})
            self.assertIn("permission denied", refused.stderr)
            replaced = rdfdbd("restore", "--data", self.data, "--database", "foo", "--replace",
                              input='<luid:9> <%stitle> "new" .\n' % DC, env={"RDFDBD_PASSWORD": "secret"})
            self.assertIn("through the server", replaced.stderr)
            dumped = rdfdbd("dump", "--data", self.data, "--database", "foo", env={"RDFDBD_PASSWORD": "secret"})
            self.assertEqual(dumped.stdout, '<luid:9> <%stitle> "new" .\n' % DC)
        finally:
            server.stop()


class OnlineBackup(unittest.TestCase):
    def test_a_backup_while_writers_run_holds_every_acknowledged_statement(self):
        with tempfile.TemporaryDirectory() as folder:
            data = os.path.join(folder, "data")
            server = StoreServer(data)
            acknowledged = [[] for _ in range(3)]
            stop = threading.Event()

            def write(writer):
                n = 0
                while not stop.is_set():
                    command = "insert into foo (<luid:%d> <%stitle> \"w%d-%d\")" % (writer, DC, writer, n)
                    vesmer(server.port, "query", command)
                    acknowledged[writer].append("w%d-%d" % (writer, n))
                    n += 1

            try:
                vesmer(server.port, "query", "create database foo")
                writers = [threading.Thread(target=write, args=(i,)) for i in range(3)]
                for thread in writers:
                    thread.start()
                while min(len(a) for a in acknowledged) < 20:
                    stop.wait(0.01)
                before = [list(a) for a in acknowledged]
                backup = os.path.join(folder, "backup.sqlite3")
                rdfdbd("backup", "--data", data, backup)
                # The writers were never stopped: they go on.
                after = min(len(a) for a in acknowledged)
                while min(len(a) for a in acknowledged) < after + 10:
                    stop.wait(0.01)
                stop.set()
                for thread in writers:
                    thread.join()
            finally:
                stop.set()
                server.stop()
            self.assertEqual(os.stat(backup).st_mode & 0o777, 0o600)
            dumped = rdfdbd("dump", "--store", "sqlite:" + backup, "--database", "foo").stdout
            titles = {s[2].strip('"') for s in rdf_graphs.statements(dumped)}
            for writer in before:
                self.assertFalse(set(writer) - titles)
            self.assertEqual(rdfdbd("backup", "--store", "sqlite:" + backup, backup, expect=1).stderr,
                             "rdfdbd: %s exists; a backup goes into a new file\n" % backup)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesmer", required=True)
    parser.add_argument("--rdfdbd", required=True)
    parser.add_argument("--samples", required=True)
    ARGS, rest = parser.parse_known_args()
    end_to_end.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
