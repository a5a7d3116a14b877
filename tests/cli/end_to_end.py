#!/usr/bin/env python3
"""vesmer end to end against the development server rdfdbd.

Each command on the sample catalogue, the exit codes, where the password may
come from, and bad arguments. Run by CTest with the paths of the programs:
    end_to_end.py --vesmer PATH --rdfdbd PATH --samples DIR
"""
import argparse
import json
import os
import pty
import subprocess
import sys
import tempfile
import unittest

ARGS = None
DC = "http://purl.org/dc/elements/1.1/"
MM = "http://musicbrainz.org/mm/mm-2.1#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
PASSWORD = "s3cret pass"


class Server:
    """rdfdbd on 127.0.0.1 and a free port, in memory, with the sample catalogue."""

    def __init__(self, users_file=None):
        command = [ARGS.rdfdbd, "--listen", "127.0.0.1:0", "--memory",
                   "--load", "foo=" + os.path.join(ARGS.samples, "catalogue.ttl"),
                   "--load", "foo=" + os.path.join(ARGS.samples, "schema.ttl")]
        if users_file:
            command += ["--users", users_file]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.stop()
            raise RuntimeError("rdfdbd did not report its port")
        self.port = int(line)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run(args, port=None, env=None, password=None):
    """Runs vesmer with stdout piped (so tab-separated); VESMER_PASSWORD only as given."""
    environment = {k: v for k, v in os.environ.items() if k != "VESMER_PASSWORD"}
    if password is not None:
        environment["VESMER_PASSWORD"] = password
    environment.update(env or {})
    command = [ARGS.vesmer] + (["--port", str(port)] if port else []) + args
    result = subprocess.run(command, capture_output=True, text=True, env=environment, timeout=30)
    # A signal (a crash) shows as a negative code: never acceptable.
    assert result.returncode >= 0, "vesmer died of signal %d: %s" % (-result.returncode, result.stderr)
    return result


def rows(stdout):
    return [line.split("\t") for line in stdout.splitlines()]


class Commands(unittest.TestCase):
    """Every command on the sample catalogue, output checked as a script sees it."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def vesmer(self, *args, expect=0):
        result = run(list(args), self.server.port)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result

    def test_get_by_marker_and_by_uri(self):
        cases = [
            (["Song {LUID4711}.mp3", "dc:title", "dc:creator/dc:title"],
             [["dc:title", "Song of the Marker", "literal"], ["dc:creator/dc:title", "Kōri Ensemble", "literal"]]),
            (["music/{LUID1}/Winter {LUID4}.ogg", "dc:title"],
             [["dc:title", "Winterreise", "literal"], ["dc:title", "Winter Journey", "literal"]]),
            (["luid:1", "mm:trackNum", "dc:creator"],
             [["mm:trackNum", "1", "integer"], ["dc:creator", "luid:101", "resource"]]),
            (["luid:5", "dc:title"], []),
            # A TAB in a value stays inside its field.
            (["luid:8", "dc:title"], [["dc:title", 'Say "Hi" \\\\ Bye\\tAgain', "literal"]]),
        ]
        for args, expected in cases:
            out = rows(self.vesmer("get", *args).stdout)
            self.assertEqual(out[0], ["path", "value", "kind"])
            self.assertCountEqual(out[1:], expected, args)

    def test_get_failures(self):
        result = self.vesmer("get", "plain.mp3", "dc:title", expect=1)
        self.assertIn("no {LUID...} marker", result.stderr)
        result = self.vesmer("get", "luid:1", "x:", expect=1)
        self.assertIn("(code 400)", result.stderr)
        self.assertIn("vesmer: server: Empty local part of a QName.", result.stderr)

    def test_identify_exactly_needs_no_server(self):
        result = run(["--port", "1", "identify", "a/{LUID9}/Song {LUID4711}.mp3", "plain.mp3", "{LUID}.mp3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows(result.stdout), [["file", "identifier"], ["a/{LUID9}/Song {LUID4711}.mp3", "luid:4711"],
                                               ["plain.mp3", ""], ["{LUID}.mp3", "luid:"]])

    def test_identify_loosely_ranks_by_hits(self):
        result = self.vesmer("--json", "identify", "--loose",
                             "{artist=Anja Vesterlund} {title=Café Nocturne}.mp3", "Song {LUID4711}.mp3", "none.mp3")
        hits = [(r["identifier"], r["hits"]) for r in json.loads(result.stdout)]
        self.assertEqual(hits[0], ("luid:2", 2))
        self.assertEqual(hits[1:], [("luid:3", 1), ("luid:4711", 1)])

    def test_props_forward_and_reverse(self):
        out = rows(self.vesmer("props", "luid:1").stdout)
        self.assertEqual(out[0], ["property", "value", "kind", "value type"])
        self.assertCountEqual(out[1:], [
            [RDF_TYPE, MM + "Track", "resource", "http://www.w3.org/2002/07/owl#Class"],
            [DC + "title", "Harbour Lights", "literal", ""],
            [DC + "creator", "luid:101", "resource", MM + "Artist"],
            [MM + "trackNum", "1", "integer", ""],
            ["freedbid", "a50e1d0c", "literal", ""],
        ])
        out = rows(self.vesmer("props", "--reverse", "luid:101").stdout)
        self.assertEqual(out[0], ["property", "subject", "kind", "value type"])
        self.assertCountEqual([r[1] for r in out[1:]], ["luid:1", "luid:3", "luid:200"])

    def test_put_and_remove_change_what_get_and_props_see(self):
        self.vesmer("put", "luid:5", DC + "title", 'A "new" title')
        self.vesmer("put", "--integer", "luid:5", MM + "duration", "-5")
        self.vesmer("put", "--resource", "--reverse", "luid:5", DC + "creator", "luid:999")
        self.assertEqual(rows(self.vesmer("get", "luid:5", "dc:title", "mm:duration").stdout)[1:],
                         [["dc:title", 'A "new" title', "literal"], ["mm:duration", "-5", "integer"]])
        self.assertIn([DC + "creator", "luid:999", "resource", ""],
                      rows(self.vesmer("props", "--reverse", "luid:5").stdout))
        self.vesmer("remove", "luid:5", DC + "title", 'A "new" title')
        self.vesmer("remove", "--integer", "luid:5", MM + "duration", "-5")
        self.vesmer("remove", "--resource", "--reverse", "luid:5", DC + "creator", "luid:999")
        self.assertEqual(rows(self.vesmer("get", "luid:5", "dc:title", "mm:duration").stdout)[1:], [])
        self.assertNotIn("luid:999", self.vesmer("props", "--reverse", "luid:5").stdout)

    def test_instances_and_restrictions(self):
        out = rows(self.vesmer("instances", MM + "Artist").stdout)
        self.assertEqual(out[0], ["instance"])
        self.assertCountEqual(out[1:], [["luid:100"], ["luid:101"], ["luid:102"], ["luid:103"]])
        self.assertEqual(rows(self.vesmer("instances", MM + "Nothing").stdout), [["instance"]])

        out = rows(self.vesmer("restrictions", MM + "Track").stdout)
        self.assertEqual(out[0], ["property"])
        self.assertCountEqual(out[1:], [[DC + "title"], [DC + "creator"], [MM + "trackNum"], [MM + "duration"]])
        out = rows(self.vesmer("restrictions", "--label", "--max-cardinality", "--all-values-from",
                               MM + "Track").stdout)
        self.assertEqual(out[0], ["allValuesFrom", "label", "maxCardinality", "property"])
        self.assertCountEqual(out[1:], [["", "Title", "", DC + "title"],
                                        [MM + "Artist", "Creator", "", DC + "creator"],
                                        ["", "Track number", "1", MM + "trackNum"],
                                        ["", "Duration", "", MM + "duration"]])

    def test_query_prints_rows_under_the_select_header(self):
        out = self.vesmer("query", "select ?t ?c from foo where (<luid:3> <%stitle> ?t) (<luid:3> <%screator> ?c)"
                          % (DC, DC)).stdout
        self.assertEqual(rows(out)[0], ["t", "c"])
        self.assertCountEqual(rows(out)[1:], [["Duet for Two Shores", "luid:100"], ["Duet for Two Shores", "luid:101"]])
        # A constant in the select list names its own column.
        out = self.vesmer("query", "select ?t <luid:3> from foo where (<luid:3> <%stitle> ?t)" % DC).stdout
        self.assertEqual(rows(out), [["t", "luid:3"], ["Duet for Two Shores", "luid:3"]])
        self.assertEqual(self.vesmer("query", "insert into foo (<luid:9> <%stitle> \"x\")" % DC).stdout, "")
        self.assertEqual(self.vesmer("query", "delete from foo (<luid:9> <%stitle> \"x\")" % DC).stdout, "")
        result = self.vesmer("query", "select ?t frm foo", expect=1)
        self.assertRegex(result.stderr, r"vesmer: reading the reply to the command failed: .* \(code -2\)\nvesmer: server: ")

    def test_ls_shows_the_details_view(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ["Song {LUID4711}.mp3", "duet {LUID3}.flac", "Winter {LUID4}.ogg", "No title {LUID5}.mp3",
                         "notes.txt", "Lost {LUID77}.mp3"]:
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "Album {LUID202}"))
            self.assertEqual(rows(self.vesmer("ls", folder).stdout), [
                ["Name", "Vesmer Title", "Vesmer Author"],
                ["Album {LUID202}", "Snow Prints", "Kōri Ensemble"],
                ["duet {LUID3}.flac", "Duet for Two Shores", "Anja Vesterlund,The Quiet Harbour"],
                ["Lost {LUID77}.mp3", "", ""],
                ["No title {LUID5}.mp3", "", "Józef Kramárik"],
                ["notes.txt", "", ""],
                ["Song {LUID4711}.mp3", "Song of the Marker", "Kōri Ensemble"],
                ["Winter {LUID4}.ogg", "Winterreise,Winter Journey", "Józef Kramárik"],
            ])
            # JSON tells an entry without a marker (null) from one without a title ("").
            listing = {r["Name"]: r for r in json.loads(self.vesmer("--json", "ls", folder).stdout)}
            self.assertIsNone(listing["notes.txt"]["Vesmer Title"])
            self.assertEqual(listing["No title {LUID5}.mp3"]["Vesmer Title"], "")

    def test_a_terminal_gets_an_aligned_table(self):
        controller, terminal = pty.openpty()
        process = subprocess.run([ARGS.vesmer, "--port", str(self.server.port), "get", "luid:3", "dc:title",
                                  "dc:creator/dc:title"], stdout=terminal, stderr=subprocess.PIPE, timeout=30)
        os.close(terminal)
        output = os.read(controller, 65536).decode()
        os.close(controller)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(output.replace("\r\n", "\n"),
                         "path                 value                kind\n"
                         "dc:title             Duet for Two Shores  literal\n"
                         "dc:creator/dc:title  Anja Vesterlund      literal\n"
                         "dc:creator/dc:title  The Quiet Harbour    literal\n")


class Connections(unittest.TestCase):
    """Exit codes for a server that cannot be reached or refuses, and the password's sources."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.users = os.path.join(cls.folder.name, "users")
        subprocess.run([ARGS.rdfdbd, "passwd", "--users", cls.users, "admin"], input=PASSWORD + "\n",
                       text=True, check=True, capture_output=True)
        cls.server = Server(cls.users)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.cleanup()

    def password_file(self, name, text):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_the_password_comes_from_the_environment_or_a_file(self):
        good = self.password_file("good", PASSWORD + "\r\n")
        bad = self.password_file("bad", "wrong\n")
        cases = [
            ([], PASSWORD, 0),
            ([], None, 1),
            ([], "wrong", 1),
            (["--password-file", good], None, 0),
            (["--password-file", good], "wrong", 0),   # the file is the explicit choice
            (["--password-file", bad], PASSWORD, 1),
        ]
        for options, environment, code in cases:
            result = run(options + ["get", "luid:1", "dc:title"], self.server.port, password=environment)
            self.assertEqual(result.returncode, code, (options, environment, result.stderr))
            if code == 1:
                self.assertIn("Unauthorized access. (code -7)", result.stderr)
                self.assertIn("vesmer: server: ", result.stderr)

    def test_a_password_on_the_command_line_is_refused_unread(self):
        for args in [["--password", PASSWORD, "get", "luid:1", "dc:title"],
                     ["get", "luid:1", "dc:title", "--password=" + PASSWORD]]:
            result = run(args, self.server.port)
            self.assertEqual(result.returncode, 2)
            self.assertIn("VESMER_PASSWORD", result.stderr)
            self.assertNotIn(PASSWORD, result.stdout + result.stderr)

    def test_unreachable_or_refusing_servers(self):
        missing = os.path.join(self.folder.name, "missing")
        cases = [
            (["--port", "1"], "cannot connect to 127.0.0.1:1 as admin", "(code 6)"),
            (["--host", "a" * 64 + ".invalid"], "cannot connect", "(code 103)"),
            (["--port", str(self.server.port), "--password-file", missing], "cannot read the password file", ""),
            (["--port", str(self.server.port), "--db", "foo bar"], "cannot use the database name 'foo bar'", ""),
            (["--port", str(self.server.port), "--db", "nosuch"], "cannot read the values of 'dc:title' from <luid:1>",
             "(code -5)"),
        ]
        for options, action, code in cases:
            result = run(options + ["get", "luid:1", "dc:title"], password=PASSWORD)
            self.assertEqual(result.returncode, 1, options)
            self.assertIn("vesmer: " + action, result.stderr)
            self.assertIn(code, result.stderr)
            self.assertEqual(result.stdout, "")


class Arguments(unittest.TestCase):
    """Help and bad arguments need no server and never crash."""

    def test_help_for_every_command(self):
        cases = [(["--help"], "usage: vesmer [OPTIONS]"), (["help"], "usage: vesmer [OPTIONS]")]
        for command in ["get", "identify", "props", "put", "remove", "instances", "restrictions", "query", "ls"]:
            cases += [([command, "--help"], "usage: vesmer " + command), (["help", command], "usage: vesmer " + command)]
        for args, start in cases:
            result = run(args)
            self.assertEqual(result.returncode, 0, args)
            self.assertTrue(result.stdout.startswith(start), args)

    def test_bad_arguments_get_a_usage_message(self):
        cases = [[], ["frobnicate"], ["get"], ["get", "x"], ["props"], ["put", "a", "b"],
                 ["put", "--integer", "a", "b", "seven"], ["put", "--reverse", "a", "b", "c"],
                 ["ls", "a", "b"], ["ls", "--loose"], ["--port", "0", "ls"], ["--port"], ["query"],
                 ["identify", "--json=1", "x"], ["restrictions", "C", "--label=1"], ["\xff"]]
        for args in cases:
            result = run(args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn("usage: vesmer", result.stderr)
            self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesmer", required=True)
    parser.add_argument("--rdfdbd", required=True)
    parser.add_argument("--samples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
