from functools import cmp_to_key


class Item:
    def __init__(self, id_, weight, group):
        self.id = id_
        self.weight = weight
        self.group = group


def before(f):
    # A comparator that answers "goes first", as the other twins take it.
    return cmp_to_key(lambda a, b: -1 if f(a, b) else (1 if f(b, a) else 0))


def checksum(a):
    s = 0
    k = 1
    for x in a:
        s = (s + x * k) % 1000000007
        k = k + 1
    return s


def by_group(x, y):
    if x.group != y.group:
        return x.group < y.group
    if x.weight != y.weight:
        return x.weight > y.weight
    return x.id < y.id


seed = 12345
total = 0
for round_ in range(1, 5):
    nums = []
    items = []
    for i in range(1, 20001):
        seed = seed * 16807 % 2147483647
        nums.append(seed % 100000)
        items.append(Item(i, seed % 1000, seed % 37))
    nums.sort(key=before(lambda a, b: a > b))
    total = total + checksum(nums)
    items.sort(key=before(by_group))
    total = total + checksum([it.id for it in items])
    pivot = round_ * 100

    def by_distance(x, y):
        dx = abs(x.weight - pivot)
        dy = abs(y.weight - pivot)
        if dx != dy:
            return dx < dy
        return x.id < y.id
    items.sort(key=before(by_distance))
    total = total + checksum([it.id for it in items])
print(total)
