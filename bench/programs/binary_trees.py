import sys

sys.setrecursionlimit(10000)


class Node:
    __slots__ = ("left", "right")

    def __init__(self, left, right):
        self.left = left
        self.right = right

    def check(self):
        if self.left is None:
            return 1
        return 1 + self.left.check() + self.right.check()


def make(depth):
    if depth == 0:
        return Node(None, None)
    return Node(make(depth - 1), make(depth - 1))


min_depth, max_depth = 4, 16
print(make(max_depth + 1).check())
long_lived = make(max_depth)
for d in range(min_depth, max_depth + 1, 2):
    iterations = 1 << (max_depth - d + min_depth)
    check = 0
    for _ in range(iterations):
        check += make(d).check()
    print(f"{iterations} {d} {check}")
print(long_lived.check())
