#!/usr/bin/env bash
# Background tasks (release build) beside Python 3:
#   - submitting and awaiting 10,000 async_sleep(0) tasks against a
#     ThreadPoolExecutor(8) submitting and reading 10,000 no-op callables;
#   - capturing 64 MiB from `head -c 67108864 /dev/zero` through async_cmd and
#     await against subprocess.run(..., capture_output=True);
#   - how long a running `sleep 100` takes from async_cancel to the await
#     raising (printed, no peer);
#   - the script thread's CPU time while it awaits 8 sleeps of 2 s, against
#     Python's main thread reading 8 futures of time.sleep(2).
# Each side runs RUNS times (default 5) in alternation; the best run counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
dir=$(mktemp -d /tmp/zevo_async_bench_XXXXXX)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/submit.zevo" <<'ZV'
async_configure(8, 10000)
t0 is clock()
ids is []
for i in 1 to 10000 do
  push(ids, async_sleep(0))
end
for id in ids do
  await(id)
end
print((clock() - t0) * 1000)
ZV
cat >"$dir/capture.zevo" <<'ZV'
t0 is clock()
out is await(async_cmd("head -c 67108864 /dev/zero"))
t1 is clock()
if length(out) != 67108864 then
  print("short capture: ", length(out))
end
print((t1 - t0) * 1000)
ZV
cat >"$dir/cancel.zevo" <<'ZV'
id is async_cmd("sleep 100")
while async_status(id)["state"] != "running" do
  sleep_ms(1)
end
sleep_ms(50)
t0 is clock()
async_cancel(id)
try
  await(id)
catch e
end
print((clock() - t0) * 1000)
ZV
cat >"$dir/idle.zevo" <<'ZV'
ids is []
for i in 1 to 8 do
  push(ids, async_sleep(2000))
end
stat is "/proc/self/task/" + split(file_read("/proc/self/stat"), " ")[0] + "/schedstat"
c0 is to_float(split(file_read(stat), " ")[0])
async_all(ids)
print((to_float(split(file_read(stat), " ")[0]) - c0) / 1000000)
ZV

python3 - "$build/bin/ZevoFinal" "$dir" <<'PY'
import concurrent.futures, os, subprocess, sys, threading, time
engine, d = sys.argv[1], sys.argv[2]
runs = int(os.environ.get("RUNS", "5"))

def zevo(name):
    out = subprocess.run([engine, os.path.join(d, name)], capture_output=True, text=True, check=True).stdout
    return float(out.split()[-1])

def py_submit():
    t0 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(8) as ex:
        futs = [ex.submit(lambda: None) for _ in range(10000)]
        for f in futs:
            f.result()
    return (time.perf_counter() - t0) * 1000

def py_capture():
    t0 = time.perf_counter()
    r = subprocess.run("head -c 67108864 /dev/zero", shell=True, capture_output=True)
    assert len(r.stdout) == 67108864
    return (time.perf_counter() - t0) * 1000

def thread_cpu_ms():
    with open("/proc/self/task/%d/schedstat" % threading.get_native_id()) as f:
        return int(f.read().split()[0]) / 1e6

def py_idle():
    with concurrent.futures.ThreadPoolExecutor(8) as ex:
        futs = [ex.submit(time.sleep, 2) for _ in range(8)]
        c0 = thread_cpu_ms()
        for f in futs:
            f.result()
        return thread_cpu_ms() - c0

rows = [("submit+await 10,000 sleep(0)", "submit.zevo", py_submit),
        ("capture 64 MiB", "capture.zevo", py_capture),
        ("script-thread CPU, 8 x 2 s", "idle.zevo", py_idle)]
print("%-30s %12s %12s %8s" % ("", "Zevo ms", "Python ms", "ratio"))
for label, script, peer in rows:
    z = p = float("inf")
    for _ in range(runs):
        z = min(z, zevo(script))
        p = min(p, peer())
    ratio = "%8.2f" % (z / p) if p > 0 else "%8s" % "-"
    print("%-30s %12.2f %12.2f %s" % (label, z, p, ratio))
lat = sorted(zevo("cancel.zevo") for _ in range(runs))
print("%-30s %12.2f (median of %d, worst %.2f)" % ("cancel running sleep 100", lat[len(lat) // 2], runs, lat[-1]))
PY
