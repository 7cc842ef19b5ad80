def churn():
    total = 0
    r = 0
    while r < 200:
        d = {}
        i = 0
        while i < 20000:
            d[i] = i + r
            i = i + 1
        total = total + d[19999] + len(d)
        r = r + 1
    return total
print(churn())
