n = 1000000
d = {}
i = 0
while i < n:
    d[i * 7] = i
    i = i + 1
found = 0
i = 0
while i < 2 * n:
    if d.get(i * 7) is not None:
        found = found + 1
    i = i + 1
i = 0
while i < n:
    d.pop(i * 7, None)
    i = i + 3
count = 0
total = 0
for k, v in d.items():
    count = count + 1
    total = total + v
print(found, count, total)
