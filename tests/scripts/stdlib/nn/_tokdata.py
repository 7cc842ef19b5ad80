"""Reads the tokenizer files and token shards the engine writes, and writes
the fixtures it must refuse, independently of the engine's own code.

  tok PATH                         describe a tokenizer file
  tokfile PATH FIELD=VALUE... [rehash]
                                   write a tokenizer file: the plain byte
                                   tokenizer with the fields changed; the
                                   checksum is recomputed only with rehash
  shard PATH                       describe a shard and check its footer
  mkshard PATH VOCAB IDS [rehash=0]
                                   write a shard; IDS is "range:N", "rev:N"
                                   (N - 1 down to 0) or a comma list; with rehash=0 the footer is wrong
  setid PATH INDEX VALUE           change one id in place, footer untouched
  order SEED EPOCH S WORLD RANK    the sample ids one rank visits in an epoch
  limited BYTES CMD...             run CMD with files capped at BYTES and
                                   SIGXFSZ ignored, so writes fail with EFBIG
"""
import os
import resource
import signal
import struct
import sys

MASK = (1 << 64) - 1


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & MASK
    return h


def tok(path):
    data = open(path, "rb").read()
    magic, version, bos, eos, pad, vocab, flags, check = struct.unpack("<8sIIIIIIQ", data)
    ok = "ok" if check == fnv(data[:32]) else "bad"
    print(len(data), magic.decode(), version, "%x %x %x" % (bos, eos, pad), vocab, flags, ok)


def tokfile(path, edits):
    fields = {"magic": "ZEVOTOK1", "version": 1, "bos": 0xFFFFFFFF, "eos": 0xFFFFFFFF,
              "pad": 0xFFFFFFFF, "vocab": 256, "flags": 0, "size": 40}
    rehash = "rehash" in edits
    for e in edits:
        if "=" in e:
            k, v = e.split("=", 1)
            fields[k] = v if k == "magic" else int(v, 0)
    head = struct.pack("<8sIIIIII", fields["magic"].encode(), fields["version"], fields["bos"],
                       fields["eos"], fields["pad"], fields["vocab"], fields["flags"])
    plain = struct.pack("<8sIIIIII", b"ZEVOTOK1", 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 256, 0)
    data = head + struct.pack("<Q", fnv(head if rehash else plain))
    data = (data + b"\0" * 8)[: fields["size"]]
    open(path, "wb").write(data)


def shard(path):
    data = open(path, "rb").read()
    magic, version, header, count, vocab, flags = struct.unpack("<8sIIQII", data[:32])
    ids = struct.unpack("<%dI" % count, data[32:32 + 4 * count])
    (footer,) = struct.unpack("<Q", data[32 + 4 * count:])
    ok = "ok" if footer == fnv(data[:32 + 4 * count]) else "bad"
    shown = " ".join(map(str, ids)) if count <= 16 else "sum=%d" % sum(ids)
    print(len(data), magic.decode(), version, header, count, vocab, flags, ok, "%016x" % footer, "[%s]" % shown)


def mkshard(path, vocab, spec, rest):
    if spec.startswith("range:"):
        ids = list(range(int(spec[6:])))
    elif spec.startswith("rev:"):
        ids = list(range(int(spec[4:])))[::-1]
    else:
        ids = [int(x) for x in spec.split(",")]
    body = struct.pack("<8sIIQII", b"ZEVODAT1", 1, 32, len(ids), int(vocab), 0) + struct.pack("<%dI" % len(ids), *ids)
    footer = fnv(body) if "rehash=0" not in rest else fnv(body) ^ 1
    open(path, "wb").write(body + struct.pack("<Q", footer))


def setid(path, index, value):
    with open(path, "r+b") as f:
        f.seek(32 + 4 * int(index))
        f.write(struct.pack("<I", int(value)))


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def order(seed, epoch, samples, world, rank):
    from math import gcd
    g = 0x9E3779B97F4A7C15
    z2 = mix(((seed ^ mix((epoch + g) & MASK)) + g) & MASK)
    h = z2 % samples or 1
    while gcd(h, samples) != 1:
        h = h + 1 if h + 1 < samples else 1
    o = mix(((z2 ^ 0xD1B54A32D192ED03) + g) & MASK) % samples
    slots = range(rank, samples, world)
    print(" ".join(str((o + x * h % samples) % samples if samples > 1 else 0) for x in slots))


def limited(limit, cmd):
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    os.execvp(cmd[0], cmd)


if __name__ == "__main__":
    what, rest = sys.argv[1], sys.argv[2:]
    if what == "tok":
        tok(rest[0])
    elif what == "tokfile":
        tokfile(rest[0], rest[1:])
    elif what == "shard":
        shard(rest[0])
    elif what == "mkshard":
        mkshard(rest[0], rest[1], rest[2], rest[3:])
    elif what == "setid":
        setid(*rest)
    elif what == "order":
        order(*map(int, rest))
    elif what == "limited":
        limited(int(rest[0]), rest[1:])
    else:
        sys.exit("unknown command " + what)
