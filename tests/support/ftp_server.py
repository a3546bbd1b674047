#!/usr/bin/env python3
"""A private FTP server for the updater's tests: plain FTP on 127.0.0.1 over a given folder.

Usage: ftp_server.py --root DIR --user NAME --password WORD --log FILE

Prints "PORT <n>" on the first line of standard output once it listens (on a free port). Every
command the server receives is appended to the log file as "<COMMAND> <argument>", the argument of
PASS replaced by "***", so a test can see what a client sent. Ends on SIGTERM.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    log_file = open(args.log, "a", buffering=1, encoding="utf-8")

    class RecordingHandler(FTPHandler):
        auth_failed_timeout = 0

        def pre_process_command(self, line, cmd, arg):
            shown = "***" if cmd == "PASS" else (arg or "")
            log_file.write(("%s %s" % (cmd, shown)).rstrip() + "\n")
            return super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    RecordingHandler.authorizer = authorizer

    server = FTPServer(("127.0.0.1", 0), RecordingHandler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.close_all()
        log_file.close()


if __name__ == "__main__":
    sys.exit(main())
