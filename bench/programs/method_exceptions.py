class Short(Exception):
    pass


class Account:
    def __init__(self, balance):
        self.balance = balance

    def withdraw(self, amount):
        if amount > self.balance:
            raise Short("short by " + str(amount - self.balance))
        self.balance = self.balance - amount
        return amount

    def deposit(self, amount):
        self.balance = self.balance + amount


class Teller:
    def __init__(self):
        self.paid = 0
        self.refused = 0
        self.chars = 0

    def serve(self, account, amount):
        try:
            self.paid = self.paid + account.withdraw(amount)
        except Short as e:
            self.refused = self.refused + 1
            self.chars = self.chars + len(str(e))
            account.deposit(amount % 50)


accounts = [Account(i * 10) for i in range(100)]
t = Teller()
for k in range(1600000):
    t.serve(accounts[k % 100], k % 73)
print(t.paid, t.refused, t.chars)
