d = {}
i = 0
while i < 800000:
    d["key" + str(i)] = i
    i = i + 1
hits = 0
total = 0
j = 0
while j < 800000:
    v = d.get("key" + str(j * 7 % 1000000))
    if v is not None:
        hits = hits + 1
        total = total + v
    j = j + 1
print(hits, total)
