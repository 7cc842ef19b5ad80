# Storage: builds a tree of arrays of random sizes, allocation bound.


class Random:
    def __init__(self):
        self.seed = 74755

    def next(self):
        self.seed = (self.seed * 1309 + 13849) % 65536
        return self.seed


class Storage:
    def __init__(self):
        self.count = 0

    def run(self):
        self.count = 0
        self.build_tree_depth(7, Random())
        return self.count

    def build_tree_depth(self, depth, random):
        self.count += 1
        if depth == 1:
            leaf = []
            for _ in range(random.next() % 10 + 1):
                leaf.append(None)
            return leaf
        node = []
        for _ in range(4):
            node.append(self.build_tree_depth(depth - 1, random))
        return node


total = 0
s = Storage()
for _ in range(100):
    count = s.run()
    if count != 5461:
        raise RuntimeError("Storage gave %d" % count)
    total += count
print("Storage %d" % total)
