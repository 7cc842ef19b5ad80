# Queens: places eight queens on a chess board by backtracking over arrays
# of free rows and diagonals held in an object.


class Queens:
    def __init__(self):
        self.free_rows = []
        self.free_maxs = []
        self.free_mins = []
        self.queen_rows = []

    def solve(self):
        self.free_rows = [True] * 8
        self.free_maxs = [True] * 16
        self.free_mins = [True] * 16
        self.queen_rows = [-1] * 8
        return self.place_queen(0)

    def place_queen(self, c):
        for r in range(8):
            if self.get_row_column(r, c):
                self.queen_rows[r] = c
                self.set_row_column(r, c, False)
                if c == 7:
                    return True
                if self.place_queen(c + 1):
                    return True
                self.set_row_column(r, c, True)
        return False

    def get_row_column(self, r, c):
        return self.free_rows[r] and self.free_maxs[c + r] and self.free_mins[c - r + 7]

    def set_row_column(self, r, c, v):
        self.free_rows[r] = v
        self.free_maxs[c + r] = v
        self.free_mins[c - r + 7] = v


solved = 0
q = Queens()
for _ in range(4000):
    if not q.solve():
        raise RuntimeError("Queens found no placement")
    solved += 1
print("Queens %d %s" % (solved, "".join(str(c) for c in q.queen_rows)))
