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
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import rdf_graphs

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
        self.process.stdout.close()


EMPTY_CONFIG = tempfile.mkdtemp(prefix="vesmer-e2e-config-")


def environment_for(password=None, env=None):
    """The environment without the user's VESMER_* settings or config file."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VESMER_")}
    environment["XDG_CONFIG_HOME"] = EMPTY_CONFIG
    if password is not None:
        environment["VESMER_PASSWORD"] = password
    environment.update(env or {})
    return environment


def run(args, port=None, env=None, password=None, stdout=None, input=None):
    """Runs vesmer with stdout piped (so tab-separated); VESMER_PASSWORD only as given."""
    command = [ARGS.vesmer] + (["--port", str(port)] if port else []) + args
    result = subprocess.run(command, stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=environment_for(password, env), timeout=30, input=input)
    # A signal (a crash) shows as a negative code: never acceptable.
    assert result.returncode >= 0, "vesmer died of signal %d: %s" % (-result.returncode, result.stderr)
    return result


def read_terminal(controller):
    """All a pseudo-terminal's other side wrote, once that side is closed (the kernel may pass it on in
    pieces, so one read can come back with only the first)."""
    text = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # EIO: nothing more will come
            break
        if not chunk:
            break
        text += chunk
    return text.decode()


def rows(stdout):
    return [line.split("\t") for line in stdout.splitlines()]


class SampleServerTest(unittest.TestCase):
    """A server with the sample catalogue for the whole class, and vesmer run against it."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def vesmer(self, *args, expect=0, input=None):
        result = run(list(args), self.server.port, input=input)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result


class Commands(SampleServerTest):
    """Every command on the sample catalogue, output checked as a script sees it."""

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
        cases = [
            (["plain.mp3", "dc:title"], 2, "vesmer: 'plain.mp3' is neither a file name with a {LUID...} marker nor a URI"),
            (["{LUID}.mp3", "dc:title"], 2, "vesmer: '{LUID}.mp3': its {LUID...} marker holds no number"),
            (["luid:1", "x:"], 2, "vesmer: cannot parse the path 'x:' at character 3: Empty local part of a QName. "
                                  "(the path language: PATHS.md in share/doc/Vesmer)\n"),
            (["luid:1> ?p ?o) (<luid:2", "dc:title"], 2,
             "vesmer: the URI 'luid:1> ?p ?o) (<luid:2' cannot be sent: it holds '>' at position 7"),
            (["luid:1 x", "dc:title"], 2, "cannot be sent: it holds a space at position 7"),
        ]
        for args, code, message in cases:
            result = self.vesmer("get", *args, expect=code)
            self.assertIn(message, result.stderr)
            self.assertEqual(result.stdout, "")

    def test_a_record_that_does_not_exist_is_told(self):
        result = self.vesmer("get", "Lost {LUID77}.mp3", "dc:title")
        self.assertEqual(rows(result.stdout), [["path", "value", "kind"]])
        self.assertEqual(result.stderr, "vesmer: no record <luid:77> in the database 'foo'\n")
        # A record without the asked values exists all the same.
        self.assertEqual(self.vesmer("get", "luid:5", "dc:title").stderr, "")

    def test_identify_exactly_needs_no_server(self):
        result = run(["--port", "1", "identify", "a/{LUID9}/Song {LUID4711}.mp3", "plain.mp3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows(result.stdout), [["file", "identifier"], ["a/{LUID9}/Song {LUID4711}.mp3", "luid:4711"],
                                               ["plain.mp3", ""]])

    def test_identify_refuses_markers_without_a_number_unless_asked(self):
        for name, identifier in [("{LUID}.mp3", "luid:"), ("{LUID 12}.mp3", "luid: 12")]:
            result = run(["--port", "1", "identify", name])
            self.assertEqual(result.returncode, 2, name)
            self.assertIn("its {LUID...} marker holds no number (--any-marker takes it as '%s')" % identifier,
                          result.stderr)
            result = run(["--port", "1", "identify", "--any-marker", name])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(rows(result.stdout)[1], [name, identifier])

    def test_identify_loosely_ranks_by_hits(self):
        result = self.vesmer("--json", "identify", "--loose",
                             "{artist=Anja Vesterlund} {title=Café Nocturne}.mp3", "Song {LUID4711}.mp3", "none.mp3")
        hits = [(r["identifier"], r["hits"]) for r in json.loads(result.stdout)]
        self.assertEqual(hits[0], ("luid:2", 2))
        self.assertEqual(hits[1:], [("luid:3", 1), ("luid:4711", 1)])

    def test_props_forward_and_reverse(self):
        out = rows(self.vesmer("props", "luid:1").stdout)
        self.assertEqual(out[0], ["property", "value", "kind", "value_type"])
        self.assertCountEqual(out[1:], [
            ["rdf:type", "mm:Track", "resource", "owl:Class"],
            ["dc:title", "Harbour Lights", "literal", ""],
            ["dc:creator", "luid:101", "resource", "mm:Artist"],
            ["mm:trackNum", "1", "integer", ""],
            ["mm:freedbid", "a50e1d0c", "literal", ""],
        ])
        out = rows(self.vesmer("--full-uris", "props", "luid:1").stdout)
        self.assertIn([RDF_TYPE, MM + "Track", "resource", "http://www.w3.org/2002/07/owl#Class"], out)
        self.assertIn([DC + "title", "Harbour Lights", "literal", ""], out)
        out = rows(self.vesmer("props", "--reverse", "luid:101").stdout)
        self.assertEqual(out[0], ["property", "subject", "kind", "value_type"])
        self.assertCountEqual([r[1] for r in out[1:]], ["luid:1", "luid:3", "luid:200"])

    def test_every_command_takes_a_file_name_a_uri_or_luid(self):
        for resource in ["luid:1", "Harbour {LUID1}.mp3", "music/Harbour {LUID1}.mp3"]:
            out = rows(self.vesmer("props", resource).stdout)
            self.assertIn(["dc:title", "Harbour Lights", "literal", ""], out, resource)
            out = rows(self.vesmer("get", resource, "dc:title").stdout)
            self.assertEqual(out[1:], [["dc:title", "Harbour Lights", "literal"]], resource)
        self.vesmer("put", "--resource", "New {LUID9001}.mp3", "dc:creator", "Artist {LUID103}")
        self.assertEqual(rows(self.vesmer("get", "luid:9001", "dc:creator").stdout)[1:],
                         [["dc:creator", "luid:103", "resource"]])
        self.vesmer("remove", "--resource", "luid:9001", DC + "creator", "luid:103")
        self.assertEqual(rows(self.vesmer("instances", "mm:Artist").stdout)[1:],
                         rows(self.vesmer("instances", MM + "Artist").stdout)[1:])

    def test_put_asks_what_a_value_that_looks_like_a_uri_is(self):
        result = self.vesmer("put", "luid:9001", "dc:creator", "luid:103", expect=2)
        self.assertIn("looks like a URI: give --resource to link to it, or --literal to store it as text",
                      result.stderr)
        self.assertEqual(rows(self.vesmer("props", "luid:9001").stdout)[1:], [])
        self.vesmer("put", "--literal", "luid:9001", "dc:title", "luid:103")
        self.assertEqual(rows(self.vesmer("get", "luid:9001", "dc:title").stdout)[1:],
                         [["dc:title", "luid:103", "literal"]])
        self.vesmer("remove", "luid:9001", "dc:title", "luid:103")

    def test_removing_a_statement_that_is_not_there_is_told(self):
        cases = [
            (["luid:5", "dc:title", "never there"]),
            (["--integer", "luid:5", "mm:trackNum", "77"]),
            (["--resource", "--reverse", "luid:5", "dc:creator", "luid:999"]),
            (["luid:5", "dc:title", 'with "quotes" \\ and\ttab']),
        ]
        for args in cases:
            result = self.vesmer("remove", *args)
            self.assertEqual(result.stderr, "vesmer: the statement is not in the database 'foo'; nothing was removed\n")
        self.vesmer("put", "luid:5", "dc:title", 'with "quotes" \\ and\ttab')
        self.assertEqual(self.vesmer("remove", "luid:5", "dc:title", 'with "quotes" \\ and\ttab').stderr, "")
        self.assertEqual(rows(self.vesmer("get", "luid:5", "dc:title").stdout)[1:], [])

    def test_put_and_remove_change_what_get_and_props_see(self):
        self.vesmer("put", "luid:5", DC + "title", 'A "new" title')
        self.vesmer("put", "--integer", "luid:5", MM + "duration", "-5")
        self.vesmer("put", "--resource", "--reverse", "luid:5", DC + "creator", "luid:999")
        self.assertEqual(rows(self.vesmer("get", "luid:5", "dc:title", "mm:duration").stdout)[1:],
                         [["dc:title", 'A "new" title', "literal"], ["mm:duration", "-5", "integer"]])
        self.assertIn(["dc:creator", "luid:999", "resource", ""],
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
        self.assertCountEqual(out[1:], [["dc:title"], ["dc:creator"], ["mm:trackNum"], ["mm:duration"]])
        out = rows(self.vesmer("--full-uris", "restrictions", "--label", "--max-cardinality", "--all-values-from",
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
            listing = {r["name"]: r for r in json.loads(self.vesmer("--json", "ls", folder).stdout)}
            self.assertIsNone(listing["notes.txt"]["vesmer_title"])
            self.assertEqual(listing["No title {LUID5}.mp3"]["vesmer_title"], "")

    def test_ls_recursive_walks_subfolders_after_their_parent(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "b", "inner {LUID1}"))
            os.mkdir(os.path.join(folder, "a"))
            for name in ["a/Song {LUID4711}.mp3", "b/inner {LUID1}/x.txt", "top {LUID3}.flac"]:
                open(os.path.join(folder, name), "w").close()
            os.symlink(folder, os.path.join(folder, "a", "loop"))
            self.assertEqual([r[0] for r in rows(self.vesmer("ls", "-R", folder).stdout)], [
                "Name", "a", "b", "top {LUID3}.flac", "a/loop", "a/Song {LUID4711}.mp3", "b/inner {LUID1}",
                "b/inner {LUID1}/x.txt"])
            self.assertIn(["b/inner {LUID1}", "Harbour Lights", "The Quiet Harbour"],
                          rows(self.vesmer("ls", "--recursive", folder).stdout))

    def test_ls_shows_every_entry_and_marks_the_one_whose_query_fails(self):
        # The server refuses the queries of one record; every other query has a header and no value.
        server = ScriptedReplies([(b"login ", b"#0\n"), (b"<luid:900>", b"#-4:server failed:on purpose\n"),
                                  (b"", b"?v\t\n#0\n")])
        try:
            with tempfile.TemporaryDirectory() as folder:
                os.makedirs(os.path.join(folder, "sub"))
                for name in ["a {LUID3}.flac", "b {LUID900}.mp3", "c {LUID 12}.mp3", "d {LUID4}.ogg",
                             "sub/e {LUID900}.flac", "sub/f {LUID5}.mp3"]:
                    open(os.path.join(folder, name), "w").close()
                result = run(["--port", str(server.port), "ls", "-R", folder])
                listing = json.loads(run(["--port", str(server.port), "--json", "ls", folder]).stdout)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(rows(result.stdout), [
                ["Name", "Vesmer Title", "Vesmer Author"],
                ["sub", "", ""],
                ["a {LUID3}.flac", "", ""],
                ["b {LUID900}.mp3", "(failed)", "(failed)"],
                ["c {LUID 12}.mp3", "", ""],  # a marker no URI holds as it is: unmarked, nothing sent
                ["d {LUID4}.ogg", "", ""],
                ["sub/e {LUID900}.flac", "(failed)", "(failed)"],
                ["sub/f {LUID5}.mp3", "", ""],
            ])
            self.assertIn("vesmer: 'b {LUID900}.mp3': cannot read the values of 'dc:title' from <luid:900>: "
                          "RDFDB encountered an error. (code -4)\nvesmer: server: server failed\n",
                          result.stderr)
            self.assertIn("vesmer: server: on purpose\n", result.stderr)
            self.assertNotIn("luid: 12", result.stderr)
            self.assertTrue(result.stderr.endswith("vesmer: 2 entries could not be read (told above; their cells "
                                                   "show (failed))\n"), result.stderr)
            self.assertIsNone({r["name"]: r for r in listing}["c {LUID 12}.mp3"]["vesmer_title"])
        finally:
            server.stop()

    def test_a_terminal_sees_progress_for_a_large_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            for i in range(400):
                open(os.path.join(folder, "file %03d.txt" % i), "w").close()
            controller, terminal = pty.openpty()
            process = subprocess.run([ARGS.vesmer, "ls", folder], stdout=subprocess.PIPE, stderr=terminal,
                                     timeout=30, env=environment_for())
            os.close(terminal)
            progress = read_terminal(controller)
            os.close(controller)
            self.assertEqual(process.returncode, 0)
            self.assertIn("400 of 400 entries", progress)
            self.assertEqual(len(process.stdout.splitlines()), 401)  # the rows stay apart from the progress

    def test_a_terminal_gets_an_aligned_table(self):
        controller, terminal = pty.openpty()
        process = subprocess.run([ARGS.vesmer, "--port", str(self.server.port), "get", "luid:3", "dc:title",
                                  "dc:creator/dc:title"], stdout=terminal, stderr=subprocess.PIPE, timeout=30)
        os.close(terminal)
        output = read_terminal(controller)
        os.close(controller)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(output.replace("\r\n", "\n"),
                         "path                 value                kind\n"
                         "dc:title             Duet for Two Shores  literal\n"
                         "dc:creator/dc:title  Anja Vesterlund      literal\n"
                         "dc:creator/dc:title  The Quiet Harbour    literal\n")


class Connections(unittest.TestCase):
    """Exit codes and messages for a server that cannot be reached or refuses, and the password's sources."""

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
        env_hint = "vesmer: login refused for admin — check the user name and VESMER_PASSWORD\n"
        cases = [
            ([], PASSWORD, 0, ""),
            ([], None, 3, env_hint),
            ([], "wrong", 3, env_hint),
            (["--password-file", good], None, 0, ""),
            (["--password-file", good], "wrong", 0, ""),   # the file is the explicit choice
            (["--password-file", bad], PASSWORD, 3,
             "vesmer: login refused for admin — check the user name and the password (from --password-file %s)\n"
             % bad),
            (["--user", "nobody"], PASSWORD, 3,
             "vesmer: login refused for nobody — check the user name and VESMER_PASSWORD\n"),
        ]
        for options, environment, code, message in cases:
            result = run(options + ["get", "luid:1", "dc:title"], self.server.port, password=environment)
            self.assertEqual(result.returncode, code, (options, environment, result.stderr))
            self.assertEqual(result.stderr, message)

    def test_a_password_on_the_command_line_is_refused_unread(self):
        for args in [["--password", PASSWORD, "get", "luid:1", "dc:title"],
                     ["get", "luid:1", "dc:title", "--password=" + PASSWORD]]:
            result = run(args, self.server.port)
            self.assertEqual(result.returncode, 2)
            self.assertIn("VESMER_PASSWORD", result.stderr)
            self.assertNotIn(PASSWORD, result.stdout + result.stderr)

    def test_unreachable_or_refusing_servers(self):
        missing = os.path.join(self.folder.name, "missing")
        port = str(self.server.port)
        cases = [
            (["--port", "1"], 3,
             "vesmer: cannot connect to 127.0.0.1:1: connection refused — is the server running? (see --host/--port)\n"),
            (["--port", port, "--password-file", missing], 2,
             "vesmer: cannot read the password file '%s': No such file or directory\n" % missing),
            (["--port", port, "--db", "foo bar"], 2,
             "vesmer: the database name 'foo bar' (from --db) cannot be sent: only letters, digits, _ - . are allowed\n"),
            (["--port", port, "--db", "nosuch"], 1, "vesmer: no such database 'nosuch' on 127.0.0.1:%s (see --db)\n" % port),
            (["--host", "127.0.0.1:" + port], 2,
             "vesmer: the host '127.0.0.1:%s' (from --host) holds a port: give the port apart (--port or VESMER_PORT)\n"
             % port),
        ]
        for options, code, message in cases:
            result = run(options + ["get", "luid:1", "dc:title"], password=PASSWORD)
            self.assertEqual(result.returncode, code, options)
            self.assertEqual(result.stderr, message)
            self.assertEqual(result.stdout, "")


class NotAServer:
    """A listener on 127.0.0.1 that answers every connection with a line no RDFDB server sends."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            try:
                self.take(connection)
            except OSError:  # a client that reset the connection must not end the serving thread
                connection.close()

    def take(self, connection):
        with connection:
            connection.sendall(b"HTTP/1.0 400 Bad Request\r\n\r\n")
            connection.shutdown(socket.SHUT_WR)
            while connection.recv(4096):
                pass

    def stop(self):
        # Shutting the listener down wakes the serving thread's accept; only once that thread has ended is
        # the descriptor closed, so that it can never accept on a later listener given the same number.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.thread.join(timeout=10)
        self.listener.close()


class SilentAfterLogin(NotAServer):
    """A server that takes the login and then never answers again: frozen, as the client sees it."""

    def take(self, connection):
        threading.Thread(target=self.hold, args=(connection,), daemon=True).start()

    def hold(self, connection):
        with connection:
            received = b""
            while b" </>\n" not in received:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                received += chunk
            connection.sendall(b"#0\n")
            while connection.recv(4096):
                pass


class ScriptedReplies(SilentAfterLogin):
    """A server that answers each command with the reply of the first key it contains."""

    def __init__(self, replies):
        self.replies = replies
        super().__init__()

    def hold(self, connection):
        with connection:
            received = b""
            while True:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                received += chunk
                while b" </>\n" in received:
                    command, received = received.split(b" </>\n", 1)
                    reply = next((r for key, r in self.replies if key in command), b"#0\n")
                    connection.sendall(reply)


class BannerThenClose(NotAServer):
    """A listener that greets each connection with a banner and closes at once, unread data and all (a reset)."""

    def take(self, connection):
        connection.sendall(b"SSH-2.0-OpenSSH_9.2\r\n")
        connection.close()


class WrongServer(unittest.TestCase):
    def test_a_port_that_speaks_something_else(self):
        for kind in [NotAServer, BannerThenClose]:
            other = kind()
            try:
                for _ in range(3):  # the reset may come before or after the login is sent
                    result = run(["--port", str(other.port), "get", "luid:1", "dc:title"])
                    self.assertEqual(result.returncode, 3, result.stderr)
                    self.assertEqual(result.stderr, "vesmer: cannot log in to 127.0.0.1:%d: the connection ended "
                                                    "without an RDFDB answer — is this the right port? (see "
                                                    "--host/--port)\n" % other.port, kind.__name__)
            finally:
                other.stop()


class TimeLimits(unittest.TestCase):
    """A server that is gone or frozen ends the command with exit status 3 instead of holding it."""

    def test_a_stopped_server_and_a_frozen_one(self):
        stopped = Server()
        port = stopped.port
        stopped.stop()
        frozen = Server()
        os.kill(frozen.process.pid, signal.SIGSTOP)
        try:
            cases = [
                (["--port", str(port)], {},
                 "vesmer: cannot connect to 127.0.0.1:%d: connection refused — is the server running? "
                 "(see --host/--port)\n" % port),
                (["--port", str(frozen.port), "--timeout", "0.5"], {},
                 "vesmer: cannot connect to 127.0.0.1:%d: no answer within 0.5 s — is the server frozen or the "
                 "address wrong? (see --timeout)\n" % frozen.port),
                (["--port", str(frozen.port)], {"VESMER_TIMEOUT": "0.3"},
                 "vesmer: cannot connect to 127.0.0.1:%d: no answer within 0.3 s — is the server frozen or the "
                 "address wrong? (see --timeout)\n" % frozen.port),
            ]
            for options, env, message in cases:
                started = time.monotonic()
                result = run(options + ["get", "luid:1", "dc:title"], env=env)
                self.assertLess(time.monotonic() - started, 10, options)
                self.assertEqual(result.returncode, 3, options)
                self.assertEqual(result.stderr, message)
        finally:
            os.kill(frozen.process.pid, signal.SIGCONT)
            frozen.stop()

    def test_a_server_that_stops_answering_while_a_command_runs(self):
        server = SilentAfterLogin()
        folder = tempfile.TemporaryDirectory()
        open(os.path.join(folder.name, "Song {LUID1}.mp3"), "w").close()
        try:
            cases = [
                (["import", "-"], '<luid:1> <http://purl.org/dc/elements/1.1/title> "t" .\n'),
                (["get", "luid:1", "dc:title"], None),
                (["ls", folder.name], None),
            ]
            for args, stdin in cases:
                started = time.monotonic()
                result = run(["--port", str(server.port), "--timeout", "0.5"] + args, input=stdin)
                self.assertLess(time.monotonic() - started, 10, args)
                self.assertEqual(result.returncode, 3, (args, result.stderr))
                self.assertEqual(result.stderr, "vesmer: the server at 127.0.0.1:%d did not answer within 0.5 s "
                                                "(see --timeout)\n" % server.port, args)
        finally:
            server.stop()
            folder.cleanup()


class Settings(unittest.TestCase):
    """Options, environment, config file and defaults, and what `vesmer config` tells of them."""

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        os.mkdir(os.path.join(self.home.name, "vesmer"))
        self.config = os.path.join(self.home.name, "vesmer", "config")

    def tearDown(self):
        self.home.cleanup()

    def write_config(self, text, mode=0o600):
        with open(self.config, "w") as f:
            f.write(text)
        os.chmod(self.config, mode)

    def config_rows(self, args=(), env=None):
        environment = {"XDG_CONFIG_HOME": self.home.name}
        environment.update(env or {})
        result = run(list(args) + ["config"], env=environment)
        self.assertEqual(result.returncode, 0, result.stderr)
        return {r[0]: r[1:] for r in rows(result.stdout)[1:]}

    def test_each_setting_comes_from_the_first_place_that_holds_it(self):
        self.write_config("# test\nhost = file-host\nport = 7010\ndb = filedb\nuser = file-user\npassword = x\n")
        settings = self.config_rows(["--host", "opt-host"], {"VESMER_PORT": "7020", "VESMER_USER": "env-user"})
        self.assertEqual(settings["host"], ["opt-host", "--host"])
        self.assertEqual(settings["port"], ["7020", "VESMER_PORT"])
        self.assertEqual(settings["db"], ["filedb", self.config + " line 4"])
        self.assertEqual(settings["user"], ["env-user", "VESMER_USER"])
        self.assertEqual(settings["password"], ["set", self.config + " line 6"])
        self.assertEqual(settings["timeout"], ["30", "default"])
        self.assertEqual(settings["config file"], [self.config, ""])
        os.remove(self.config)
        settings = self.config_rows()
        self.assertEqual(settings["password"], ["unset", "default"])
        self.assertEqual(settings["host"], ["127.0.0.1", "default"])

    def test_the_config_file_is_used_to_connect(self):
        server = Server()
        try:
            self.write_config("port = %d\n" % server.port)
            result = run(["get", "luid:1", "dc:title"], env={"XDG_CONFIG_HOME": self.home.name})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(rows(result.stdout)[1:], [["dc:title", "Harbour Lights", "literal"]])
        finally:
            server.stop()

    def test_a_password_in_a_file_others_may_read_is_refused(self):
        self.write_config("password = s3cret\n", 0o644)
        result = run(["config"], env={"XDG_CONFIG_HOME": self.home.name})
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "vesmer: %s line 1: a password is taken only from a file that no one but its "
                                        "owner may read (chmod 600 %s)\n" % (self.config, self.config))
        self.assertNotIn("s3cret", result.stderr)
        self.write_config("host = h\n", 0o644)   # without a password it may be read by all
        self.assertEqual(self.config_rows()["host"], ["h", self.config + " line 1"])

    def test_bad_settings_are_usage_errors(self):
        cases = [
            ("port = seven\n", {}, "vesmer: the port 'seven' (from %s line 1) is no number from 1 to 65535\n"),
            ("colour = blue\n", {}, "vesmer: %s line 1: unknown setting 'colour' (host, port, db, user, password, "
                                    "timeout)\n"),
            ("", {"VESMER_TIMEOUT": "soon"},
             "vesmer: the time limit 'soon' (from VESMER_TIMEOUT) is no number of seconds from 0 to 86400\n"),
            ("", {"VESMER_HOST": "db1:7001"},
             "vesmer: the host 'db1:7001' (from VESMER_HOST) holds a port: give the port apart (--port or VESMER_PORT)\n"),
        ]
        for text, env, message in cases:
            self.write_config(text)
            environment = {"XDG_CONFIG_HOME": self.home.name}
            environment.update(env)
            result = run(["get", "luid:1", "dc:title"], env=environment)
            self.assertEqual(result.returncode, 2, text)
            self.assertEqual(result.stderr, message.replace("%s", self.config))


class Output(SampleServerTest):
    """Write errors on standard output, and a reader that goes away."""

    def test_a_full_disk_is_an_error(self):
        cases = [["--version"], ["--help"], ["config"], ["get", "luid:1", "dc:title"], ["props", "luid:1"],
                 ["ls", ARGS.samples], ["--json", "ls", ARGS.samples], ["export", "luid:1"]]
        for args in cases:
            with open("/dev/full", "w") as full:
                result = run(args, self.server.port, stdout=full)
            self.assertEqual(result.returncode, 1, args)
            self.assertEqual(result.stderr, "vesmer: cannot write the output: No space left on device\n", args)

    def test_a_closed_pipe_ends_ls_quietly(self):
        with tempfile.TemporaryDirectory() as folder:
            for i in range(4000):
                open(os.path.join(folder, "a rather long file name to fill the pipe %05d.txt" % i), "w").close()
            process = subprocess.Popen([ARGS.vesmer, "ls", folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=environment_for())
            first = process.stdout.readline()
            process.stdout.close()
            stderr = process.stderr.read()
            process.wait(timeout=30)
            self.assertEqual(first, b"Name\tVesmer Title\tVesmer Author\n")
            self.assertEqual(process.returncode, 1)
            self.assertEqual(stderr, b"")


class ImportExport(SampleServerTest):
    """Export then import into an empty database gives the same statements; refusals name their line."""

    RESOURCES = ["luid:1", "luid:2", "luid:3", "luid:4", "luid:5", "luid:8", "luid:101", "luid:200", "luid:4711"]

    def test_export_then_import_gives_the_same_statements(self):
        exported = self.vesmer("export", *self.RESOURCES).stdout
        self.assertIn('<luid:8> <http://purl.org/dc/elements/1.1/title> "Say \\"Hi\\" \\\\ Bye\\tAgain" .\n', exported)
        self.assertIn('<luid:1> <http://musicbrainz.org/mm/mm-2.1#trackNum> '
                      '"1"^^<http://www.w3.org/2001/XMLSchema#integer> .\n', exported)
        self.vesmer("query", "create database copy")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "dump.nt")
            with open(path, "w") as f:
                f.write(exported)
            result = self.vesmer("--db", "copy", "import", path)
            self.assertEqual(result.stdout, "%d statements added\n" % len(exported.splitlines()))
        again = self.vesmer("--db", "copy", "export", *self.RESOURCES).stdout
        self.assertTrue(rdf_graphs.isomorphic(rdf_graphs.statements(again), rdf_graphs.statements(exported)))
        listing = json.loads(self.vesmer("--db", "copy", "--json", "export", "luid:1").stdout)
        self.assertIn({"subject": "luid:1", "property": MM + "trackNum", "value": 1, "kind": "integer"}, listing)

    def test_export_of_a_folder_takes_its_marked_files(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ["Song {LUID4711}.mp3", "notes.txt", "{LUID}.mp3"]:
                open(os.path.join(folder, name), "w").close()
            out = self.vesmer("export", "--folder", folder).stdout
            self.assertEqual({line.split(" ")[0] for line in out.splitlines()}, {"<luid:4711>"})
        # Subfolders are not looked into (a marked one is a resource of its own): a folder of unmarked
        # folders exports nothing, and says so.
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "Album"))
            open(os.path.join(folder, "Album", "Song {LUID4711}.mp3"), "w").close()
            result = self.vesmer("export", "--folder", folder)
            self.assertEqual(result.stdout, "")
            self.assertEqual(result.stderr, "vesmer: no entry of '%s' has a numbered {LUID...} marker (its subfolders "
                                            "are not looked into); nothing was exported\n" % folder)

    def test_turtle_from_stdin_in_batches(self):
        self.vesmer("query", "create database turtle")
        lines = ["@prefix dc: <http://purl.org/dc/elements/1.1/> ."]
        lines += ["<luid:%d> dc:title \"Title %d\"@en ." % (i, i) for i in range(1200)]
        result = self.vesmer("--db", "turtle", "import", "-", input="\n".join(lines) + "\n")
        self.assertEqual(result.stdout, "1200 statements added\n")
        out = rows(self.vesmer("--db", "turtle", "get", "luid:1199", "dc:title").stdout)
        self.assertEqual(out[1:], [["dc:title", "Title 1199", "literal"]])

    def test_what_cannot_be_read_is_no_empty_import(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [(folder, 1, "vesmer: cannot read '%s'; nothing was added\n" % folder),
                     (os.path.join(folder, "missing.nt"), 2,
                      "vesmer: cannot open '%s' to import it: No such file or directory\n"
                      % os.path.join(folder, "missing.nt"))]
            for path, code, message in cases:
                result = self.vesmer("import", path, expect=code)
                self.assertEqual(result.stderr, message)

    def test_import_stops_at_the_first_refusal_with_its_line(self):
        self.vesmer("query", "create database refusing")
        good = ["<luid:%d> <http://purl.org/dc/elements/1.1/title> \"t%d\" ." % (i, i) for i in range(600)]
        bad = '<luid:9> <http://purl.org/dc/elements/1.1/title> "x"^^<http://www.w3.org/2001/XMLSchema#integer> .'
        cases = [
            # The first batch of 500 is in; the refused one's statements before line 553 are not.
            (good[:552] + [bad] + good[552:], 500,
             "vesmer: stdin line 553: the server refused the statement (not an integer literal: x); "
             "the 500 statements before its batch were added\n"),
            (good[:3] + ["<luid:1> <dc:title> \"unterminated ."], 0, "vesmer: stdin: line 4: "),
        ]
        for lines, kept, message in cases:
            self.vesmer("query", "drop database refusing")
            self.vesmer("query", "create database refusing")
            result = self.vesmer("--db", "refusing", "import", "-", expect=1, input="\n".join(lines) + "\n")
            self.assertTrue(result.stderr.startswith(message), result.stderr)
            count = self.vesmer("--db", "refusing", "query",
                                "select ?s from refusing where (?s <http://purl.org/dc/elements/1.1/title> ?t)").stdout
            self.assertEqual(len(rows(count)) - 1, kept)


class DatabaseTest(SampleServerTest):
    """Tests that make databases of their own on the sample server and import into them."""

    def fresh_database(self, name):
        run(["query", "drop database " + name], self.server.port)
        self.vesmer("query", "create database " + name)

    def count(self, database):
        out = self.vesmer("--db", database, "query", "select ?s ?p ?o from %s where (?s ?p ?o)" % database).stdout
        return len(rows(out)) - 1

    def import_text(self, database, name, text, *options, expect=0):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(text.encode() if isinstance(text, str) else text)
            return self.vesmer("--db", database, "import", *options, path, expect=expect), path


class ImportKeepsTheGraph(DatabaseTest):
    """An import adds the graph its file holds, or nothing of a file it refuses."""

    def test_separate_imports_keep_their_blank_nodes(self):
        self.fresh_database("artists")
        for luid, artist in [(501, "Artist A"), (502, "Artist B")]:
            text = '@prefix dc: <%s> .\n<luid:%d> dc:creator [ dc:title "%s" ] .\n' % (DC, luid, artist)
            self.assertEqual(self.import_text("artists", "addr.ttl", text)[0].stdout, "2 statements added\n")
        out = rows(self.vesmer("--db", "artists", "get", "luid:501", "dc:creator/dc:title").stdout)
        self.assertEqual([r[1] for r in out[1:]], ["Artist A"])
        # The same file twice is two blank nodes, as a merge of two graphs is.
        text = '<luid:503> <%screator> [ <%stitle> "C" ] .\n' % (DC, DC)
        self.import_text("artists", "c.ttl", text)
        self.import_text("artists", "c.ttl", text)
        out = rows(self.vesmer("--db", "artists", "get", "luid:503", "dc:creator/dc:title").stdout)
        self.assertEqual([r[1] for r in out[1:]], ["C", "C"])

    def test_refused_files_add_nothing_and_name_their_line(self):
        title = "<luid:1> <%stitle> " % DC
        good = "".join('<luid:%d> <%stitle> "t" .\n' % (i, DC) for i in range(600))
        cases = [
            ("lyrics.nt", good + title + '"' + "la " * 800 + '" .\n', "line 601: its reply row would need"),
            ("nul.nt", good + title + '"a\\u0000b" .\n', "line 601: the value holds a NUL byte"),
            ("prefix.ttl", good + ":s <a:p> <a:o> .\n", "line 601: "),
            ("turtle.nt", good + title + '"a", "b" .\n', "line 601: "),
            ("surrogates.ttl", good + title + '"\\uD83C\\uDCA1" .\n', "line 601: "),
            ("deep.ttl", good + title + "[ <a:p> " * 20000 + "<a:z>" + " ]" * 20000 + " .\n",
             "line 601: blank nodes or collections nested 20000 deep"),
        ]
        for name, text, message in cases:
            self.fresh_database("refused")
            result, path = self.import_text("refused", name, text, expect=1)
            self.assertTrue(result.stderr.startswith("vesmer: %s: %s" % (path, message)), (name, result.stderr))
            self.assertTrue(result.stderr.endswith("; nothing was added\n"), (name, result.stderr))
            self.assertEqual(self.count("refused"), 0, name)

    def test_relative_iris_empty_files_and_what_was_there(self):
        self.fresh_database("relative")
        text = "<luid:1> <seeAlso> <lv2core.ttl> .\n"
        result, path = self.import_text("relative", "plugin.ttl", text)
        result = self.vesmer("--db", "relative", "import", "--base", "http://lv2plug.in/ns/", "-", input=text)
        self.assertEqual(result.stdout, "1 statements added\n")
        out = self.vesmer("--db", "relative", "--full-uris", "query",
                          "select ?p ?o from relative where (<luid:1> ?p ?o)").stdout
        folder = "file://" + os.path.dirname(path)
        self.assertCountEqual(rows(out)[1:], [[folder + "/seeAlso", folder + "/lv2core.ttl"],
                                              ["http://lv2plug.in/ns/seeAlso", "http://lv2plug.in/ns/lv2core.ttl"]])
        result = self.vesmer("--db", "relative", "import", "-", input=text, expect=1)
        self.assertIn("no base to resolve it against", result.stderr)
        for name in ["empty.nt", "empty.ttl"]:
            self.assertEqual(self.import_text("relative", name, "")[0].stdout, "0 statements added\n")
        twice = '<luid:7> <%stitle> "x"@en .\n<luid:7> <%stitle> "x" .\n' % (DC, DC)
        self.assertEqual(self.import_text("relative", "t.nt", twice)[0].stdout, "2 statements added\n")
        self.assertEqual(self.import_text("relative", "t.nt", twice + '<luid:7> <%stitle> "y" .\n' % DC)[0].stdout,
                         "1 statements added, 2 were there already\n")


class ExportWritesWhatItCan(DatabaseTest):
    """Export follows blank nodes, keeps wide integers, and goes on past a subject it cannot read."""

    def test_blank_nodes_to_any_depth_with_valid_labels(self):
        self.fresh_database("described")
        text = ('<luid:1> <%screator> _:a .\n_:a <%stitle> "A" .\n_:a <%stitle> _:a.b .\n'
                '_:a.b <%stitle> _:c .\n_:c <%stitle> "deep" .\n<luid:2> <%stitle> "other" .\n') % ((DC,) * 6)
        self.import_text("described", "cbd.nt", text)
        exported = self.vesmer("--db", "described", "export", "luid:1").stdout
        expected = rdf_graphs.statements("".join(line + "\n" for line in text.splitlines()[:5]))
        self.assertTrue(rdf_graphs.isomorphic(rdf_graphs.statements(exported), expected), exported)
        blank = rdf_graphs.parse_line(exported.splitlines()[0])[2]
        self.assertTrue(blank.startswith("_:"), exported)
        again = self.vesmer("--db", "described", "export", blank).stdout
        self.assertEqual(len(again.splitlines()), 4, again)

    def test_integers_beyond_32_bits_keep_their_value(self):
        self.fresh_database("wide")
        integer = "<http://www.w3.org/2001/XMLSchema#integer>"
        text = ('<luid:1> <%sn> "4294967296"^^%s .\n<luid:1> <%sn> "-9000000000"^^%s .\n'
                '<luid:1> <%sdigits> "99999999999" .\n<luid:1> <%sn> "7"^^%s .\n') % (MM, integer, MM, integer, MM, MM,
                                                                              integer)
        self.import_text("wide", "wide.nt", text)
        exported = self.vesmer("--db", "wide", "export", "luid:1").stdout
        self.assertEqual(rdf_graphs.statements(exported), rdf_graphs.statements(text))
        listing = json.loads(self.vesmer("--db", "wide", "--json", "export", "luid:1").stdout)
        self.assertIn({"subject": "luid:1", "property": MM + "n", "value": 4294967296, "kind": "integer"}, listing)

    def test_a_subject_that_cannot_be_read_is_named_and_skipped(self):
        server = ScriptedReplies([
            (b"<luid:1> ?property", b'?property\t?value\t?value_type\t\n<p:a>\t"kept"\t\t\n'
                                    b"#-4:reply line too long:a row needs more than 2047 bytes\n"),
            (b"<luid:2> ?property", b'?property\t?value\t?value_type\t\n<p:a>\t"two"\t\t\n#0\n'),
        ])
        try:
            result = run(["--port", str(server.port), "export", "luid:1", "luid:2"])
        finally:
            server.stop()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, '<luid:1> <p:a> "kept" .\n<luid:2> <p:a> "two" .\n')
        self.assertIn("the statements of <luid:1>", result.stderr)
        self.assertTrue(result.stderr.endswith("vesmer: the statements of 1 subject were skipped (named above); "
                                               "everything else was written\n"), result.stderr)


class Arguments(unittest.TestCase):
    """Help and bad arguments need no server and never crash."""

    def test_help_for_every_command(self):
        cases = [(["--help"], "usage: vesmer [OPTIONS]"), (["help"], "usage: vesmer [OPTIONS]")]
        for command in ["get", "identify", "props", "put", "remove", "instances", "restrictions", "query", "ls",
                        "config", "import", "export"]:
            cases += [([command, "--help"], "usage: vesmer " + command), (["help", command], "usage: vesmer " + command)]
        for args, start in cases:
            result = run(args)
            self.assertEqual(result.returncode, 0, args)
            self.assertTrue(result.stdout.startswith(start), args)

    def test_rdfdbd_says_why_it_cannot_start(self):
        cases = [
            (["--listen", "localhost:0", "--memory"], 2,
             "rdfdbd: --listen needs a dotted IPv4 address and a port, as 127.0.0.1:7001 (no host names): "
             "localhost:0\n"),
            (["--listen", "127.0.0.1:0", "--memory", "--load", "foo=/nonexistent/x.ttl"], 1,
             "rdfdbd: cannot open /nonexistent/x.ttl: No such file or directory\n"),
        ]
        for args, code, first_line in cases:
            result = subprocess.run([ARGS.rdfdbd] + args, capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, code, args)
            self.assertTrue(result.stderr.startswith(first_line), result.stderr)

    def test_versions_and_the_full_help(self):
        for program in [ARGS.vesmer, ARGS.rdfdbd]:
            result = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 0)
            self.assertRegex(result.stdout, r"^(vesmer|rdfdbd) \d+\.\d+\.\d+\n$")
        result = subprocess.run([ARGS.rdfdbd, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn("--listen ADDRESS:PORT", result.stdout)
        overview = run(["--help"]).stdout
        self.assertIn("[--min-cardinality] [--max-cardinality] CLASS", overview)
        self.assertIn("PATHS.md in share/doc/Vesmer", overview)
        self.assertIn("--max-cardinality  the restriction's owl:maxCardinality", run(["help", "restrictions"]).stdout)

    def test_bad_arguments_get_a_usage_message(self):
        cases = [[], ["frobnicate"], ["get"], ["get", "x"], ["props"], ["put", "a", "b"], ["set", "luid:1"],
                 ["set", "luid:1", "dc:creator", "x"], ["set", "--author"], ["get", "--author", "luid:1", "x"],
                 ["put", "--integer", "a", "b", "seven"], ["put", "--reverse", "a", "b", "c"],
                 ["ls", "a", "b"], ["ls", "--loose"], ["--port", "0", "ls"], ["--port"], ["query"],
                 ["identify", "--json=1", "x"], ["restrictions", "C", "--label=1"], ["\xff"]]
        for args in cases:
            result = run(args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn("usage: vesmer", result.stderr)
            self.assertEqual(result.stdout, "")


class Editing(unittest.TestCase):
    """vesmer set: a title and authors replaced whole, the check of --if-unchanged, a user who may only read."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.users = os.path.join(cls.folder.name, "users")
        for flags in (["admin"], ["--read-only", "kiosk"]):
            subprocess.run([ARGS.rdfdbd, "passwd", "--users", cls.users] + flags, input=PASSWORD + "\n",
                           text=True, check=True, capture_output=True)
        cls.server = Server(cls.users)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.cleanup()

    def vesmer(self, *args, expect=0, user="admin"):
        result = run(["--user", user] + list(args), self.server.port, password=PASSWORD)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result

    def values(self, uri, path):
        return sorted(row[1] for row in rows(self.vesmer("get", uri, path).stdout)[1:])

    def test_a_title_is_replaced_by_one_value(self):
        self.vesmer("set", "--if-unchanged", "Winter Journey", "--if-unchanged", "Winterreise",
                    "Winter {LUID4}.ogg", "dc:title", "Winter, a Journey")
        self.assertEqual(self.values("luid:4", "dc:title"), ["Winter, a Journey"])
        self.vesmer("set", "luid:4", DC + "title", "Two", "words")  # unchecked, the words joined
        self.assertEqual(self.values("luid:4", "dc:title"), ["Two words"])

    def test_authors_reuse_artists_by_name_and_add_the_missing(self):
        self.vesmer("set", "--author", "luid:3", "Anja Vesterlund", "Nova Ekdahl",
                    "--if-unchanged", "The Quiet Harbour", "--if-unchanged", "Anja Vesterlund")
        self.assertEqual(self.values("luid:3", "dc:creator/dc:title"), ["Anja Vesterlund", "Nova Ekdahl"])
        creators = self.values("luid:3", "dc:creator")
        self.assertIn("luid:100", creators)
        self.assertNotIn("luid:101", creators)
        new = [c for c in creators if c != "luid:100"][0]
        self.assertRegex(new, r"^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        self.assertEqual(self.values(new, "rdf:type"), ["mm:Artist"])
        # The artist who is no longer linked keeps its own title.
        self.assertEqual(self.values("luid:101", "dc:title"), ["The Quiet Harbour"])
        # The new artist is found by its name from now on.
        self.vesmer("set", "--author", "luid:6", "Nova Ekdahl")
        self.assertEqual(self.values("luid:6", "dc:creator"), [new])

    def test_changed_values_or_a_reading_user_write_nothing(self):
        cases = [
            (["set", "--if-unchanged", "Not the title", "luid:2", "dc:title", "X"], "admin",
             "vesmer: the titles of <luid:2> are not the values --if-unchanged gives (changed meanwhile?); "
             "nothing was written\n"),
            (["set", "--author", "--if-unchanged", "Someone", "luid:2", "X"], "admin",
             "vesmer: the authors of <luid:2> are not the values --if-unchanged gives (changed meanwhile?); "
             "nothing was written\n"),
            (["set", "luid:2", "dc:title", "X"], "kiosk", "permission denied"),
            (["set", "--author", "luid:2", "X"], "kiosk", "permission denied"),
        ]
        for args, user, message in cases:
            result = self.vesmer(*args, expect=1, user=user)
            self.assertIn(message, result.stderr, args)
            self.assertEqual(self.values("luid:2", "dc:title"), ["Café Nocturne"], args)
            self.assertEqual(self.values("luid:2", "dc:creator"), ["luid:100"], args)
        self.assertEqual(self.values("luid:100", "dc:title"), ["Anja Vesterlund"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vesmer", required=True)
    parser.add_argument("--rdfdbd", required=True)
    parser.add_argument("--samples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
