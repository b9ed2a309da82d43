"""The cryptography of an encrypted backup, as a device makes it: the backup keybag (salt,
iteration count, class keys wrapped with the password key, class 2 asymmetric), per-file keys
wrapped with their class key, and files encrypted with AES-256-CBC.

Standard library only: AES key wrap (RFC 3394) and X25519 (RFC 7748) are small enough to write
here; the bulk AES-CBC of file contents runs through the openssl command.
"""

import hashlib
import os
import struct
import subprocess

# ---- AES-256 (encryption only; the key wrap needs no more) ----

_SBOX = []
_MUL2 = [0] * 256
_MUL3 = [0] * 256


def _make_sbox():
    # The S-box from the multiplicative inverse in GF(2^8) and the affine map.
    inverse = [0] * 256
    for a in range(1, 256):
        for b in range(1, 256):
            if _gmul(a, b) == 1:
                inverse[a] = b
                break
    for x in range(256):
        b = inverse[x]
        s = b
        for shift in range(1, 5):
            s ^= ((b << shift) | (b >> (8 - shift))) & 0xFF
        _SBOX.append(s ^ 0x63)
    for x in range(256):
        _MUL2[x] = _gmul(x, 2)
        _MUL3[x] = _gmul(x, 3)


def _gmul(a, b):
    product = 0
    while b:
        if b & 1:
            product ^= a
        a = ((a << 1) ^ 0x1B) & 0xFF if a & 0x80 else a << 1
        b >>= 1
    return product


def _expand_key(key):
    if not _SBOX:
        _make_sbox()
    words = [list(key[i:i + 4]) for i in range(0, 32, 4)]
    rcon = 1
    for i in range(8, 60):
        word = list(words[i - 1])
        if i % 8 == 0:
            word = [_SBOX[b] for b in word[1:] + word[:1]]
            word[0] ^= rcon
            rcon = _gmul(rcon, 2)
        elif i % 8 == 4:
            word = [_SBOX[b] for b in word]
        words.append([a ^ b for a, b in zip(words[i - 8], word)])
    return [sum(words[r * 4:r * 4 + 4], []) for r in range(15)]


# ShiftRows on the column-major state: where each byte comes from.
_SHIFT = [(i + 4 * (i % 4)) % 16 for i in range(16)]


def _encrypt_block(round_keys, block):
    sbox, mul2, mul3 = _SBOX, _MUL2, _MUL3
    state = [b ^ k for b, k in zip(block, round_keys[0])]
    for r in range(1, 15):
        state = [sbox[state[i]] for i in _SHIFT]
        if r != 14:
            mixed = []
            for c in range(0, 16, 4):
                a0, a1, a2, a3 = state[c:c + 4]
                mixed += (mul2[a0] ^ mul3[a1] ^ a2 ^ a3, a0 ^ mul2[a1] ^ mul3[a2] ^ a3,
                          a0 ^ a1 ^ mul2[a2] ^ mul3[a3], mul3[a0] ^ a1 ^ a2 ^ mul2[a3])
            state = mixed
        state = [b ^ k for b, k in zip(state, round_keys[r])]
    return bytes(state)


def aes_wrap(kek, key):
    """RFC 3394 key wrap with AES-256."""
    round_keys = _expand_key(kek)
    a = b"\xA6" * 8
    blocks = [key[i:i + 8] for i in range(0, len(key), 8)]
    n = len(blocks)
    for j in range(6):
        for i in range(n):
            b = _encrypt_block(round_keys, a + blocks[i])
            t = n * j + i + 1
            a = struct.pack(">Q", struct.unpack(">Q", b[:8])[0] ^ t)
            blocks[i] = b[8:]
    return a + b"".join(blocks)


def _openssl(args, data):
    done = subprocess.run(["openssl", "enc"] + args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.stdout if done.returncode == 0 else None


def aes_unwrap(kek, wrapped):
    """RFC 3394 unwrap with AES-256 (the openssl command); None when the integrity check fails."""
    return _openssl(["-d", "-id-aes256-wrap", "-K", kek.hex(), "-iv", "A6A6A6A6A6A6A6A6"], wrapped)


def aes_cbc_decrypt(key, data, iv=b"\0" * 16):
    """AES-256-CBC decryption with PKCS#7 padding; None when the padding is wrong."""
    return _openssl(["-d", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()], data)


def aes_cbc_encrypt(key, data, iv=b"\0" * 16):
    """AES-256-CBC with PKCS#7 padding, through the openssl command."""
    done = subprocess.run(["openssl", "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()],
                          input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return done.stdout


# ---- X25519 ----

_P = 2 ** 255 - 19
_A24 = 121665


def x25519(scalar, u=b"\x09" + b"\0" * 31):
    k = bytearray(scalar)
    k[0] &= 248
    k[31] &= 127
    k[31] |= 64
    k = int.from_bytes(k, "little")
    x1 = int.from_bytes(u, "little") & ((1 << 255) - 1)
    x2, z2, x3, z3, swap = 1, 0, x1, 1, 0
    for t in reversed(range(255)):
        bit = (k >> t) & 1
        swap ^= bit
        if swap:
            x2, x3, z2, z3 = x3, x2, z3, z2
        swap = bit
        a, b = (x2 + z2) % _P, (x2 - z2) % _P
        aa, bb = a * a % _P, b * b % _P
        e = (aa - bb) % _P
        c, d = (x3 + z3) % _P, (x3 - z3) % _P
        da, cb = d * a % _P, c * b % _P
        x3, z3 = (da + cb) ** 2 % _P, x1 * (da - cb) ** 2 % _P
        x2, z2 = aa * bb % _P, e * (aa + _A24 * e) % _P
    if swap:
        x2, z2 = x3, z3
    return (x2 * pow(z2, _P - 2, _P) % _P).to_bytes(32, "little")


# ---- the keybag ----

# The classes of a backup keybag, every one a device keybag has (1-11); class 2 is the asymmetric one.
KEYBAG_CLASSES = tuple(range(1, 12))
WRAP_PASSCODE = 2


def _record(tag, value):
    return tag + struct.pack(">I", len(value)) + value


class Keybag:
    """The device's backup keybag for one password. version 3 (iOS 4 to 10.1); version 4 adds the
    second derivation of iOS 10.2 and later (DPSL/DPIC)."""

    def __init__(self, password, iterations=10000, version=3, double_iterations=10000):
        self.password = password
        self.version = version
        self.salt = os.urandom(20)
        self.iterations = iterations
        self.double_salt = os.urandom(20) if version >= 4 else None
        self.double_iterations = double_iterations
        self.uuid = os.urandom(16)
        self.class_keys = {number: os.urandom(32) for number in KEYBAG_CLASSES}
        self.public_keys = {2: x25519(self.class_keys[2])}

    def password_key(self):
        secret = self.password.encode("utf-8")
        if self.double_salt is not None:
            secret = hashlib.pbkdf2_hmac("sha256", secret, self.double_salt, self.double_iterations, 32)
        return hashlib.pbkdf2_hmac("sha1", secret, self.salt, self.iterations, 32)

    def serialize(self):
        kek = self.password_key()
        out = _record(b"VERS", struct.pack(">I", self.version))
        out += _record(b"TYPE", struct.pack(">I", 1))
        out += _record(b"UUID", self.uuid)
        out += _record(b"HMCK", os.urandom(40))
        out += _record(b"WRAP", struct.pack(">I", 1))
        out += _record(b"SALT", self.salt)
        out += _record(b"ITER", struct.pack(">I", self.iterations))
        if self.double_salt is not None:
            out += _record(b"DPWT", struct.pack(">I", 1))
            out += _record(b"DPIC", struct.pack(">I", self.double_iterations))
            out += _record(b"DPSL", self.double_salt)
        for number in KEYBAG_CLASSES:
            out += _record(b"UUID", hashlib.sha256(self.uuid + bytes([number])).digest()[:16])
            out += _record(b"CLAS", struct.pack(">I", number))
            out += _record(b"WRAP", struct.pack(">I", WRAP_PASSCODE))
            out += _record(b"KTYP", struct.pack(">I", 1 if number in self.public_keys else 0))
            out += _record(b"WPKY", aes_wrap(kek, self.class_keys[number]))
            if number in self.public_keys:
                out += _record(b"PBKY", self.public_keys[number])
        return out

    def wrap_file_key(self, number, file_key):
        """The wrapped key of one file: 40 bytes, or 72 for the asymmetric class."""
        if number in self.public_keys:
            ephemeral = os.urandom(32)
            ephemeral_public = x25519(ephemeral)
            shared = x25519(ephemeral, self.public_keys[number])
            kek = hashlib.sha256(b"\0\0\0\x01" + shared + ephemeral_public + self.public_keys[number]).digest()
            return ephemeral_public + aes_wrap(kek, file_key)
        return aes_wrap(self.class_keys[number], file_key)

    def record_key(self, number, file_key):
        """A manifest record's encryption key: the class little-endian, then the wrapped key."""
        return struct.pack("<I", number) + self.wrap_file_key(number, file_key)


def records(data):
    """The (tag, value) records of a keybag."""
    out = []
    at = 0
    while at + 8 <= len(data):
        tag = data[at:at + 4]
        (length,) = struct.unpack(">I", data[at + 4:at + 8])
        out.append((tag, data[at + 8:at + 8 + length]))
        at += 8 + length
    return out


def unlock(keybag_bytes, password):
    """The class keys of a backup keybag (class -> key) unwrapped with password; None when the
    password is wrong or the keybag unusable. Asymmetric classes are left out."""
    top, classes, current = {}, [], None
    for tag, value in records(keybag_bytes):
        if tag == b"CLAS":
            current = {"CLAS": struct.unpack(">I", value)[0]}
            classes.append(current)
        elif current is not None:
            current[tag.decode("ascii", "replace")] = value
        else:
            top[tag.decode("ascii", "replace")] = value
    try:
        secret = password.encode("utf-8")
        if "DPSL" in top:
            secret = hashlib.pbkdf2_hmac("sha256", secret, top["DPSL"], struct.unpack(">I", top["DPIC"])[0], 32)
        kek = hashlib.pbkdf2_hmac("sha1", secret, top["SALT"], struct.unpack(">I", top["ITER"])[0], 32)
    except (KeyError, struct.error):
        return None
    keys = {}
    for entry in classes:
        wrap = struct.unpack(">I", entry.get("WRAP", b"\0\0\0\0"))[0]
        if not wrap & WRAP_PASSCODE or "WPKY" not in entry:
            continue
        key = aes_unwrap(kek, entry["WPKY"])
        if key is None:
            return None
        if "PBKY" not in entry:
            keys[entry["CLAS"]] = key
    return keys
