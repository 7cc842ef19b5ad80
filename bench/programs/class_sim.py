class Entity:
    def __init__(self, name, hp):
        self.name = name
        self.hp = hp
        self.pos = 0

    def describe(self):
        return self.name + ":" + str(self.hp)

    def step(self, world):
        self.pos = self.pos + 1


class Monster(Entity):
    def __init__(self, name, hp):
        super().__init__(name, hp)
        self.power = 1

    def step(self, world):
        self.pos = self.pos + self.power
        world.log[self.name] = self.pos


class Hero(Entity):
    def __init__(self, name, hp):
        super().__init__(name, hp)
        self.xp = 0

    def step(self, world):
        self.xp = self.xp + 1
        world.log[self.name] = self.xp


class World:
    def __init__(self):
        self.log = {}
        self.things = []

    def run(self, ticks):
        for _ in range(ticks):
            for e in self.things:
                e.step(self)


w = World()
for i in range(50):
    if i % 2 == 0:
        w.things.append(Monster("m" + str(i), 10))
    else:
        w.things.append(Hero("h" + str(i), 20))
w.run(20000)
print(f"{w.log['m0']} {w.log['h1']} {w.things[3].describe()}")
