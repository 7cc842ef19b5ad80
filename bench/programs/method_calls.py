import math


class Vec:
    __slots__ = ("x", "y")

    def __init__(self, x, y):
        self.x = x
        self.y = y

    def dot(self, o):
        return self.x * o.x + self.y * o.y

    def step(self, dx):
        self.x = self.x + dx
        return self


class Counter:
    __slots__ = ("n", "total")

    def __init__(self):
        self.n = 0
        self.total = 0

    def add(self, v):
        self.n = self.n + 1
        self.total = self.total + v


a, b, c = Vec(1, 2), Vec(3, 4), Counter()
for _ in range(3000000):
    c.add(math.fmod(a.dot(b), 1000))
    a.step(1)
    if a.x > 1000:
        a.x = 0
print(f"{c.n} {int(c.total)} {a.x} {a.y}")
