class A:
    __slots__ = ("v",)

    def __init__(self):
        self.v = 1

    def get(self, x):
        return self.v + x


class B:
    __slots__ = ("w", "v")

    def __init__(self):
        self.w = 0
        self.v = 2

    def get(self, x):
        return self.v * x


class C:
    __slots__ = ("w", "u", "v")

    def __init__(self):
        self.w = 0
        self.u = 0
        self.v = 3

    def get(self, x):
        return self.v - x


class D:
    __slots__ = ("t", "w", "u", "v")

    def __init__(self):
        self.t = 0
        self.w = 0
        self.u = 0
        self.v = 4

    def get(self, x):
        return x - self.v


def run(objs, n):
    total = 0
    k = 0
    count = len(objs)
    for i in range(1, n + 1):
        o = objs[k]
        total = total + o.get(i % 7) + o.v
        k += 1
        if k == count:
            k = 0
    return total


print(run([A(), B(), C(), D()], 3000000))
