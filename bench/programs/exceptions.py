def check(n):
    if n % 3 == 0:
        raise ValueError("bad " + str(n))
    return n * 2


def parse(n):
    return check(n) + 1


def total_of(count):
    total = 0
    caught = 0
    for i in range(1, count + 1):
        try:
            total = total + parse(i)
        except ValueError:
            caught = caught + 1
    return [total, caught]


r = total_of(300000)
print(r[0], r[1])
