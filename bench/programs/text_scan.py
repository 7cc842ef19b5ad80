total = 0
for r in range(100):
    parts = []
    for i in range(20000):
        parts.append("k" + str(i) + ":" + str((i * 7 + r) % 1000))
    line = ",".join(parts)
    for p in line.split(","):
        if p.endswith("7"):
            total += 1
        c = p.index(":")
        total += int(p[c + 1:])
    total += len(line.replace(":", "=").upper())
print(total)
