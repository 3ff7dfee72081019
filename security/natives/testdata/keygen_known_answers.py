#!/usr/bin/env python3
"""Known answers for seeded RSA key generation (genKeys).

An independent re-implementation of the key generation procedure, in plain
Python with hashlib's MD5: the MD5-based random generator seeded once with the
caller's octets, the windowed prime search (sieve, exponent coprimality, Fermat
test to bases 3, 5, 7, 11), the assembly of the eight key integers and their
DER PrivateKeyInfo. It shares no code with the C++ library, so a test that
compares the two checks the library against this reading of the procedure.

Prints one line per case: bits, public exponent, seed, modulus, exponent and
the PrivateKeyInfo, the last four in hex.
"""
import hashlib
import sys

CASES = [  # (modulus bits, public exponent, seed)
    (256, 3, b"\x01"),
    (256, 65537, b"known answers"),
    (512, 65537, bytes(range(16))),
    (513, 17, b"odd size"),
    (768, 65537, b"\xff" * 20),
    (1024, 65537, b"seeded once"),
    (1024, 3, b"\x00"),
    (2048, 65537, b"two thousand"),
]


def md5(data):
    return hashlib.md5(data).digest()


class DigestRandom:
    """The generator as seeded once and drawn from."""

    def __init__(self):
        self.pending = False
        self.countdown = 2
        self.state = bytes(16)
        self.increment = None
        self.block = bytes(16)
        self.available = 0
        self.absorbed = b""  # what the MD5 context holds since its last final

    def seed(self, data):
        if self.countdown == 2:
            c = bytearray(md5(self.absorbed))
            self.absorbed = b""
            c[15] |= 1
            self.increment = bytes(c)
        if self.countdown > 0:
            self.countdown -= 1
        if self.countdown == 0 and not self.pending:
            self.absorbed += self.state
        self.absorbed += data
        self.pending = True

    def step(self):
        s = bytearray(self.state)
        if self.countdown != 0:
            for i in range(15, -1, -1):
                before = s[i]
                s[i] = (before + 1) & 0xFF
                if before != 0:
                    break
        else:
            total = int.from_bytes(s, "big") + int.from_bytes(self.increment, "big")
            s = bytearray((total % (1 << 128)).to_bytes(16, "big"))
        self.state = bytes(s)

    def generate(self, length):
        if self.pending:
            self.pending = False
            self.available = 0
            self.state = md5(self.absorbed)
            self.absorbed = b""
        out = b""
        while self.available < length:
            out += self.block[16 - self.available:]
            length -= self.available
            self.block = md5(self.state)
            self.available = 16
            self.step()
        start = 16 - self.available
        out += self.block[start:start + length]
        self.available -= length
        return out


def sieving_primes():
    """Every odd prime below 3 + 126 * 512."""
    limit = 3 + 126 * 512
    composite = bytearray(limit)
    primes = []
    for n in range(3, limit, 2):
        if not composite[n]:
            primes.append(n)
            for m in range(n * n, limit, 2 * n):
                composite[m] = 1
    return primes


PRIMES = sieving_primes()
RETRY = None


def gcd(a, b):
    while b:
        a, b = b, a % b
    return a


def find_prime(r, bits, e):
    units = (bits + 15) // 16
    candidate = 0
    for k in range(units):
        candidate |= (r[2 * k] << 8 | r[2 * k + 1]) << (16 * k)
    candidate |= 3 << (bits - 2)
    candidate &= (1 << bits) - 1
    candidate |= 1
    flags = [False] * 500
    for g in PRIMES:
        rem = candidate % g
        if rem == 0:
            first = 0
        elif rem % 2 == 1:
            first = (g - rem) // 2
        else:
            first = g - rem // 2
        for i in range(first, 500, g):
            flags[i] = True
    i = 0
    while i < 500:
        while flags[i]:
            i += 1
            candidate += 2
            if i == 500:
                return RETRY
        if gcd(e, candidate - 1) == 1 and all(pow(a, candidate, candidate) == a
                                              for a in (3, 5, 7, 11)):
            return candidate
        candidate += 2
        i += 1
    return RETRY


def generate_attempt(r, bits, e):
    len1 = (bits + 1) // 2
    len2 = bits - len1
    a = find_prime(r, len1, e)
    if a is RETRY:
        return RETRY
    b = find_prime(r[2 * (len1 // 16 + 1):], len2, e)
    if b is RETRY:
        return RETRY
    p, q = (a, b) if a > b else (b, a)
    phi = (p - 1) * (q - 1)
    if gcd(e, phi) != 1 or gcd(q, p) != 1:
        return RETRY
    d = pow(e, -1, phi)
    return p * q, d, p, q, d % (p - 1), d % (q - 1), pow(q, -1, p)


def generate_key(bits, e, seed):
    rng = DigestRandom()
    rng.seed(seed)
    count = 4 * ((bits + 1) // 32) + 4
    while True:
        result = generate_attempt(rng.generate(count), bits, e)
        if result is not RETRY:
            return result


def octets(value):
    return value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big") if value else b""


def der(tag, contents):
    n = len(contents)
    if n < 0x80:
        length = bytes([n])
    elif n < 0x100:
        length = bytes([0x81, n])
    else:
        length = bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + contents


def der_integer(value):
    body = octets(value)
    if not body or body[0] >= 0x80:
        body = b"\x00" + body
    return der(0x02, body)


def private_key_info(n, e, d, p, q, dp, dq, qinv):
    rsa_private_key = der(0x30, b"".join(der_integer(v) for v in (0, n, e, d, p, q, dp, dq, qinv)))
    rsa_encryption = der(0x30, der(0x06, bytes.fromhex("2a864886f70d010101")) + b"\x05\x00")
    return der(0x30, der_integer(0) + rsa_encryption + der(0x04, rsa_private_key))


def main():
    for bits, e, seed in CASES:
        n, d, p, q, dp, dq, qinv = generate_key(bits, e, seed)
        pk8 = private_key_info(n, e, d, p, q, dp, dq, qinv)
        print(bits, e, seed.hex(), octets(n).hex(), octets(e).hex(), pk8.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
