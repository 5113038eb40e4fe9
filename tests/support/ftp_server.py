#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 for the tests, on a free port printed as the first line of output.

Plain pyftpdlib with one account, or with --cut-after N a server that sends only the first N
bytes of every download (announcing the whole size), or with --silent a listener that accepts
connections and never says a word. With --tls CERT KEY the server requires TLS on the control and
data connections (a plain one answers AUTH TLS with 500); with --log FILE it writes the name of
every command it receives to FILE, one a line.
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
p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--log")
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

Base = FTPHandler
if a.tls:
    from OpenSSL import SSL
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class SecureData(TLS_DTPHandler):
        # The client starts its TLS handshake on a data connection before it names the transfer,
        # which pyftpdlib would otherwise take for a connection closed by the client: the
        # handshake is read, and anything after it waits for the transfer's command.
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            if not self.receive and not self._initialized:
                return False
            return super().readable()

    class Base(TLS_FTPHandler):
        tls_control_required = True
        tls_data_required = True
        dtp_handler = SecureData

    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(a.tls[0])
    context.use_privatekey_file(a.tls[1])
    # Clients resume the control connection's session on the data connection.
    context.set_session_id(b"lumivane-tests")
    Base.ssl_context = context


class Handler(Base):
    def pre_process_command(self, line, cmd, arg):
        if a.log:
            with open(a.log, "a") as f:
                f.write(cmd + "\n")
        return Base.pre_process_command(self, line, cmd, arg)

    def ftp_RETR(self, file):
        if a.cut_after < 0:
            return Base.ftp_RETR(self, file)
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
