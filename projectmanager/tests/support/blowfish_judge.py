"""The stored-password format enciphered independently of the code under test.

Usage: blowfish_judge.py KEY HEXTEXT -> Base64 on standard output.
A 32-bit little-endian count and the bytes, zero-filled to 8-byte blocks, enciphered
with Blowfish-ECB; the format takes each block as two little-endian halves, standard
Blowfish as big-endian ones, so every 32-bit word is byte-swapped before and after.
"""
import base64
import struct
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402


def swap_words(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


key = sys.argv[1].encode()
text = bytes.fromhex(sys.argv[2])
if not text:
    print("")
    sys.exit(0)
data = struct.pack("<I", len(text)) + text
data += b"\0" * (-len(data) % 8)
encryptor = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
out = swap_words(encryptor.update(swap_words(data)) + encryptor.finalize())
print(base64.b64encode(out).decode())
