"""A loopback SMTP server for the report mail tests (aiosmtpd).

    fake_smtp.py FOLDER MODE PORT TRUST USER PASSWORD

MODE: "starttls" (STARTTLS required before AUTH and mail), "implicit" (TLS from the
first byte), "plain" (no TLS offered; AUTH accepted in the clear, so a client that falls
back to plain text is seen doing it). PORT 0 takes a free port. TRUST: "trusted" signs
the server certificate (127.0.0.1 and localhost) with the authority written to
FOLDER/ca.pem; "untrusted" signs it with another authority that is written nowhere.

Writes FOLDER/ready holding the port once it serves; each login attempt appends a line
to FOLDER/auth.txt ("ok" or "refused"), each message a JSON line to FOLDER/messages.txt.
Runs until it is terminated.
"""
import datetime
import ipaddress
import json
import os
import signal
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

folder, mode, port, trust, user, password = sys.argv[1:7]
port = int(port)


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def builder(subject, issuer, public_key):
    now = datetime.datetime.now(datetime.timezone.utc)
    return (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public_key)
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(hours=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(public_key), critical=False))


def authority(cn):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (builder(name(cn), name(cn), key.public_key())
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                         data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                         crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert


def server_certificate(ca_key, ca_cert):
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (builder(name("localhost"), ca_cert.subject, key.public_key())
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
                                                        x509.DNSName("localhost")]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    return key, cert


def write_pem(path, data):
    with open(path, "wb") as f:
        f.write(data)


trusted_key, trusted_cert = authority("mail test authority")
write_pem(os.path.join(folder, "ca.pem"), trusted_cert.public_bytes(serialization.Encoding.PEM))
signer_key, signer_cert = (trusted_key, trusted_cert) if trust == "trusted" else authority("stranger")
key, cert = server_certificate(signer_key, signer_cert)
cert_file, key_file = os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")
write_pem(cert_file, cert.public_bytes(serialization.Encoding.PEM))
write_pem(key_file, key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert_file, key_file)


def append(file, line):
    with open(os.path.join(folder, file), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler:
    async def handle_DATA(self, server, session, envelope):
        append("messages.txt", json.dumps({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                                           "data": envelope.content.decode("utf-8", "replace")}))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    append("auth.txt", "ok" if ok else "refused")
    return AuthResult(success=ok, handled=False)


if port == 0:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]

options = dict(hostname="127.0.0.1", port=port, authenticator=authenticator, auth_required=True)
if mode == "starttls":
    options.update(tls_context=context, require_starttls=True)
elif mode == "implicit":
    # The whole connection is TLS; aiosmtpd counts only STARTTLS as such for AUTH.
    options.update(ssl_context=context, auth_require_tls=False)
else:
    options.update(auth_require_tls=False)
controller = Controller(Handler(), **options)
controller.start()
write_pem(os.path.join(folder, "ready.tmp"), str(port).encode())
os.rename(os.path.join(folder, "ready.tmp"), os.path.join(folder, "ready"))

stop = []
signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
while not stop:
    time.sleep(0.05)
controller.stop()
