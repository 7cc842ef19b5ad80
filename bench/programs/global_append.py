s = ""
i = 0
while i < 50000:
    s = s + "x"
    i = i + 1


def grow(n):
    global s
    k = 0
    while k < n:
        s = s + "y"
        k = k + 1


grow(50000)
print(len(s))
