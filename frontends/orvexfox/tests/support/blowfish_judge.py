"""The stored-password form computed independently of the code under test.

Usage: blowfish_judge.py KEY HEXTEXT OUTFILE -> writes the Base64 text to OUTFILE.
The 4-byte little-endian length and the bytes, zero-filled to 8-byte blocks, enciphered
with standard Blowfish in ECB mode (python3-cryptography), then Base64.
"""
import base64
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

key = sys.argv[1].encode()
text = bytes.fromhex(sys.argv[2])
data = struct.pack("<I", len(text)) + text
data += b"\0" * (-len(data) % 8)
encryptor = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
with open(sys.argv[3], "w") as out:
    out.write(base64.b64encode(encryptor.update(data) + encryptor.finalize()).decode())
