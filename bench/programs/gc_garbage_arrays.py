total = 0
r = 0
while r < 1000:
    a = []
    k = 0
    while k < 100000:
        a.append(k + r)
        k = k + 1
    total = total + a[99999]
    r = r + 1
print(total)
