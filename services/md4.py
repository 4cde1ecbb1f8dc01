"""MD4 (RFC 1320), which the report signatures use; OpenSSL 3 no longer offers it through hashlib."""

import struct

_MASK = 0xFFFFFFFF


def _rotate(x, n):
    x &= _MASK
    return ((x << n) | (x >> (32 - n))) & _MASK


def md4(data):
    """The 16-byte MD4 digest of the bytes."""
    data = bytes(data)
    message = data + b"\x80" + b"\0" * ((55 - len(data)) % 64) + struct.pack("<Q", 8 * len(data) & (2 ** 64 - 1))
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for at in range(0, len(message), 64):
        x = struct.unpack("<16I", message[at:at + 64])
        a, b, c, d = h

        def f(x_, y, z):
            return (x_ & y) | (~x_ & z)

        def g(x_, y, z):
            return (x_ & y) | (x_ & z) | (y & z)

        for i in (0, 4, 8, 12):
            a = _rotate(a + f(b, c, d) + x[i], 3)
            d = _rotate(d + f(a, b, c) + x[i + 1], 7)
            c = _rotate(c + f(d, a, b) + x[i + 2], 11)
            b = _rotate(b + f(c, d, a) + x[i + 3], 19)
        for i in (0, 1, 2, 3):
            a = _rotate(a + g(b, c, d) + x[i] + 0x5A827999, 3)
            d = _rotate(d + g(a, b, c) + x[i + 4] + 0x5A827999, 5)
            c = _rotate(c + g(d, a, b) + x[i + 8] + 0x5A827999, 9)
            b = _rotate(b + g(c, d, a) + x[i + 12] + 0x5A827999, 13)
        for i in (0, 2, 1, 3):
            a = _rotate(a + (b ^ c ^ d) + x[i] + 0x6ED9EBA1, 3)
            d = _rotate(d + (a ^ b ^ c) + x[i + 8] + 0x6ED9EBA1, 9)
            c = _rotate(c + (d ^ a ^ b) + x[i + 4] + 0x6ED9EBA1, 11)
            b = _rotate(b + (c ^ d ^ a) + x[i + 12] + 0x6ED9EBA1, 15)
        h = [(v + w) & _MASK for v, w in zip(h, (a, b, c, d))]
    return struct.pack("<4I", *h)


def md4_upper_hex(data):
    return md4(data).hex().upper()
