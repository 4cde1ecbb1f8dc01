"""Blowfish with the installer's key schedule, and the offer-list blob format built on it.

The initial P and S tables are the hexadecimal digits of pi's fractional part; they are computed here (Machin's
formula in integer arithmetic) rather than written out, and the published test vectors in test_services.py
prove them.
"""

_MASK = 0xFFFFFFFF
_WORDS = 18 + 4 * 256


def _pi_fraction_words(count):
    """The first `count` 32-bit words of pi's fractional part in hexadecimal."""
    guard = 64
    bits = 32 * count + guard
    one = 1 << bits

    def arctan_inverse(x):
        # arctan(1/x) * 2^bits by its Taylor series.
        total = term = one // x
        x2 = x * x
        k = 1
        while term:
            term //= x2
            total += -(term // (2 * k + 1)) if k % 2 else term // (2 * k + 1)
            k += 1
        return total

    pi = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)
    fraction = (pi - 3 * one) >> guard
    return [(fraction >> (32 * (count - 1 - i))) & _MASK for i in range(count)]


_INITIAL = _pi_fraction_words(_WORDS)
P_INIT = tuple(_INITIAL[:18])
S_INIT = tuple(tuple(_INITIAL[18 + 256 * i:18 + 256 * (i + 1)]) for i in range(4))


def standard_key_words(key):
    """P-array key words of the published schedule: four key bytes, big-endian, cycling through the key."""
    words, j = [], 0
    for _ in range(18):
        w = 0
        for _ in range(4):
            w = (w << 8) | key[j]
            j = (j + 1) % len(key)
        words.append(w)
    return words


def installer_key_words(key):
    """P-array key words of the installer's schedule: each byte is sign-extended, ORed in and the word then
    shifted left by 8, so the first of the four bytes is shifted out and the low byte stays 0."""
    words, j = [], 0
    for _ in range(18):
        w = 0
        for _ in range(4):
            k = key[j]
            j = (j + 1) % len(key)
            if k >= 0x80:
                k |= 0xFFFFFF00
            w = ((w | k) << 8) & _MASK
        words.append(w)
    return words


class Blowfish:
    """The 16-round cipher over (left, right) 32-bit halves, keyed with the given P-array key words."""

    def __init__(self, key_words):
        self.p = [P_INIT[i] ^ key_words[i] for i in range(18)]
        self.s = [list(table) for table in S_INIT]
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self.encrypt_block(left, right)
            self.p[i], self.p[i + 1] = left, right
        for table in self.s:
            for i in range(0, 256, 2):
                left, right = self.encrypt_block(left, right)
                table[i], table[i + 1] = left, right

    def _f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) & _MASK) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF]) & _MASK

    def encrypt_block(self, left, right):
        for i in range(16):
            left ^= self.p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[17], right ^ self.p[16]

    def decrypt_block(self, left, right):
        for i in range(17, 1, -1):
            left ^= self.p[i]
            right ^= self._f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[0], right ^ self.p[1]


def _ecb(cipher_step, data):
    out = bytearray()
    for at in range(0, len(data), 8):
        left = int.from_bytes(data[at:at + 4], "little")
        right = int.from_bytes(data[at + 4:at + 8], "little")
        left, right = cipher_step(left, right)
        out += left.to_bytes(4, "little") + right.to_bytes(4, "little")
    return bytes(out)


MAX_BLOB = 65528


def encrypt_offer_blob(payload, key):
    """The offer-list blob of a zlib stream: [u16 LE length][payload][zero pad to 8], Blowfish ECB under the
    installer's schedule with little-endian halves. Raises ValueError when the blob would exceed 65528 bytes."""
    if len(payload) > 0xFFFF:
        raise ValueError("offer list payload longer than 65535 bytes")
    plain = len(payload).to_bytes(2, "little") + payload
    plain += b"\0" * (-len(plain) % 8)
    if len(plain) > MAX_BLOB:
        raise ValueError("offer list blob longer than %d bytes" % MAX_BLOB)
    return _ecb(Blowfish(installer_key_words(key)).encrypt_block, plain)


def decrypt_offer_blob(blob, key):
    """The inverse of encrypt_offer_blob: the framed payload. Raises ValueError on a malformed blob."""
    if not blob or len(blob) % 8 or len(blob) > MAX_BLOB:
        raise ValueError("bad offer list blob length %d" % len(blob))
    plain = _ecb(Blowfish(installer_key_words(key)).decrypt_block, blob)
    length = int.from_bytes(plain[:2], "little")
    if length > len(plain) - 2:
        raise ValueError("offer list frame length %d exceeds the blob" % length)
    return plain[2:2 + length]
