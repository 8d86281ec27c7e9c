"""FTP server for the network tests, on 127.0.0.1 only.

Usage: ftp_server.py ROOT USER PASSWORD COMMAND_LOG

Serves ROOT to USER (read only), writes every command line it receives to
COMMAND_LOG and prints its port on standard output. The reply that opens a
transfer names the file's size as "(N bytes)", the way many servers do.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password, log_path = sys.argv[1:5]
    log = open(log_path, "a", buffering=1)

    class Handler(FTPHandler):
        auth_failed_timeout = 0.1
        transfer_size = None

        def pre_process_command(self, line, cmd, arg):
            log.write(line + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_RETR(self, file):
            try:
                self.transfer_size = os.path.getsize(file)
            except OSError:
                self.transfer_size = None
            return super().ftp_RETR(file)

        def respond(self, resp, *args, **kwargs):
            if resp[:4] in ("125 ", "150 ") and self.transfer_size is not None:
                resp = "150 Opening BINARY mode data connection (%d bytes)." % self.transfer_size
            return super().respond(resp, *args, **kwargs)

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
