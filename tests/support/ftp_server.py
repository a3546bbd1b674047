#!/usr/bin/env python3
"""A private FTP server for the updater's tests: plain FTP on 127.0.0.1 over a given folder.

Usage: ftp_server.py --root DIR --user NAME --password WORD --log FILE [--tls DIR] [--endless NAME]...

Prints "PORT <n>" on the first line of standard output once it listens (on a free port). Every
command the server receives is appended to the log file as "<COMMAND> <argument>", the argument of
PASS replaced by "***", so a test can see what a client sent. Ends on SIGTERM.

With --tls the server speaks FTP over explicit TLS only (AUTH TLS, protected data connections) with a
self-signed certificate for 127.0.0.1 that it makes in DIR: DIR/cert.pem is the certificate a client
must trust, DIR/key.pem its key.

With --endless NAME the server misbehaves for the file NAME as one whose file grows while it is
read: a download of it sends the file's bytes and then zeros without end, and SIZE of it is answered
only the first time in a session (then "502"), so that a client learns no size from the transfer.
"""
import argparse
import datetime
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(directory):
    import ipaddress
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder()
            .subject_name(name).issuer_name(name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(hours=1))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                           critical=False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .sign(key, hashes.SHA256()))
    cert_path = os.path.join(directory, "cert.pem")
    key_path = os.path.join(directory, "key.pem")
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    return cert_path, key_path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls")
    parser.add_argument("--endless", action="append", default=[])
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    log_file = open(args.log, "a", buffering=1, encoding="utf-8")

    base = TLS_FTPHandler if args.tls else FTPHandler

    class RecordingHandler(base):
        auth_failed_timeout = 0

        def pre_process_command(self, line, cmd, arg):
            shown = "***" if cmd == "PASS" else (arg or "")
            log_file.write(("%s %s" % (cmd, shown)).rstrip() + "\n")
            return super().pre_process_command(line, cmd, arg)

        sizes_told = set()

        def ftp_SIZE(self, path):
            name = os.path.basename(path)
            if name in args.endless:
                if name in self.sizes_told:
                    self.respond("502 SIZE not available now.")
                    return
                self.sizes_told = self.sizes_told | {name}
            return super().ftp_SIZE(path)

        def ftp_RETR(self, file):
            if os.path.basename(file) not in args.endless:
                return super().ftp_RETR(file)
            with open(file, "rb") as f:
                content = f.read()

            class Endless:
                def __init__(self):
                    self.first = True

                def more(self):
                    if self.first:
                        self.first = False
                        if content:
                            return content
                    return b"\0" * 65536

            self.push_dtp_data(Endless(), isproducer=True, cmd="RETR")
            return file

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    RecordingHandler.authorizer = authorizer
    if args.tls:
        class EarlyHandshakeDTP(TLS_DTPHandler):
            # A client may start the data connection's TLS handshake before it sends RETR, as
            # libcurl does; pyftpdlib would take that early input for a closed connection.
            def readable(self):
                if getattr(self, "_ssl_accepting", False):
                    return True
                return super().readable()

        RecordingHandler.dtp_handler = EarlyHandshakeDTP
        RecordingHandler.certfile, RecordingHandler.keyfile = make_certificate(args.tls)
        RecordingHandler.tls_control_required = True
        RecordingHandler.tls_data_required = True

    server = FTPServer(("127.0.0.1", 0), RecordingHandler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.close_all()
        log_file.close()


if __name__ == "__main__":
    sys.exit(main())
