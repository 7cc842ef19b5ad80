def make_csv(round_, count):
    lines = ["id,category,qty,cents"]
    for i in range(count):
        id_ = round_ * count + i
        lines.append(str(id_) + ",cat" + str(id_ % 13) + "," + str(id_ % 17 + 1) + "," + str(id_ * 7 % 1000))
    return "\n".join(lines)


def totals_of(text, by_cat):
    rows = text.split("\n")
    n = len(rows)
    for k in range(1, n):
        f = rows[k].split(",")
        cat = f[1]
        amount = int(f[2]) * int(f[3])
        if cat in by_cat:
            by_cat[cat] = by_cat[cat] + amount
        else:
            by_cat[cat] = amount
    return n - 1


by_cat = {}
rows = 0
chars = 0
for round_ in range(200):
    text = make_csv(round_, 2000)
    chars = chars + len(text)
    rows = rows + totals_of(text, by_cat)
print(rows, chars, by_cat["cat0"], by_cat["cat7"], by_cat["cat12"])
