def line_of(i, name, qty, cents):
    price = str(cents // 100) + "." + str(cents % 100).rjust(2, "0")
    return f"#{str(i).rjust(6, '0')} {name}: qty={qty} price={price} total={qty * cents}"


def report(round_, count):
    buf = []
    for i in range(count):
        id_ = round_ * count + i
        buf.append(line_of(id_, "item" + str(id_ % 101), id_ % 9 + 1, id_ * 37 % 10000))
    return "\n".join(buf)


chars = 0
text = ""
for round_ in range(200):
    text = report(round_, 2000)
    chars = chars + len(text)
print(chars)
print(text[-57:])
print(line_of(42, "item42", 7, 1234))
