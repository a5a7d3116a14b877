"""A bare RDFDB client for the server benchmarks: connect from a chosen
loopback address, and read up to the next status lines."""
import socket


def connect(port, source="127.0.0.1", rcvbuf=0):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def reply(s, statuses=1):
    """Everything up to and including the `statuses`-th status line (or what came before the close)."""
    data = b""
    while sum(line.startswith(b"#") for line in data.split(b"\n")[:-1]) < statuses:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return data
