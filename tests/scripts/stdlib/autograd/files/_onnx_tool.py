"""The onnx library and a stdlib protobuf walker, for the ONNX weight file
script tests (run by /usr/bin/python3, the interpreter that sees Debian's
python3-onnx).

  read PATH       checks the engine's exact layout with the walker, loads
                  the file with onnx, runs the checker on a copy lowered to
                  this onnx's IR and opset, and prints every initializer
  same A B        compares the initializers of two files: names, types,
                  shapes and the bits of every element
  foreign PATH    writes a model another tool could have made: unpacked
                  dims, extra nodes, inputs, metadata, every element type
  zeros PATH N    writes a model of one float32 initializer of N zeros
  fixtures DIR    writes one malformed or unsupported model per case and
                  prints the case names
"""
import os
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

DTYPES = {TensorProto.DOUBLE: "<u8", TensorProto.FLOAT: "<u4", TensorProto.FLOAT16: "<u2", TensorProto.BFLOAT16: "<u2"}
NAMES = {TensorProto.DOUBLE: "DOUBLE", TensorProto.FLOAT: "FLOAT", TensorProto.FLOAT16: "FLOAT16",
         TensorProto.BFLOAT16: "BFLOAT16"}


def varint(data, pos):
    value = shift = 0
    while True:
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return value, pos


def fields(data):
    """Every (number, wire type, value) of one message, in order."""
    out, pos = [], 0
    while pos < len(data):
        key, pos = varint(data, pos)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = varint(data, pos)
        elif wire == 2:
            n, pos = varint(data, pos)
            value = bytes(data[pos:pos + n])
            pos += n
        else:
            raise SystemExit("unexpected wire type %d" % wire)
        out.append((number, wire, value))
    return out


def enc_varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def field(number, payload):
    if isinstance(payload, int):
        return enc_varint(number << 3) + enc_varint(payload)
    return enc_varint(number << 3 | 2) + enc_varint(len(payload)) + payload


def check_layout(data):
    """The exact message layout the engine writes; returns the initializers."""
    model = fields(data)
    order = [f[0] for f in model]
    assert order == [1, 2, 3, 4, 5, 7, 8], order
    assert model[0][2] == 9 and model[1][2] == b"Zevo Language" and model[2][2] == b"1.10.0", model[:3]
    assert model[4][2] == 1 and fields(model[6][2]) == [(2, 0, 18)], model
    domain = model[3][2].decode()
    assert "." in domain and " " not in domain, domain
    graph = fields(model[5][2])
    groups = [f[0] for f in graph]
    n = groups.count(1)
    assert groups == [1] * n + [2] + [5] * n + [12] * n, groups
    assert graph[n][2] == b"Zevo weights"
    nodes, inits, outputs = graph[:n], graph[n + 1:2 * n + 1], graph[2 * n + 1:]
    names = []
    for node in nodes:
        parts = fields(node[2])
        name = parts[0][2]
        assert parts == [(1, 2, name), (2, 2, name + b"__zevo_output"), (3, 2, name + b"__zevo_identity"),
                         (4, 2, b"Identity")], parts
        names.append(name)
    assert names == sorted(names), names
    shapes = []
    for name, init in zip(names, inits):
        parts = fields(init[2])
        assert [p[0] for p in parts] == [1, 2, 8, 9] and parts[2][2] == name, parts
        dims, pos = [], 0
        while pos < len(parts[0][2]):
            d, pos = varint(parts[0][2], pos)
            dims.append(d)
        shapes.append((dims, parts[1][2]))
    for name, output, (dims, code) in zip(names, outputs, shapes):
        parts = fields(output[2])
        assert parts[0] == (1, 2, name + b"__zevo_output") and len(parts) == 2, parts
        (tensor_type,) = fields(parts[1][2])
        elem, shape = fields(tensor_type[2])
        assert tensor_type[0] == 1 and elem == (1, 0, code) and shape[0] == 2, (elem, shape)
        assert [fields(d[2]) for d in fields(shape[2])] == [[(1, 0, d)] for d in dims], shape
    return inits


def bits(t):
    raw = t.raw_data
    return " ".join("%x" % int(x) for x in np.frombuffer(raw, DTYPES[t.data_type]))


def values(t):
    if t.data_type == TensorProto.BFLOAT16:
        return (np.frombuffer(t.raw_data, "<u2").astype("<u4") << 16).view("<f4").tolist()
    return numpy_helper.to_array(t).flatten().tolist()


def read(path):
    data = open(path, "rb").read()
    inits = check_layout(data)
    model = onnx.load(path)
    lowered = onnx.ModelProto()
    lowered.CopyFrom(model)
    lowered.ir_version = min(lowered.ir_version, onnx.IR_VERSION)
    lowered.opset_import[0].version = min(18, onnx.defs.onnx_opset_version())
    onnx.checker.check_model(lowered)
    print("ok %d bytes, %d initializers" % (len(data), len(model.graph.initializer)))
    for t, raw in zip(model.graph.initializer, inits):
        print("%r %s %s values=%s bits=[%s]" % (t.name, NAMES[t.data_type], list(t.dims), values(t), bits(t)))
    if len(inits) == 1 and len(inits[0][2]) <= 32:
        print("payload", inits[0][2].hex(" ").upper())


def same(a, b):
    ta = {t.name: t for t in onnx.load(a).graph.initializer}
    tb = {t.name: t for t in onnx.load(b).graph.initializer}
    for name in sorted(set(ta) | set(tb)):
        x, y = ta.get(name), tb.get(name)
        if x is None or y is None or x.data_type != y.data_type or list(x.dims) != list(y.dims) \
                or x.raw_data != y.raw_data:
            print("differ", repr(name))
            return
    print("same %d initializers" % len(ta))


def raw_tensor(name, code, dims, raw):
    t = TensorProto()
    t.name, t.data_type, t.raw_data = name, code, raw
    t.dims.extend(dims)
    return t


def model_of(inits, nodes=(), inputs=(), outputs=None):
    graph = helper.make_graph(list(nodes), "foreign", list(inputs),
                              outputs or [helper.make_tensor_value_info("y", TensorProto.FLOAT, [2])],
                              initializer=list(inits))
    model = helper.make_model(graph, producer_name="another tool", opset_imports=[helper.make_opsetid("", 13)])
    helper.set_model_props(model, {"author": "someone"})
    return model


def foreign(path):
    bf = np.array([1.5, -2.0, 3.0], "<f4").view("<u4") >> 16
    inits = [
        numpy_helper.from_array(np.array([[1, 2], [3, 4], [5, 6]], "<f4"), "w.conv"),
        numpy_helper.from_array(np.array([-0.0, 5e-324, 0.25], "<f8"), "d"),
        numpy_helper.from_array(np.array([0.5, 6e-08, -65504], "<f2"), "h"),
        raw_tensor("b", TensorProto.BFLOAT16, [3], bf.astype("<u2").tobytes()),
        numpy_helper.from_array(np.array(7.0, "<f4"), "scalar"),
    ]
    nodes = [helper.make_node("Add", ["x", "w.conv"], ["s"]), helper.make_node("Relu", ["s"], ["y"])]
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, [3, 2])]
    data = model_of(inits, nodes, inputs).SerializeToString()
    # Rewrite the first initializer's packed dims one per field, as some
    # writers do, and give it a packed dim as well: [3] + [2] in file order.
    m = onnx.load_from_string(data)
    t = m.graph.initializer[0]
    unpacked = field(1, 3) + field(2, t.data_type) + field(8, t.name.encode()) + field(9, t.raw_data)
    unpacked = field(1, enc_varint(3)) + field(1, 2) + unpacked[2:]
    del m.graph.initializer[0]
    rest = m.SerializeToString()
    graph = [f for f in fields(rest) if f[0] == 7][0][2]
    graph = field(5, unpacked) + graph
    out = b"".join(field(n, v) if n != 7 else field(7, graph) for n, _, v in fields(rest))
    open(path, "wb").write(out)
    print("wrote", os.path.basename(path))


def zeros(path, count):
    model = model_of([numpy_helper.from_array(np.zeros(int(count), "<f4"), "z")])
    open(path, "wb").write(model.SerializeToString())


def write_cases(folder):
    f1 = np.array([1.0, 2.0], "<f4").tobytes()
    one = raw_tensor("w", TensorProto.FLOAT, [2], f1).SerializeToString()
    graph_of = lambda *tensors: b"".join(field(5, t) for t in tensors)
    model_of_graph = lambda g: field(1, 8) + field(7, g)
    t_float_data = TensorProto(name="w", data_type=TensorProto.FLOAT, dims=[2], float_data=[1.0, 2.0])
    cases = {
        "float_data": model_of([t_float_data]).SerializeToString(),
        "int64": model_of([numpy_helper.from_array(np.array([1, 2], "<i8"), "w")]).SerializeToString(),
        "two_graphs": model_of_graph(graph_of(one)) + field(7, graph_of(one)),
        "wire_type_3": model_of_graph(graph_of(one)) + bytes([0x0B]),
        "field_zero": model_of_graph(graph_of(one)) + bytes([0x00, 0x00]),
        "varint_10": field(1, 1 << 63) + model_of_graph(graph_of(one)),
        "varint_overflow": bytes([0x08]) + bytes([0xFF] * 9) + bytes([0x02]) + model_of_graph(graph_of(one)),
        "varint_truncated": model_of_graph(graph_of(one)) + bytes([0x08, 0x80]),
        "field_truncated": model_of_graph(graph_of(one))[:-3],
        "fixed64_truncated": model_of_graph(graph_of(one)) + bytes([0x09, 1, 2, 3]),
        "fixed32_truncated": model_of_graph(graph_of(one)) + bytes([0x0D, 1, 2, 3]),
        "fixed_skipped": bytes([0x09]) + bytes(8) + bytes([0x0D]) + bytes(4) + model_of_graph(graph_of(one)),
        "no_graph": field(1, 8) + field(2, b"x"),
        "graph_varint": field(7, 5) + field(1, 8),
        "no_initializer": model_of([], [helper.make_node("Relu", ["x"], ["y"])],
                                   [helper.make_tensor_value_info("x", TensorProto.FLOAT, [2])]).SerializeToString(),
        "empty_graph": field(7, b""),
        "dim_zero": model_of_graph(graph_of(raw_tensor("w", TensorProto.FLOAT, [0], b"").SerializeToString())),
        "nine_dims": model_of_graph(graph_of(raw_tensor("w", TensorProto.FLOAT, [1] * 9, bytes(4)).SerializeToString())),
        "nine_dims_bad_name": model_of_graph(graph_of(raw_tensor("", TensorProto.FLOAT, [1] * 9, bytes(4)).SerializeToString())),
        "size_mismatch": model_of_graph(graph_of(raw_tensor("w", TensorProto.FLOAT, [3], f1).SerializeToString())),
        "metadata_name": model_of_graph(graph_of(raw_tensor("__metadata__", TensorProto.FLOAT, [2], f1).SerializeToString())),
        "duplicate": model_of_graph(graph_of(one, one)),
        "nan_second": model_of_graph(graph_of(one, raw_tensor("v", TensorProto.FLOAT, [2],
                                                               np.array([1.0, np.nan], "<f4").tobytes()).SerializeToString())),
        "inf_half": model_of_graph(graph_of(raw_tensor("h", TensorProto.FLOAT16, [1], bytes([0x00, 0x7C])).SerializeToString())),
        "negative_dtype": model_of_graph(graph_of(field(2, (1 << 64) - 1) + field(8, b"w") + field(9, f1[:4]))),
    }
    for name, data in cases.items():
        open(os.path.join(folder, name + ".onnx"), "wb").write(data)
    print(" ".join(cases))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"read": read, "same": same, "foreign": foreign, "zeros": zeros, "fixtures": write_cases}[command](*args)
