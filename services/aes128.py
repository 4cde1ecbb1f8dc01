"""AES-128 (FIPS-197) in pure Python, with CBC and PKCS#7 padding: the cipher of the version answer.

The S-box is derived from its definition (multiplicative inverse in GF(2^8), then the affine map); the FIPS-197
vector in test_services.py proves it. Speed does not matter here: the answers are a few hundred bytes.
"""


def _xtime(a):
    a <<= 1
    return a ^ 0x11B if a & 0x100 else a


def _multiply(a, b):
    product = 0
    while b:
        if b & 1:
            product ^= a
        a = _xtime(a)
        b >>= 1
    return product


def _make_sbox():
    sbox = [0] * 256
    for x in range(256):
        inverse = next((y for y in range(1, 256) if _multiply(x, y) == 1), 0)
        s = inverse
        for shift in range(1, 5):
            s ^= ((inverse << shift) | (inverse >> (8 - shift))) & 0xFF
        sbox[x] = s ^ 0x63
    return sbox


SBOX = _make_sbox()
INV_SBOX = [0] * 256
for _i, _s in enumerate(SBOX):
    INV_SBOX[_s] = _i


def _expand_key(key):
    if len(key) != 16:
        raise ValueError("AES-128 needs a 16-byte key")
    words = [list(key[i:i + 4]) for i in range(0, 16, 4)]
    rcon = 1
    for i in range(4, 44):
        word = list(words[i - 1])
        if i % 4 == 0:
            word = [SBOX[b] for b in word[1:] + word[:1]]
            word[0] ^= rcon
            rcon = _xtime(rcon)
        words.append([a ^ b for a, b in zip(words[i - 4], word)])
    return [sum(words[4 * r:4 * r + 4], []) for r in range(11)]


def _shift_rows(state, direction):
    # state is column-major: byte (row r, column c) at 4c + r.
    return [state[4 * ((c + direction * r) % 4) + r] for c in range(4) for r in range(4)]


def _mix_columns(state, matrix):
    out = []
    for c in range(4):
        column = state[4 * c:4 * c + 4]
        for r in range(4):
            value = 0
            for k in range(4):
                value ^= _multiply(matrix[(k - r) % 4], column[k])
            out.append(value)
    return out


_MIX = (2, 3, 1, 1)
_INV_MIX = (14, 11, 13, 9)


class Aes128:
    def __init__(self, key):
        self._round_keys = _expand_key(bytes(key))

    def encrypt_block(self, block):
        keys = self._round_keys
        state = [b ^ k for b, k in zip(block, keys[0])]
        for round_index in range(1, 11):
            state = _shift_rows([SBOX[b] for b in state], 1)
            if round_index < 10:
                state = _mix_columns(state, _MIX)
            state = [b ^ k for b, k in zip(state, keys[round_index])]
        return bytes(state)

    def decrypt_block(self, block):
        keys = self._round_keys
        state = [b ^ k for b, k in zip(block, keys[10])]
        for round_index in range(9, -1, -1):
            state = [INV_SBOX[b] for b in _shift_rows(state, -1)]
            state = [b ^ k for b, k in zip(state, keys[round_index])]
            if round_index > 0:
                state = _mix_columns(state, _INV_MIX)
        return bytes(state)


def pkcs7_pad(data):
    n = 16 - len(data) % 16
    return bytes(data) + bytes([n]) * n


def cbc_encrypt(key, iv, plain):
    """CBC over whole blocks; the caller pads."""
    if len(iv) != 16 or len(plain) % 16:
        raise ValueError("CBC needs a 16-byte IV and whole blocks")
    cipher, previous, out = Aes128(key), bytes(iv), bytearray()
    for at in range(0, len(plain), 16):
        previous = cipher.encrypt_block(bytes(a ^ b for a, b in zip(plain[at:at + 16], previous)))
        out += previous
    return bytes(out)


def cbc_decrypt(key, iv, data):
    if len(iv) != 16 or len(data) % 16:
        raise ValueError("CBC needs a 16-byte IV and whole blocks")
    cipher, previous, out = Aes128(key), bytes(iv), bytearray()
    for at in range(0, len(data), 16):
        block = data[at:at + 16]
        out += bytes(a ^ b for a, b in zip(cipher.decrypt_block(block), previous))
        previous = block
    return bytes(out)
