import sys

sys.setrecursionlimit(10000)


def make(depth):
    if depth == 0:
        return [None, None]
    return [make(depth - 1), make(depth - 1)]


def check(node):
    if node[0] is None:
        return 1
    return 1 + check(node[0]) + check(node[1])


min_depth, max_depth = 4, 16
print(check(make(max_depth + 1)))
long_lived = make(max_depth)
for d in range(min_depth, max_depth + 1, 2):
    iterations = 1 << (max_depth - d + min_depth)
    total = 0
    for _ in range(iterations):
        total += check(make(d))
    print(f"{iterations} {d} {total}")
print(check(long_lived))
