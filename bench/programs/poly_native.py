class A:
    __slots__ = ("v", "next")

    def __init__(self):
        self.v = 1
        self.next = None

    def get(self, x):
        return self.v + x


class B:
    __slots__ = ("w", "v", "next")

    def __init__(self):
        self.w = 0
        self.v = 2
        self.next = None

    def get(self, x):
        return self.v * x


class C:
    __slots__ = ("w", "u", "v", "next")

    def __init__(self):
        self.w = 0
        self.u = 0
        self.v = 3
        self.next = None

    def get(self, x):
        return self.v - x


class D:
    __slots__ = ("t", "w", "u", "v", "next")

    def __init__(self):
        self.t = 0
        self.w = 0
        self.u = 0
        self.v = 4
        self.next = None

    def get(self, x):
        return x - self.v


def run(o, n):
    total = 0
    for i in range(1, n + 1):
        total = total + o.get(i % 7) + o.v
        o = o.next
    return total


a, b, c, d = A(), B(), C(), D()
a.next, b.next, c.next, d.next = b, c, d, a
total = 0
for r in range(10):
    total = total + run(a, 300000)
print(total)
