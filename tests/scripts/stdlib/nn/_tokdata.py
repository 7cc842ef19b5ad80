"""Reads the tokenizer files and token shards the engine writes, and writes
the fixtures it must refuse, independently of the engine's own code.

  tok PATH                         describe a tokenizer file
  tokfile PATH FIELD=VALUE... [rehash]
                                   write a tokenizer file: the plain byte
                                   tokenizer with the fields changed; the
                                   checksum is recomputed only with rehash
  shard PATH                       describe a shard and check its footer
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
    elif what == "limited":
        limited(int(rest[0]), rest[1:])
    else:
        sys.exit("unknown command " + what)
