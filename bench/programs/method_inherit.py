class Account:
    def __init__(self, start):
        self.balance = start
        self.moves = 0

    def deposit(self, v):
        self.balance = self.balance + v
        self.moves = self.moves + 1

    def fee(self):
        return 1

    def charge(self):
        self.balance = self.balance - self.fee()


class Savings(Account):
    def __init__(self, start):
        super().__init__(start)
        self.rate = 3

    def fee(self):
        return 0

    def grow(self):
        self.balance = self.balance + self.balance % self.rate


a = Account(100)
s = Savings(50)
for i in range(1, 2000001):
    a.deposit(i % 7)
    s.deposit(i % 5)
    a.charge()
    s.charge()
    s.grow()
    if s.balance > 100000:
        s.balance = s.balance % 1000
print(f"{a.balance} {a.moves} {s.balance} {s.moves}")
