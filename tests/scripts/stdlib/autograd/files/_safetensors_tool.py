"""An independent reader and writer of safetensors files (json, struct and
numpy only), for the safetensors script tests.

  read PATH       checks that the file has this engine's exact layout and
                  prints one line per tensor with its values and bit patterns
  same A B        compares the tensors of two files: names, types, shapes
                  and the stored bytes of every element
  fixtures DIR    writes the foreign and broken files, one per case, and
                  prints the case names
"""
import json
import math
import os
import struct
import sys

import numpy as np

SIZES = {"F64": 8, "F32": 4, "F16": 2, "BF16": 2}
ESCAPES = {0x22: '\\"', 0x5C: "\\\\", 0x08: "\\b", 0x09: "\\t", 0x0A: "\\n", 0x0C: "\\f", 0x0D: "\\r"}


def values_of(dtype, raw):
    if dtype == "BF16":
        return (np.frombuffer(raw, "<u2").astype("<u4") << 16).view("<f4")
    return np.frombuffer(raw, {"F64": "<f8", "F32": "<f4", "F16": "<f2"}[dtype])


def bits_of(dtype, raw):
    return [int(x) for x in np.frombuffer(raw, {8: "<u8", 4: "<u4", 2: "<u2"}[SIZES[dtype]])]


def parse(path):
    data = open(path, "rb").read()
    (n,) = struct.unpack_from("<Q", data, 0)
    header = data[8:8 + n]
    entries = json.loads(header.decode("utf-8"))
    area = data[8 + n:]
    tensors = {}
    for name, e in entries.items():
        if name == "__metadata__":
            continue
        b, end = e["data_offsets"]
        tensors[name] = (e["dtype"], e["shape"], area[b:end])
    return data, n, header, entries, tensors


def escaped(name):
    out = []
    for byte in name.encode("utf-8"):
        if byte in ESCAPES:
            out.append(ESCAPES[byte])
        elif byte < 0x20:
            out.append("\\u%04x" % byte)
        else:
            out.append(chr(byte))
    return "".join(out).encode("latin-1")


def read(path):
    data, n, header, entries, tensors = parse(path)
    assert n % 8 == 0, "header length %d is no multiple of 8" % n
    assert "__metadata__" not in entries, "metadata written"
    names = list(entries)
    assert names == sorted(names, key=lambda s: s.encode("utf-8")), "members not in byte order"
    expected = b"{"
    offset = 0
    for k, name in enumerate(names):
        dtype, shape, raw = tensors[name]
        size = SIZES[dtype] * math.prod(shape)
        assert entries[name]["data_offsets"] == [offset, offset + size], "offsets of " + ascii(name)
        expected += (b"," if k else b"") + b'"' + escaped(name) + b'":{"dtype":"' + dtype.encode()
        expected += b'","shape":[' + ",".join(map(str, shape)).encode() + b'],"data_offsets":['
        expected += b"%d,%d]}" % (offset, offset + size)
        offset += size
    expected += b"}"
    expected += b" " * ((8 - len(expected) % 8) % 8)
    assert header == expected, "header differs: %r" % header
    assert len(data) == 8 + n + offset, "file size"
    print("ok %d bytes, N=%d, %d tensors" % (len(data), n, len(names)))
    for name in names:
        dtype, shape, raw = tensors[name]
        vals = values_of(dtype, raw)
        shown = [repr(float(v)) for v in vals[:6]]
        hexes = ["%x" % b for b in bits_of(dtype, raw)[:6]]
        print("%s %s %r values=[%s] bits=[%s]" % (ascii(name), dtype, shape, ", ".join(shown), " ".join(hexes)))


def same(a, b):
    ta, tb = parse(a)[4], parse(b)[4]
    if sorted(ta) != sorted(tb):
        print("differ: names", sorted(map(ascii, ta)), sorted(map(ascii, tb)))
        return
    for name in ta:
        if ta[name] != tb[name]:
            print("differ:", ascii(name), ta[name][:2], tb[name][:2])
            return
    print("same %d tensors" % len(ta))


def file_of(header, area=b""):
    if isinstance(header, str):
        header = header.encode("utf-8")
    return struct.pack("<Q", len(header)) + header + area


def one(entry, area=b"", name="w"):
    return file_of('{"%s":%s}' % (name, entry), area)


def f32(*xs):
    return struct.pack("<%df" % len(xs), *xs)


def foreign():
    # Every finite float16 pattern, and bfloat16 patterns across the range.
    f16 = np.arange(65536, dtype="<u2")
    f16 = f16[(f16 & 0x7C00) != 0x7C00]
    bf16 = np.array([0x0000, 0x8000, 0x0001, 0x807F, 0x3F80, 0x7F7F, 0xFF7F, 0x0080, 0x4049], dtype="<u2")
    f64 = struct.pack("<4d", -0.0, 5e-324, 1.7976931348623157e308, -2.5)
    f32v = f32(-0.0, 1e-45, 3.4028234663852886e38, 0.1)
    blocks = [("f64", f64), ("\u00e9t\u00e9", f32v), ("weight", f16.tobytes()), ("emoji\U0001F600", bf16.tobytes())]
    # Stored in reverse header order.
    area, offsets = b"", {}
    for name, raw in reversed(blocks):
        offsets[name] = (len(area), len(area) + len(raw))
        area += raw
    o = offsets
    header = (
        '{\n  "__metadata__" : {"format": "pt", "note\\u00e9": "x\\/y"},\n'
        '\t"f64":{"shape":[2,2],"dtype":"F64","data_offsets":[%d,%d]},\r\n'
        ' "\\u00E9t\\u00e9" : { "data_offsets" : [ %d , %d ] , "dtype" : "F32" , "shape" : [ 4 ] } ,'
        '"\\u0077eight":{"dtype":"F16","data_offsets":[%d,%d],"shape":[%d]},'
        '"emoji\\ud83d\\uDE00":{"dtype":"BF16","shape":[3,3],"data_offsets":[%d,%d]}\n}  \t\r\n'
        % (o["f64"] + o["\u00e9t\u00e9"] + o["weight"] + (len(f16),) + o["emoji\U0001F600"]))
    return file_of(header, area)


def fixtures(folder):
    ok = '{"dtype":"F32","shape":[2],"data_offsets":[0,8]}'
    two = f32(1.0, 2.0)
    rank = lambda k: '{"dtype":"F32","shape":[%s],"data_offsets":[0,4]}' % ",".join(["1"] * k)
    cases = {
        "foreign": foreign(),
        # Accepted.
        "trailing_whitespace": file_of('{"w":%s} \t\n\r' % ok, two),
        "scalar_f64": one('{"dtype":"F64","shape":[],"data_offsets":[0,8]}', struct.pack("<d", -0.0)),
        "rank_8": one(rank(8), f32(3.0)),
        "metadata_10000": file_of('{"__metadata__":{%s},"w":%s}'
                                  % (",".join('"k%d":"v"' % i for i in range(10000)), ok), two),
        # Refused, in the reader's order of checks.
        "nine_bytes": struct.pack("<Q", 1) + b"{",
        "empty_object": file_of("{}"),
        "length_1": struct.pack("<Q", 1) + b"{}",
        "length_past_end": struct.pack("<Q", 64) + b'{"w":1}  ',
        "length_16777217": struct.pack("<Q", 16777217) + b"{" + b" " * 32,
        "leading_space": file_of(' {"w":%s}' % ok, two),
        "byte_order_mark": file_of(b'\xef\xbb\xbf{"w":' + ok.encode() + b"}", two),
        "trailing_nul": file_of(b'{"w":' + ok.encode() + b"}\x00\x00", two),
        "only_metadata": file_of('{"__metadata__":{}}'),
        "duplicate_name": file_of('{"w":%s,"w":%s}' % (ok, ok), two),
        "duplicate_metadata": file_of('{"__metadata__":{},"__metadata__":{},"w":%s}' % ok, two),
        "empty_name": one(ok, two, name=""),
        "expected_colon": file_of('{"w" %s}' % ok, two),
        "expected_comma": file_of('{"w":%s "v":%s}' % (ok, ok), two),
        "empty_entry": one("{}", two),
        "duplicate_field": one('{"dtype":"F32","dtype":"F32"}', two),
        "unknown_field": one('{"dtype":"F32","shape":[2],"data_offsets":[0,8],"x":1}', two),
        "missing_field": one('{"dtype":"F32","shape":[2]}', two),
        "dtype_f32": one('{"dtype":"f32","shape":[2],"data_offsets":[0,8]}', two),
        "dtype_i64": one('{"dtype":"I64","shape":[1],"data_offsets":[0,8]}', two),
        "dtype_number": one('{"dtype":1,"shape":[2],"data_offsets":[0,8]}', two),
        "shape_zero": one('{"dtype":"F32","shape":[0],"data_offsets":[0,0]}'),
        "shape_leading_zero": one('{"dtype":"F32","shape":[01],"data_offsets":[0,4]}', f32(1.0)),
        "rank_9": one(rank(9), f32(3.0)),
        "shape_negative": one('{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}', f32(1.0)),
        "shape_fraction": one('{"dtype":"F32","shape":[2.0],"data_offsets":[0,8]}', two),
        "shape_nested": one('{"dtype":"F32","shape":[[2]],"data_offsets":[0,8]}', two),
        "shape_string": one('{"dtype":"F32","shape":"2","data_offsets":[0,8]}', two),
        "dimension_too_big": one('{"dtype":"F32","shape":[10000001],"data_offsets":[0,8]}', two),
        "elements_too_many": one('{"dtype":"F32","shape":[10000,10000],"data_offsets":[0,8]}', two),
        "integer_overflow": one('{"dtype":"F32","shape":[2],"data_offsets":[0,18446744073709551616]}', two),
        "offsets_three": one('{"dtype":"F32","shape":[2],"data_offsets":[0,8,8]}', two),
        "offsets_true": one('{"dtype":"F32","shape":[2],"data_offsets":true}', two),
        "byte_range": one('{"dtype":"F32","shape":[2],"data_offsets":[0,7]}', two),
        "overlap": file_of('{"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},'
                           '"b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}}', two + two),
        "extra_byte": file_of('{"w":%s}' % ok, two + b"\x00"),
        "gap_at_start": one('{"dtype":"F32","shape":[2],"data_offsets":[8,16]}', two + two),
        "metadata_as_tensor": file_of('{"__metadata__":%s}' % ok, two),
        "metadata_string": file_of('{"__metadata__":"x","w":%s}' % ok, two),
        "metadata_10001": file_of('{"__metadata__":{%s},"w":%s}'
                                  % (",".join('"k%d":"v"' % i for i in range(10001)), ok), two),
        "metadata_key_4097": file_of('{"__metadata__":{"%s":"v"},"w":%s}' % ("k" * 4097, ok), two),
        "metadata_value_4097": file_of('{"__metadata__":{"k":"%s"},"w":%s}' % ("v" * 4097, ok), two),
        "metadata_duplicate": file_of('{"__metadata__":{"k":"a","k":"b"},"w":%s}' % ok, two),
        "name_nul_escape": one(ok, two, name="a\\u0000b"),
        "name_low_surrogate": one(ok, two, name="\\uDE00"),
        "name_high_alone": one(ok, two, name="\\uD83Dx"),
        "name_high_then_high": one(ok, two, name="\\uD83D\\uD83D"),
        "name_raw_ff": file_of(b'{"a\xff":' + ok.encode() + b"}", two),
        "name_raw_control": file_of(b'{"a\x01":' + ok.encode() + b"}", two),
        "name_bad_escape": one(ok, two, name="a\\x"),
        "name_short_unicode": file_of(b'{"a\\u00', b""),
        "name_bad_unicode": one(ok, two, name="a\\u00g0"),
        "name_unterminated": file_of(b'{"abc', b""),
        "name_escape_at_end": file_of(b'{"abc\\', b""),
        "value_nan": one(ok, f32(1.0, float("nan"))),
        "last_value_inf": file_of('{"a":%s,"b":%s}' % (ok, ok.replace("0,8", "8,16")), two + f32(3.0, float("-inf"))),
        "f16_inf": one('{"dtype":"F16","shape":[1],"data_offsets":[0,2]}', struct.pack("<H", 0x7C00)),
        "bf16_nan": one('{"dtype":"BF16","shape":[1],"data_offsets":[0,2]}', struct.pack("<H", 0x7FC1)),
    }
    for name, data in cases.items():
        with open(os.path.join(folder, name + ".safetensors"), "wb") as f:
            f.write(data)
    print(" ".join(cases))


if __name__ == "__main__":
    try:
        {"read": lambda: read(sys.argv[2]), "same": lambda: same(sys.argv[2], sys.argv[3]),
         "fixtures": lambda: fixtures(sys.argv[2])}[sys.argv[1]]()
    except AssertionError as e:
        print("bad safetensors file:", e)
