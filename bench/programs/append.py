s = ""
i = 0
while i < 16000:
    s = s + "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    i = i + 1
print(len(s))
