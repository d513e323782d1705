"""Server side of NTLM for the test peers: a fixed type-2 challenge and the check of the
client's type-3 answer (NTLMv2 or NTLM2-session responses)."""

import hashlib
import hmac
import struct

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")


def _md4(data: bytes) -> bytes:
    def f(x, y, z): return (x & y) | (~x & z)
    def g(x, y, z): return (x & y) | (x & z) | (y & z)
    def h(x, y, z): return x ^ y ^ z
    def rol(v, s): return ((v << s) | (v >> (32 - s))) & 0xFFFFFFFF

    msg = data + b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    a, b, c, d = 0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476
    for off in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[off:off + 64])
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k = i
            s = (3, 7, 11, 19)[i % 4]
            if i % 4 == 0: a = rol((a + f(b, c, d) + x[k]) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + f(a, b, c) + x[k]) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + f(d, a, b) + x[k]) & 0xFFFFFFFF, s)
            else: b = rol((b + f(c, d, a) + x[k]) & 0xFFFFFFFF, s)
        for i in range(16):
            k = (i % 4) * 4 + i // 4
            s = (3, 5, 9, 13)[i % 4]
            t = 0x5A827999
            if i % 4 == 0: a = rol((a + g(b, c, d) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + g(a, b, c) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + g(d, a, b) + x[k] + t) & 0xFFFFFFFF, s)
            else: b = rol((b + g(c, d, a) + x[k] + t) & 0xFFFFFFFF, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k = order[i]
            s = (3, 9, 11, 15)[i % 4]
            t = 0x6ED9EBA1
            if i % 4 == 0: a = rol((a + h(b, c, d) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 1: d = rol((d + h(a, b, c) + x[k] + t) & 0xFFFFFFFF, s)
            elif i % 4 == 2: c = rol((c + h(d, a, b) + x[k] + t) & 0xFFFFFFFF, s)
            else: b = rol((b + h(c, d, a) + x[k] + t) & 0xFFFFFFFF, s)
        a, b, c, d = [(v + w) & 0xFFFFFFFF for v, w in zip((a, b, c, d), (aa, bb, cc, dd))]
    return struct.pack("<4I", a, b, c, d)


def _des_key(seven: bytes) -> bytes:
    k = seven
    out = [k[0], (k[0] << 7 | k[1] >> 1), (k[1] << 6 | k[2] >> 2), (k[2] << 5 | k[3] >> 3),
           (k[3] << 4 | k[4] >> 4), (k[4] << 3 | k[5] >> 5), (k[5] << 2 | k[6] >> 6), k[6] << 1]
    return bytes(b & 0xFE for b in out)


def _des(seven: bytes, block: bytes) -> bytes:
    enc = Cipher(algorithms.TripleDES(_des_key(seven) * 3), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def _nt_hash(password: str) -> bytes:
    return _md4(password.encode("utf-16-le"))


def type1_version(message: bytes) -> int:
    """1, 2 or 3 by the header size of a negotiate message; 0 when it is none."""
    if not message.startswith(b"NTLMSSP\x00") or struct.unpack_from("<I", message, 8)[0] != 1:
        return 0
    return {16: 1, 32: 2}.get(len(message), 3)


def challenge(extended_session_security: bool) -> bytes:
    flags = 0x1 | 0x200 | 0x800000
    if extended_session_security:
        flags |= 0x80000
    target_info = (struct.pack("<HH", 2, 12) + "Domain".encode("utf-16-le")
                   + struct.pack("<HH", 1, 12) + "Server".encode("utf-16-le") + struct.pack("<HH", 0, 0))
    header = (b"NTLMSSP\x00" + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48) + struct.pack("<I", flags)
              + SERVER_CHALLENGE + b"\x00" * 8 + struct.pack("<HHI", len(target_info), len(target_info), 48))
    return header + target_info


def verify(message: bytes, user: str, domain: str, password: str) -> bool:
    """True when the type-3 message proves the password for that user and domain."""
    try:
        if not message.startswith(b"NTLMSSP\x00") or struct.unpack_from("<I", message, 8)[0] != 3:
            return False

        def field(pos):
            length, _, offset = struct.unpack_from("<HHI", message, pos)
            return message[offset:offset + length]
        lm, nt = field(12), field(20)
        got_domain = field(28).decode("utf-16-le")
        got_user = field(36).decode("utf-16-le")
        if got_user.lower() != user.lower() or got_domain.lower() != domain.lower():
            return False
        if len(nt) > 24:
            v2 = hmac.new(_nt_hash(password), (user.upper() + domain).encode("utf-16-le"), "md5").digest()
            proof = hmac.new(v2, SERVER_CHALLENGE + nt[16:], "md5").digest()
            return hmac.compare_digest(proof, nt[:16])
        session = hashlib.md5(SERVER_CHALLENGE + lm[:8]).digest()[:8]
        key = _nt_hash(password) + b"\x00" * 5
        expected = _des(key[0:7], session) + _des(key[7:14], session) + _des(key[14:21], session)
        return hmac.compare_digest(expected, nt)
    except (struct.error, UnicodeDecodeError):
        return False
