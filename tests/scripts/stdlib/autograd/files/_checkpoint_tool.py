"""An independent reader and writer of ZEVOCKPT checkpoints (struct and
hashlib only), for the checkpoint script tests.

  read PATH        checks the file and prints one line per tensor
  fixtures DIR     writes one file per case, each with a single faulty field
                   and a correct footer, and prints the case names
"""
import hashlib
import math
import os
import struct
import sys

LIMIT = 0x1040000000


def f16(bits):
    return struct.unpack("<e", struct.pack("<H", bits))[0]


def read(path):
    data = open(path, "rb").read()
    assert len(data) >= 48, "short file"
    body, footer = data[:-32], data[-32:]
    assert hashlib.sha256(body).digest() == footer, "footer is not the SHA-256 of the body"
    assert body[:8] == b"ZEVOCKPT", "magic"
    version, gflags, count = struct.unpack_from("<HHI", body, 8)
    assert version == 3 and gflags == 0 and 1 <= count <= 100000, "header"
    off = 16
    names = []
    lines = []
    for _ in range(count):
        (nlen,) = struct.unpack_from("<I", body, off)
        off += 4
        name = body[off:off + nlen]
        off += nlen
        name.decode("utf-8")
        rank, rg, flags, dtype = struct.unpack_from("<BBBB", body, off)
        off += 4
        (n,) = struct.unpack_from("<Q", body, off)
        off += 8
        dims = list(struct.unpack_from("<%dQ" % rank, body, off))
        off += 8 * rank
        assert math.prod(dims) == n, "count"
        meta = ""
        if flags & 1:
            step, b1, b2 = struct.unpack_from("<Qdd", body, off)
            off += 24
            meta = " step=%d b1=%r b2=%r" % (step, b1, b2)

        def arr():
            nonlocal off
            v = list(struct.unpack_from("<%dd" % n, body, off))
            off += 8 * n
            assert all(math.isfinite(x) for x in v)
            return v

        parts = ["values=%r" % arr()]
        if flags & 4:
            parts.append("master=%r" % arr())
        if flags & 1:
            parts.append("m=%r" % arr())
            parts.append("v=%r" % arr())
        if flags & 2:
            parts.append("velocity=%r" % arr())
        names.append(name)
        lines.append("%s rank=%d rg=%d flags=%d dtype=%d shape=%r%s %s" % (
            name.decode(), rank, rg, flags, dtype, dims, meta, " ".join(parts)))
    assert off == len(body), "record sizes do not add up to the file"
    assert names == sorted(names) and len(set(names)) == len(names), "records not in byte order of names"
    print("ok %d bytes, %d tensors" % (len(data), count))
    for line in lines:
        print(line)


def record(name, dims, values, flags=0, dtype=0, rg=0, rank=None, count=None, step=None,
           b1=0.9, b2=0.999, master=None, m=None, v=None, vel=None, name_len=None, dims_raw=None):
    n = len(values) if count is None else count
    out = struct.pack("<I", len(name) if name_len is None else name_len) + name
    out += struct.pack("<BBBB", len(dims) if rank is None else rank, rg, flags, dtype)
    out += struct.pack("<Q", n)
    out += b"".join(struct.pack("<Q", d) for d in (dims if dims_raw is None else dims_raw))
    if flags & 1:
        out += struct.pack("<Qdd", 1 if step is None else step, b1, b2)
    pack = lambda xs: b"".join(struct.pack("<d", x) for x in xs)
    out += pack(values)
    if flags & 4:
        out += pack(master if master is not None else values)
    if flags & 1:
        out += pack(m if m is not None else [0.0] * len(values))
        out += pack(v if v is not None else [0.0] * len(values))
    if flags & 2:
        out += pack(vel if vel is not None else [0.0] * len(values))
    return out


def file_bytes(records, version=3, gflags=0, count=None, magic=b"ZEVOCKPT"):
    body = magic + struct.pack("<HHI", version, gflags, len(records) if count is None else count)
    body += b"".join(records)
    return body + hashlib.sha256(body).digest()


def fixtures(folder):
    w = record(b"w", [2], [1.0, 2.0])
    nan = float("nan")
    cases = {
        # Files this system reads.
        "good_v1": file_bytes([record(b"w", [2], [1.5, -2.0], flags=1, step=3, m=[0.1, 0.2], v=[0.3, 0.4])], 1),
        "good_v2": file_bytes([record(b"h", [2], [0.5, 2.0], dtype=2, flags=2, rg=1, vel=[0.25, -1.0])], 2),
        # A float16 tensor with float32 master weights and the CUDA marker.
        "cuda_state": file_bytes([record(b"h", [2], [0.5, 1.0], dtype=2, rg=1, flags=13,
                                         master=[0.5000000596046448, 1.0], step=2)]),
        "cuda_marker_only": file_bytes([record(b"w", [1], [1.0], dtype=1, rg=1, flags=9, step=2)]),
        # One faulty field each.
        "short": (b"ZEVOCKPT" + bytes(39)),
        "bad_magic": file_bytes([w], magic=b"ZEVOCKPX"),
        "version_0": file_bytes([w], 0),
        "version_4": file_bytes([w], 4),
        "global_flags": file_bytes([w], gflags=1),
        "count_0": file_bytes([], count=0),
        "count_big": file_bytes([w], count=100001),
        "name_len_0": file_bytes([record(b"", [1], [1.0])]),
        "name_len_513": file_bytes([record(b"x" * 513, [1], [1.0])]),
        "name_utf8": file_bytes([record(b"a\xc0\x80", [1], [1.0])]),
        "name_nul": file_bytes([record(b"a\x00b", [1], [1.0])]),
        "duplicate": file_bytes([record(b"w", [1], [1.0]), record(b"w", [1], [2.0])]),
        "rank_9": file_bytes([record(b"w", [1] * 9, [1.0])]),
        "requires_grad_2": file_bytes([record(b"w", [1], [1.0], rg=2)]),
        "v1_record_flags": file_bytes([record(b"w", [1], [1.0], dtype=1)], 1),
        "v1_state_4": file_bytes([record(b"w", [1], [1.0], flags=4)], 1),
        "v2_state_4": file_bytes([record(b"w", [1], [1.0], flags=4, dtype=2, rg=1)], 2),
        "v2_dtype_4": file_bytes([record(b"w", [1], [1.0], dtype=4)], 2),
        "v3_state_16": file_bytes([record(b"w", [1], [1.0], flags=16)]),
        "v3_dtype_4": file_bytes([record(b"w", [1], [1.0], dtype=4)]),
        "v3_master_f32": file_bytes([record(b"w", [1], [1.0], flags=4, dtype=1, rg=1)]),
        "v3_master_frozen": file_bytes([record(b"w", [1], [1.0], flags=4, dtype=2, rg=0)]),
        "v3_marker_alone": file_bytes([record(b"w", [1], [1.0], flags=8, rg=1)]),
        "count_zero_elements": file_bytes([record(b"w", [], [], count=0)]),
        "zero_dim": file_bytes([record(b"w", [2, 0], [1.0, 2.0], count=2)]),
        "shape_mismatch": file_bytes([record(b"w", [2, 3], [1.0] * 5)]),
        "rank0_two": file_bytes([record(b"w", [], [1.0, 2.0])]),
        "adam_step_0": file_bytes([record(b"w", [1], [1.0], flags=1, step=0)]),
        "adam_beta_big": file_bytes([record(b"w", [1], [1.0], flags=1, b1=1.5)]),
        "adam_beta_nan": file_bytes([record(b"w", [1], [1.0], flags=1, b2=nan)]),
        "value_nan": file_bytes([record(b"w", [2], [1.0, nan])]),
        "value_overflows_f16": file_bytes([record(b"w", [1], [70000.0], dtype=2)]),
        "moment_inf": file_bytes([record(b"w", [1], [1.0], flags=1, m=[float("inf")])]),
        "variance_negative": file_bytes([record(b"w", [1], [1.0], flags=1, v=[-0.5])]),
        "velocity_nan": file_bytes([record(b"w", [1], [1.0], flags=2, vel=[nan])]),
        "master_mismatch": file_bytes([record(b"h", [1], [0.5], dtype=2, rg=1, flags=4, master=[0.75])]),
        "master_not_f32": file_bytes([record(b"h", [1], [0.5], dtype=2, rg=1, flags=4, master=[0.5000000001])]),
        "record_cut": file_bytes([w])[:-40],
    }
    good = file_bytes([w])
    body = bytearray(good[:-32])
    struct.pack_into("<d", body, len(body) - 8, struct.unpack_from("<d", body, len(body) - 8)[0] + 2 ** -40)
    cases["flipped_bit"] = bytes(body) + good[-32:]
    cases["trailing"] = good + b"\x00"
    cases["footer_cut"] = good[:-1]
    names = []
    for name, data in cases.items():
        with open(os.path.join(folder, name + ".ckpt"), "wb") as f:
            f.write(data)
        names.append(name)
    print(" ".join(names))


if __name__ == "__main__":
    try:
        if sys.argv[1] == "read":
            read(sys.argv[2])
        else:
            fixtures(sys.argv[2])
    except AssertionError as e:
        print("bad checkpoint:", e)
