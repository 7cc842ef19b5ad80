total = 0
r = 0
while r < 40:
    parts = []
    i = 0
    while i < 5000:
        parts.append("item" + str(i * r % 1000))
        i = i + 1
    text = ",".join(parts)
    fields = text.split(",")
    total = total + len(text) + len(fields)
    line = ""
    k = 0
    while k < 2000:
        line = line + "ab"
        k = k + 1
    total = total + len(line)
    r = r + 1
print(total)
