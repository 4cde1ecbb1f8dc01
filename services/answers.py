"""The bodies of the offer list and the version answer, and the report signature check.

Offer list: UTF-8 INI text -> zlib -> [u16 LE length][zlib][zero pad to 8] -> Blowfish ECB (installer's key
schedule, little-endian halves) under the 8-character offer-list key.

Version answer: "Len:<n>;ENC:1" CR LF CR LF, then the payload that KzDecode (KzEncodeS.dll) takes:
IV (16 random bytes) | AES-128-CBC ciphertext of the UTF-8 JSON with PKCS#7 padding. The AES key is the 16 bytes
that the 32 hexadecimal characters of the key text spell.
"""

import json
import os
import zlib

import aes128
import blowfish
import md4

def offer_list_body(ini_text, key_text):
    """The enciphered offer-list blob of the INI text under the 8-character key text."""
    return blowfish.encrypt_offer_blob(zlib.compress(ini_text.encode("utf-8")), key_text.encode("latin-1"))


def offer_list_text(blob, key_text):
    """The INI text of an offer-list blob (for tests)."""
    return zlib.decompress(blowfish.decrypt_offer_blob(blob, key_text.encode("latin-1"))).decode("utf-8")


def _answer_key(key_text):
    if len(key_text) != 32:
        raise ValueError("the version-answer key text must be 32 hexadecimal characters")
    return bytes.fromhex(key_text)


def encode_version_payload(plain, key_text, iv=None):
    """The KzDecode payload of the plaintext bytes; a fresh random IV unless one is given."""
    key = _answer_key(key_text)
    iv = os.urandom(16) if iv is None else bytes(iv)
    return iv + aes128.cbc_encrypt(key, iv, aes128.pkcs7_pad(plain))


def decode_version_payload(payload, key_text):
    """The plaintext of a KzDecode payload; ValueError when it is malformed or badly padded."""
    key = _answer_key(key_text)
    if len(payload) < 32 or len(payload) % 16:
        raise ValueError("payload is not IV and whole blocks")
    iv, ciphertext = payload[:16], payload[16:]
    plain = aes128.cbc_decrypt(key, iv, ciphertext)
    pad = plain[-1]
    if not 1 <= pad <= 16 or plain[-pad:] != bytes([pad]) * pad:
        raise ValueError("bad padding")
    return plain[:-pad]


MARKER = b"ENC:1\r\n\r\n"


def version_answer_body(plain, key_text, length=None, iv=None):
    """The version answer frame around the enciphered plaintext; `length` overrides the announced length and `iv`
    (16 bytes) the random initialisation vector."""
    announced = len(plain) if length is None else length
    return b"Len:%s;" % str(announced).encode("ascii") + MARKER + encode_version_payload(plain, key_text, iv)


def version_answer_text(fields):
    """The decoded JSON text of the version answer for the fields (code, win, size, md5, url)."""
    return json.dumps(fields, ensure_ascii=False, separators=(",", ":"))


def parse_version_answer(body, key_text):
    """(announced length, plaintext) of a version answer (for tests)."""
    if not body.startswith(b"Len:") or MARKER not in body:
        raise ValueError("not a version answer frame")
    announced = int(body[4:body.index(b";")])
    return announced, decode_version_payload(body[body.index(MARKER) + len(MARKER):], key_text)


def report_signature_verdict(url, signing_text):
    """'valid', 'invalid' or 'none' for a report URL (scheme, host, path and query) signed with "&vrf=" and the
    upper-case MD4 of the URL before it followed by the signing text."""
    at = url.rfind("&vrf=")
    if at < 0:
        return "none"
    expected = md4.md4_upper_hex((url[:at] + signing_text).encode("latin-1", "replace"))
    return "valid" if url[at + 5:].upper() == expected else "invalid"
