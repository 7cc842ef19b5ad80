# Towers of Hanoi over linked stacks of disk objects.
class TowersDisk:
    def __init__(self, size):
        self.size = size
        self.next = None


class Towers:
    def __init__(self):
        self.piles = None
        self.moves = 0

    def push_disk(self, disk, pile):
        top = self.piles[pile]
        if top is not None and disk.size >= top.size:
            raise RuntimeError("Cannot put a big disk on a smaller one")
        disk.next = top
        self.piles[pile] = disk

    def pop_disk_from(self, pile):
        top = self.piles[pile]
        if top is None:
            raise RuntimeError("Attempting to remove a disk from an empty pile")
        self.piles[pile] = top.next
        top.next = None
        return top

    def move_top_disk(self, src, dst):
        self.push_disk(self.pop_disk_from(src), dst)
        self.moves += 1

    def build_tower_at(self, pile, disks):
        for i in range(disks, -1, -1):
            self.push_disk(TowersDisk(i), pile)

    def move_disks(self, disks, src, dst):
        if disks == 1:
            self.move_top_disk(src, dst)
        else:
            other = 3 - src - dst
            self.move_disks(disks - 1, src, other)
            self.move_top_disk(src, dst)
            self.move_disks(disks - 1, other, dst)

    def benchmark(self):
        self.piles = [None, None, None]
        self.build_tower_at(0, 13)
        self.moves = 0
        self.move_disks(13, 0, 1)
        return self.moves


total = 0
for _ in range(120):
    moves = Towers().benchmark()
    if moves != 8191:
        raise RuntimeError("Towers gave %d" % moves)
    total += moves
print("Towers %d" % total)
