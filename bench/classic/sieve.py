# Sieve: the sieve of Eratosthenes over an array of flags, counted by an
# object's method.


class Sieve:
    def run(self, size):
        flags = []
        for _ in range(size):
            flags.append(True)
        return self.sieve(flags, size)

    def sieve(self, flags, size):
        prime_count = 0
        for i in range(2, size + 1):
            if flags[i - 1]:
                prime_count += 1
                k = i + i
                while k <= size:
                    flags[k - 1] = False
                    k += i
        return prime_count


total = 0
s = Sieve()
for _ in range(600):
    primes = s.run(5000)
    if primes != 669:
        raise RuntimeError("Sieve gave %d" % primes)
    total += primes
print("Sieve %d" % total)
