"""A loopback FTP server for the upload tests (pyftpdlib).

Serves ROOT; prints its port, ends when its standard input closes.
  ftp_server.py ROOT [--user NAME:PASS] [--anonymous] [--dos] [--fail-after BYTES] [--port N]
--dos answers LIST in the DOS style of Windows servers; --fail-after breaks every upload off
after that many bytes.
"""
import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

args = argparse.ArgumentParser()
args.add_argument("root")
args.add_argument("--user", action="append", default=[])
args.add_argument("--anonymous", action="store_true")
args.add_argument("--dos", action="store_true")
args.add_argument("--fail-after", type=int, default=0)
args.add_argument("--port", type=int, default=0)
opts = args.parse_args()
logging.basicConfig(level=logging.WARNING)


class DosFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = os.path.join(basedir, name)
            try:
                st = self.lstat(path)
            except OSError:
                continue
            stamp = time.strftime("%m-%d-%y  %I:%M%p", time.gmtime(st.st_mtime))
            size = "<DIR>         " if self.isdir(path) else "%14d" % st.st_size
            yield ("%s       %s %s\r\n" % (stamp, size, name)).encode("utf8")


class BreakingDTP(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.receive and self.tot_bytes_received >= opts.fail_after and not self._closed:
            self._resp = ("426 Transfer aborted.", logging.info)
            self.close()

    handle_read_event = handle_read  # what the loop calls


authorizer = DummyAuthorizer()
for user in opts.user:
    name, _, password = user.partition(":")
    authorizer.add_user(name, password, opts.root, perm="elradfmwMT")
if opts.anonymous:
    # The client logs in as "Anonymous", which pyftpdlib's own anonymous user (lower case) is not.
    authorizer.add_user("Anonymous", "", opts.root, perm="elradfmwMT")
handler = type("Handler", (FTPHandler,), {})
handler.authorizer = authorizer
if opts.dos:
    handler.abstracted_fs = DosFS
if opts.fail_after:
    handler.dtp_handler = BreakingDTP
server = FTPServer(("127.0.0.1", opts.port), handler)
print(server.socket.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), server.close_all()), daemon=True).start()
try:
    server.serve_forever(timeout=0.2)
except Exception:
    pass
