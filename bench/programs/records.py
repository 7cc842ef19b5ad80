class Vec:
    __slots__ = ("x", "y")

    def __init__(self, x, y):
        self.x = x
        self.y = y

    def add(self, o):
        return Vec(self.x + o.x, self.y + o.y)

    def scale(self, k):
        return Vec(self.x * k, self.y * k)


def step(p, dt):
    return p.add(p.scale(dt))


p = Vec(1, 2)
i = 0
while i < 1000000:
    p = step(p, -2)
    i = i + 1
print(p.x)
print(p.y)
