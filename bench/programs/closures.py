from functools import reduce


def make_adder(k):
    return lambda x: x + k


def make_counter():
    n = 0

    def step_by(step):
        nonlocal n
        n = n + step
        return n
    return step_by


def compose(f, g):
    return lambda x: f(g(x))


data = []
for i in range(1, 4001):
    data.append(i)
total = 0
count = make_counter()
for round_ in range(1, 241):
    m = round_ % 7 + 2
    add = make_adder(round_)
    twice = compose(add, lambda x: x * 2)
    kept = list(filter(lambda x: x % m == 0, map(lambda x: twice(x), data)))
    total = total + reduce(lambda acc, x: acc + x, kept, 0)
    total = total + reduce(lambda acc, x: acc + add(x) % m, data, 0)
    count(len(kept))
print(total, count(0))
