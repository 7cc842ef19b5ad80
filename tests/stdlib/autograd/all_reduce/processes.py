#!/usr/bin/env python3
"""Gradient all-reduce across real engine processes.

Starts ZevoFinal rank processes on rank.zevo in fresh rendezvous folders,
some of them late so the others have to poll, and compares what every rank
ends with. Peer files, damaged or foreign, come from the writer below,
which knows the ZEVOGRAD layout independently of the engine.

usage: processes.py <ZevoFinal>
"""

import hashlib
import json
import math
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ENGINE = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
RANK_SCRIPT = os.path.join(HERE, "rank.zevo")
LIMIT_S = 120
PREFIX = "autograd_all_reduce_gradients(): "
DTYPES = {"float64": 0, "float32": 1, "float16": 2, "bfloat16": 3}

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


# ---- the independent writer and reader -----------------------------------


def shape_of(nested):
    shape = []
    while isinstance(nested, list):
        shape.append(len(nested))
        nested = nested[0] if nested else None
    return shape


def flatten(nested):
    if not isinstance(nested, list):
        return [float(nested)]
    out = []
    for x in nested:
        out.extend(flatten(x))
    return out


def rank_file(params, run_id, step, rank, world, average, reserved=0, version=1, magic=b"ZEVOGRAD"):
    """Returns (body, footer) of a rank file; params are the rank script's."""
    rid = run_id.encode()
    total = sum(len(flatten(p["grad"])) for p in params)
    body = magic + struct.pack("<HBBIIQIIQ", version, 1 if average else 0, reserved, world, rank, step,
                               len(params), len(rid), total) + rid
    for i, p in enumerate(params):
        shape = p.get("shape", shape_of(p["values"]))
        body += struct.pack("<IBBHQ", i, DTYPES[p["dtype"]], len(shape), 0, len(flatten(p["grad"])))
        body += b"".join(struct.pack("<Q", d) for d in shape)
    for p in params:
        body += b"".join(struct.pack("<d", g) for g in flatten(p["grad"]))
    return body


def sealed(body):
    return body + hashlib.sha256(body).digest()


def read_rank_file(data):
    """Parses a rank file written by the engine; raises on any fault."""
    assert hashlib.sha256(data[:-32]).digest() == data[-32:], "footer"
    magic, version, average, reserved, world, rank, step, count, rid_len, total = struct.unpack_from(
        "<8sHBBIIQIIQ", data, 0)
    assert magic == b"ZEVOGRAD" and version == 1 and reserved == 0
    at = 44
    run_id = data[at:at + rid_len].decode()
    at += rid_len
    descriptors = []
    for i in range(count):
        index, dtype, ndim, res, n = struct.unpack_from("<IBBHQ", data, at)
        at += 16
        dims = list(struct.unpack_from("<%dQ" % ndim, data, at))
        at += 8 * ndim
        assert index == i and res == 0
        descriptors.append((dtype, dims, n))
    values = list(struct.unpack_from("<%dd" % total, data, at))
    at += 8 * total
    assert at + 32 == len(data), "size"
    return {"average": average, "world": world, "rank": rank, "step": step, "run_id": run_id,
            "descriptors": descriptors, "values": values}


# ---- running ranks -------------------------------------------------------


def bits(x):
    return struct.pack("<d", x)


def step_dir(root, run_id, step=0):
    return os.path.join(root, "run-" + hashlib.sha256(run_id.encode()).hexdigest(), "step-%d" % step)


def start(work, root, run_id, rank, world, params, average=True, timeout_ms=20000, step=0, delay=0.0):
    spec = {"parameters": params,
            "options": {"rendezvous": root, "run_id": run_id, "step": step, "rank": rank, "world_size": world,
                        "average": average, "timeout_ms": timeout_ms}}
    path = os.path.join(work, "spec-%s-%d-%d.json" % (run_id, step, rank))
    with open(path, "w") as f:
        json.dump(spec, f)
    if delay:
        time.sleep(delay)
    return subprocess.Popen([ENGINE, RANK_SCRIPT, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def finish(procs):
    """Waits for every rank; leftovers are killed by process group."""
    deadline = time.monotonic() + LIMIT_S
    results = []
    try:
        for p in procs:
            left = max(0.1, deadline - time.monotonic())
            out, err = p.communicate(timeout=left)
            lines = out.decode(errors="replace").strip().splitlines()
            try:
                results.append(json.loads(lines[-1]))
            except (IndexError, ValueError):
                results.append({"error": "no result: " + out.decode(errors="replace") + err.decode(errors="replace")})
    finally:
        for p in procs:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
    return results


def run(work, root, run_id, world, params_of, average=True, late=(), **kw):
    procs = [start(work, root, run_id, r, world, params_of(r), average, delay=0.3 if r in late else 0.0, **kw)
             for r in range(world)]
    return finish(procs)


def flat_grads(result):
    out = []
    for g in result.get("grads", []):
        out.extend(flatten(g))
    return out


def param(values, grad, dtype="float64"):
    return {"values": values, "grad": grad, "dtype": dtype}


def leftovers(directory):
    return [n for n in os.listdir(directory) if ".tmp-" in n] if os.path.isdir(directory) else []


# ---- cases ---------------------------------------------------------------


def case_layout(work):
    root = os.path.join(work, "rdv")
    grads = {0: [[1, 2, 3], [4, 5, 6]], 1: [[6, 5, 4], [3, 2, 1]]}
    res = run(work, root, "abc", 2, lambda r: [param([[0, 0, 0], [0, 0, 0]], grads[r])], late=(1,))
    d = step_dir(root, "abc")
    for r in range(2):
        check("error" not in res[r], "layout: rank %d failed: %s" % (r, res[r].get("error")))
        check(flat_grads(res[r]) == [3.5] * 6, "layout: rank %d averaged %s" % (r, flat_grads(res[r])))
        path = os.path.join(d, "rank-%d.zgrad" % r)
        data = open(path, "rb").read()
        check(len(data) == 159, "layout: rank %d file is %d bytes" % (r, len(data)))
        check(res[r].get("result", {}).get("published_bytes") == len(data), "layout: published_bytes")
        check(os.path.isdir(os.path.join(d, "rank-%d.lock" % r)), "layout: lock directory of rank %d" % r)
        check(data[10] == 1 and data[44:47] == b"abc", "layout: average byte and run_id")
        parsed = read_rank_file(data)
        check(parsed["rank"] == r and parsed["world"] == 2 and parsed["descriptors"] == [(0, [2, 3], 6)],
              "layout: header of rank %d" % r)
        check(parsed["values"] == flatten(grads[r]), "layout: values of rank %d" % r)
        mode = os.stat(path).st_mode & 0o777
        umask = os.umask(0)
        os.umask(umask)
        check(mode == 0o666 & ~umask, "layout: rank file mode %o" % mode)
    check(sorted(os.listdir(d)) == ["rank-0.lock", "rank-0.zgrad", "rank-1.lock", "rank-1.zgrad"],
          "layout: step folder holds %s" % sorted(os.listdir(d)))


def case_two(work):
    for average, want in ((True, [2.0, 4.0]), (False, [4.0, 8.0])):
        root = os.path.join(work, "two-%s" % average)
        grads = {0: [1, 3], 1: [3, 5]}
        res = run(work, root, "two", 2, lambda r: [param([0, 0], grads[r])], average=average, late=(0,))
        for r in range(2):
            check(flat_grads(res[r]) == want, "two ranks, average %s: rank %d has %s (%s)" %
                  (average, r, flat_grads(res[r]), res[r].get("error")))
            size = os.path.getsize(os.path.join(step_dir(root, "two"), "rank-%d.zgrad" % r))
            check(res[r].get("result", {}).get("published_bytes") == size, "two ranks: published_bytes")


def case_order(work):
    # Terms chosen so that the order of the additions, and dividing each
    # term rather than the sum, change the bits.
    world = 3
    rnd = random.Random(65)
    n = 257
    terms = {r: [rnd.choice([1e16, -1e16, 1.0, 3.0, 0.1, 1e-3]) * rnd.uniform(0.5, 2.0) for _ in range(n)]
             for r in range(world)}
    terms[0][0], terms[1][0], terms[2][0] = 1e16, 1.0, -1e16
    terms[0][1], terms[1][1], terms[2][1] = 0.1, 0.2, 0.3
    want = []
    for i in range(n):
        acc = 0.0
        for r in range(world):
            acc = acc + terms[r][i] / world
        want.append(acc)
    naive = [sum(terms[r][i] for r in range(world)) / world for i in range(n)]
    check(any(bits(a) != bits(b) for a, b in zip(want, naive)), "order: the terms do not tell the orders apart")
    root = os.path.join(work, "order")
    res = run(work, root, "order", world, lambda r: [param([0.0] * n, terms[r])], late=(0, 2))
    for r in range(world):
        got = flat_grads(res[r])
        check(len(got) == n and all(bits(a) == bits(b) for a, b in zip(got, want)),
              "order: rank %d differs from the left fold (%s)" % (r, res[r].get("error")))


def case_world_one(work):
    root = os.path.join(work, "solo")
    res = run(work, root, "solo", 1, lambda r: [param([1, 2], [0.1, 0.2])])
    check(flat_grads(res[0]) == [0.1, 0.2] and res[0].get("result", {}).get("published_bytes") == 0,
          "world of one: %s" % res[0])
    check(not os.path.exists(root), "world of one touched the rendezvous folder")


def case_missing(work):
    root = os.path.join(work, "missing")
    procs = [start(work, root, "gap", r, 4, [param([1, 2], [1, 1])], timeout_ms=500) for r in (0, 2)]
    res = finish(procs)
    for r in res:
        check(r.get("error") == PREFIX + "timed out waiting for ranks 1,3" and r.get("unchanged"),
              "missing ranks: %s" % r)
    d = step_dir(root, "gap")
    check(os.path.isfile(os.path.join(d, "rank-0.zgrad")) and leftovers(d) == [], "missing ranks: own file stays")
    again = finish([start(work, root, "gap", 0, 4, [param([1, 2], [1, 1])], timeout_ms=500)])[0]
    check(again.get("error") == PREFIX + "run_id/step/rank was already used; use a unique run_id",
          "missing ranks, same claim again: %s" % again)


OWN = [param([[0, 0, 0], [0, 0, 0]], [[1, 2, 3], [4, 5, 6]])]
PEER = [param([[0, 0, 0], [0, 0, 0]], [[0.5, 0.25, -1], [2, 1e-3, 7]])]
RUN = "peer"


def flip(data, at, mask=1):
    b = bytearray(data)
    b[at] ^= mask
    return bytes(b)


def value_at(k):
    return 44 + len(RUN) + 16 + 16 + 8 * k


def mutations():
    """(name, how to place rank 1, expected message or None for success)."""
    good = sealed(rank_file(PEER, RUN, 0, 1, 2, True))
    nan = rank_file(PEER, RUN, 0, 1, 2, True)
    nan = nan[:value_at(2)] + struct.pack("<d", math.nan) + nan[value_at(2) + 8:]
    shape = [dict(PEER[0], shape=[3, 2])]
    other_run = "pear"
    rows = [
        ("valid", good, None),
        ("truncated", good[:-1], "rank file size mismatch"),
        ("appended byte", good + b"\0", "rank file size mismatch"),
        ("flipped bit", flip(good, value_at(3), 0x10), "rank checksum mismatch"),
        ("NaN", sealed(nan), "rank gradient is not finite"),
        ("magic", sealed(rank_file(PEER, RUN, 0, 1, 2, True, magic=b"ZEVOGRAE")), "invalid rank file magic"),
        ("version", sealed(rank_file(PEER, RUN, 0, 1, 2, True, version=2)), "unsupported rank file version"),
        ("reserved byte", sealed(rank_file(PEER, RUN, 0, 1, 2, True, reserved=1)), "rank average mode mismatch"),
        ("mode", sealed(rank_file(PEER, RUN, 0, 1, 2, False)), "rank average mode mismatch"),
        ("rank field", sealed(rank_file(PEER, RUN, 0, 0, 2, True)), "incompatible rank header"),
        ("step", sealed(rank_file(PEER, RUN, 1, 1, 2, True)), "incompatible rank header"),
        ("run_id", sealed(rank_file(PEER, other_run, 0, 1, 2, True)), "rank run_id mismatch"),
        ("dtype", sealed(rank_file([dict(PEER[0], dtype="float32")], RUN, 0, 1, 2, True)),
         "parameter order/dtype/shape mismatch"),
        ("shape", sealed(rank_file(shape, RUN, 0, 1, 2, True)), "parameter shape mismatch"),
        ("symlink", ("symlink", good), "rank path must be a regular non-symlink file"),
        ("directory", ("directory", None), "rank path must be a regular non-symlink file"),
        ("died while writing", ("died", good[:40]), "timed out waiting for ranks 1"),
    ]
    return rows


def case_peer_files(work):
    want_valid = [(0.0 + a / 2) + b / 2 for a, b in zip(flatten(OWN[0]["grad"]), flatten(PEER[0]["grad"]))]
    for name, placed, message in mutations():
        root = os.path.join(work, "peer-" + name.replace(" ", "_"))
        d = step_dir(root, RUN)
        os.makedirs(d)
        target = os.path.join(d, "rank-1.zgrad")
        os.mkdir(os.path.join(d, "rank-1.lock"))
        if isinstance(placed, bytes):
            with open(target, "wb") as f:
                f.write(placed)
        elif placed[0] == "symlink":
            real = os.path.join(work, "real-rank-1.zgrad")
            with open(real, "wb") as f:
                f.write(placed[1])
            os.symlink(real, target)
        elif placed[0] == "directory":
            os.mkdir(target)
        else:
            with open(os.path.join(d, ".rank-1.tmp-" + "0" * 32), "wb") as f:
                f.write(placed[1])
        res = finish([start(work, root, RUN, 0, 2, OWN, timeout_ms=300)])[0]
        if message is None:
            got = flat_grads(res)
            check("error" not in res and all(bits(a) == bits(b) for a, b in zip(got, want_valid)),
                  "peer file %s: %s" % (name, res))
        else:
            check(res.get("error") == PREFIX + message, "peer file %s: %s" % (name, res.get("error")))
            check(res.get("unchanged") is True, "peer file %s: gradients changed" % name)
        check([n for n in leftovers(d) if n.startswith(".rank-0")] == [], "peer file %s: temporary left" % name)
        check(os.path.isfile(os.path.join(d, "rank-0.zgrad")), "peer file %s: own file missing" % name)


def case_overflow(work):
    big = 1e308
    for average, message in ((False, "reduced gradient is not finite"), (True, None)):
        root = os.path.join(work, "big-%s" % average)
        res = run(work, root, "big", 2, lambda r: [param(0, big)], average=average)
        for r in res:
            if message:
                check(r.get("error") == PREFIX + message and r.get("unchanged"), "1e308 summed: %s" % r)
            else:
                check(flat_grads(r) == [big], "1e308 averaged: %s" % r)


def main():
    work = tempfile.mkdtemp(prefix="zevo_allreduce_")
    try:
        for case in (case_layout, case_two, case_order, case_world_one, case_missing, case_peer_files,
                     case_overflow):
            case(work)
            print("ran", case.__name__)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
