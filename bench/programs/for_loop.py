def run(n):
    acc = 0
    for i in range(1, n + 1):
        if i % 3 == 0:
            acc = acc + i
        else:
            acc = acc + 1
    return acc


print(run(30000000))
