from functools import reduce
xs = []
i = 0
while i < 200000:
    xs.append(i)
    i = i + 1
total = 0
rnd = 0
while rnd < 20:
    ys = list(map(lambda x: x // 2, filter(lambda x: x % 2 == 0, list(map(lambda x: x * 3 + rnd, xs)))))
    total = total + reduce(lambda acc, x: acc + x, ys)
    rnd = rnd + 1
print(total)
