words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
counts = {}
seed = 7
n = 0
while n < 2000000:
    seed = (seed * 69069 + 1) % 2147483648
    w = words[seed % 10] + str(seed % 97)
    if w in counts:
        counts[w] = counts[w] + 1
    else:
        counts[w] = 1
    n = n + 1
distinct = 0
biggest = 0
for k, v in counts.items():
    distinct = distinct + 1
    if v > biggest:
        biggest = v
print(distinct, biggest)
