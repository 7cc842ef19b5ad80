def run(n):
    acc = 0
    i = 0
    while i < n:
        acc = (acc + i * 7 - (i % 13)) % 1000003
        i = i + 1
    return acc


print(run(30000000))
