#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 for the tests, on a free port printed as the first line of output.

Plain pyftpdlib with one account, or with --cut-after N a server that sends only the first N
bytes of every download (announcing the whole size), or with --silent a listener that accepts
connections and never says a word.
"""
import argparse
import socket
import sys
import time

p = argparse.ArgumentParser()
p.add_argument("--dir")
p.add_argument("--user", default="user")
p.add_argument("--password", default="secret")
p.add_argument("--cut-after", type=int, default=-1)
p.add_argument("--silent", action="store_true")
a = p.parse_args()

if a.silent:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    print(s.getsockname()[1], flush=True)
    held = []
    while True:
        c, _ = s.accept()
        held.append(c)

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging

logging.basicConfig(level=logging.WARNING)


class Handler(FTPHandler):
    def ftp_RETR(self, file):
        if a.cut_after < 0:
            return FTPHandler.ftp_RETR(self, file)
        with open(file, "rb") as f:
            data = f.read(a.cut_after)
        self.push_dtp_data(data, isproducer=False, cmd="RETR")
        return file


auth = DummyAuthorizer()
auth.add_user(a.user, a.password, a.dir, perm="elradfmw")
Handler.authorizer = auth
# A refused login is answered at once instead of after pyftpdlib's three-second delay, so that the
# tests' short timeouts see the refusal.
Handler.auth_failed_timeout = 0.1
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
