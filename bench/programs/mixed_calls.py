class Stats:
    __slots__ = ("sum", "n")

    def __init__(self):
        self.sum = 0
        self.n = 0

    def share(self, x):
        return x / 2 + self.n / 4

    def add(self, x):
        self.sum = self.sum + self.share(x) % 1000
        self.n = self.n + 1


def half(x):
    return x / 2


def apply(f, x):
    return f(x)


def run(n):
    s = Stats()
    k = 3

    def scale(x):
        return x * k

    t = 0
    for i in range(1, n + 1):
        s.add(i % 100)
        t = t + half(i % 10) + apply(scale, i % 5)
    return t + s.sum


total = 0
for r in range(10):
    total = total + run(100000)
print(f"{total:.17g}")
