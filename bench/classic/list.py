# List: the Takeuchi-style tail function over linked lists of element
# objects; recursion and list walks.


class Element:
    def __init__(self, value):
        self.value = value
        self.next = None

    def length(self):
        if self.next is None:
            return 1
        return 1 + self.next.length()


class ListBenchmark:
    def make_list(self, length):
        if length == 0:
            return None
        e = Element(length)
        e.next = self.make_list(length - 1)
        return e

    def is_shorter_than(self, x, y):
        x_tail = x
        y_tail = y
        while y_tail is not None:
            if x_tail is None:
                return True
            x_tail = x_tail.next
            y_tail = y_tail.next
        return False

    def tail(self, x, y, z):
        if self.is_shorter_than(y, x):
            return self.tail(self.tail(x.next, y, z), self.tail(y.next, z, x), self.tail(z.next, x, y))
        return z

    def run(self):
        result = self.tail(self.make_list(15), self.make_list(10), self.make_list(6))
        return result.length()


total = 0
b = ListBenchmark()
for _ in range(300):
    length = b.run()
    if length != 10:
        raise RuntimeError("List gave %d" % length)
    total += length
print("List %d" % total)
