counts = {}
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
for i in range(1000000):
    w = words[i % 8] + str(i % 1000)
    if w in counts:
        counts[w] = counts[w] + 1
    else:
        counts[w] = 1
total = 0
for k in counts.keys():
    total = total + counts[k]
print(f"{len(counts)} {total} {counts['alpha0']}")
