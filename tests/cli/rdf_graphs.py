"""N-Triples and N-Quads graphs compared with blank nodes up to isomorphism.

Lines are parsed by rapper (raptor2-utils) when it is installed, so that an
independent parser reads what the tools wrote; otherwise by the small reader
here, which takes the one-statement-per-line form the tools write.
"""

import hashlib
import itertools
import re
import shutil
import subprocess

TERM = re.compile(r'\s*(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[A-Za-z0-9-]+)?)')


def parse_line(line):
    """The terms of one statement line, as written; None for an empty line."""
    line = line.strip()
    if not line or line.startswith("#"):
        return None
    terms, at = [], 0
    while True:
        match = TERM.match(line, at)
        if not match:
            break
        terms.append(match.group(1))
        at = match.end()
    if line[at:].strip() != "." or len(terms) not in (3, 4):
        raise ValueError("not a statement line: %r" % line)
    return tuple(terms)


def parse_with_rapper(text, syntax):
    result = subprocess.run(["rapper", "-q", "-i", syntax, "-o", "nquads" if syntax == "nquads" else "ntriples",
                             "-", "http://example.invalid/"], input=text.encode(), capture_output=True, check=True)
    return result.stdout.decode()


def statements(text, syntax="ntriples"):
    """The set of statements of the text, each a tuple of its terms."""
    if shutil.which("rapper"):
        text = parse_with_rapper(text, syntax)
    return {s for s in (parse_line(line) for line in text.splitlines()) if s}


def _is_blank(term):
    return term.startswith("_:")


def _signatures(graph):
    """A colour per blank node, refined by its neighbours until stable."""
    blanks = {t for s in graph for t in s if _is_blank(t)}
    colour = {b: "" for b in blanks}
    for _ in range(len(blanks) + 1):
        new = {}
        for b in blanks:
            parts = sorted("|".join(colour[t] if _is_blank(t) else t for t in s) + "@%d" % s.index(b)
                           for s in graph if b in s)
            new[b] = hashlib.sha1("\n".join(parts).encode()).hexdigest()
        if len(set(new.values())) == len(set(colour.values())):
            colour = new
            break
        colour = new
    return colour


def isomorphic(first, second):
    """Whether two sets of statements are the same graph, blank nodes renamed."""
    if len(first) != len(second):
        return False
    ground = lambda g: {s for s in g if not any(map(_is_blank, s))}
    if ground(first) != ground(second):
        return False
    a, b = _signatures(first), _signatures(second)
    if sorted(a.values()) != sorted(b.values()):
        return False
    groups = {}
    for node, colour in a.items():
        groups.setdefault(colour, ([], []))[0].append(node)
    for node, colour in b.items():
        groups[colour][1].append(node)
    # Nodes alike in every way are tried in each order; real files have few.
    choices = [[dict(zip(left, order)) for order in itertools.permutations(right)]
               for left, right in groups.values()]
    for picks in itertools.product(*choices):
        mapping = {k: v for pick in picks for k, v in pick.items()}
        if {tuple(mapping.get(t, t) for t in s) for s in first} == second:
            return True
    return False
