# One 128x128 matrix product of nested lists in plain Python, row by row
# (each row of b read once per row of a); the same matrices and checksum as
# tensor_matmul.zevo.
import math
import sys
import time

n, modulus = 128, 2147483647
seed = 7


def draw():
    global seed
    seed = seed * 16807 % modulus
    return seed / modulus * 2 - 1


a, b = [], []
for i in range(n):
    ra, rb = [], []
    for j in range(n):
        ra.append(draw())
        rb.append(draw())
    a.append(ra)
    b.append(rb)


def matmul(a, b):
    out = []
    for left in a:
        sums = [0.0] * len(b[0])
        for x, right in zip(left, b):
            sums = [s + x * y for s, y in zip(sums, right)]
        out.append(sums)
    return out


runs = 5 if len(sys.argv) > 1 else 1
best = -1
for _ in range(runs):
    start = time.perf_counter()
    c = matmul(a, b)
    took = time.perf_counter() - start
    if best < 0 or took < best:
        best = took
total = 0
for row in c:
    for x in row:
        total += x
print(math.floor(total * 1000000))
if runs > 1:
    print("seconds", best)
