#!/usr/bin/env python3
"""Asks the editor's widget probe one question and prints its answer.

Usage: probe.py SOCKET QUERY   (QUERY: widgets | idle). Exit status 2 when the editor does not answer.
"""
import socket
import sys


def main() -> int:
    path, query = sys.argv[1], sys.argv[2]
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(20)
            s.connect(path)
            s.sendall(query.encode() + b"\n")
            chunks = []
            while True:
                data = s.recv(65536)
                if not data:
                    break
                chunks.append(data)
    except OSError:
        return 2
    sys.stdout.write(b"".join(chunks).decode("utf-8", "replace"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
