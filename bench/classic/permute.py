# Permute: generates every permutation of six elements by recursive swaps.


class Permute:
    def __init__(self):
        self.count = 0
        self.v = []

    def run(self):
        self.count = 0
        self.v = [0] * 6
        self.permute(6)
        return self.count

    def permute(self, n):
        self.count += 1
        if n != 0:
            n1 = n - 1
            self.permute(n1)
            for i in range(n1, -1, -1):
                self.swap(n1, i)
                self.permute(n1)
                self.swap(n1, i)

    def swap(self, i, j):
        v = self.v
        tmp = v[i]
        v[i] = v[j]
        v[j] = tmp


total = 0
p = Permute()
for _ in range(250):
    count = p.run()
    if count != 8660:
        raise RuntimeError("Permute gave %d" % count)
    total += count
print("Permute %d" % total)
