# NBody: the planets of the outer solar system as body objects, stepped in
# time by a system object; the energy before and after proves the orbits.
import math

PI = 3.141592653589793
SOLAR_MASS = 4 * PI * PI
DAYS_PER_YEAR = 365.24


class Body:
    def __init__(self, x, y, z, vx, vy, vz, mass):
        self.x = x
        self.y = y
        self.z = z
        self.vx = vx * DAYS_PER_YEAR
        self.vy = vy * DAYS_PER_YEAR
        self.vz = vz * DAYS_PER_YEAR
        self.mass = mass * SOLAR_MASS

    def offset_momentum(self, px, py, pz):
        self.vx = 0.0 - px / SOLAR_MASS
        self.vy = 0.0 - py / SOLAR_MASS
        self.vz = 0.0 - pz / SOLAR_MASS


class NBodySystem:
    def __init__(self):
        self.bodies = [
            Body(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0),
            Body(4.841431442464721, -1.1603200440274284, -0.10362204447112311, 0.001660076642744037,
                 0.007699011184197404, -0.0000690460016972063, 0.0009547919384243266),
            Body(8.34336671824458, 4.124798564124305, -0.4035234171143214, -0.002767425107268624,
                 0.004998528012349172, 0.000023041729757376393, 0.0002858859806661308),
            Body(12.894369562139131, -15.111151401698631, -0.22330757889265573, 0.002964601375647616,
                 0.0023784717395948095, -0.000029658956854023756, 0.00004366244043351563),
            Body(15.379697114850917, -25.919314609987964, 0.17925877295037118, 0.0026806777249038932,
                 0.001628241700382423, -0.00009515922545197159, 0.000051513890204661145),
        ]
        px = py = pz = 0.0
        for b in self.bodies:
            px += b.vx * b.mass
            py += b.vy * b.mass
            pz += b.vz * b.mass
        self.bodies[0].offset_momentum(px, py, pz)

    def advance(self, dt):
        bodies = self.bodies
        n = len(bodies)
        for i in range(n):
            a = bodies[i]
            for j in range(i + 1, n):
                b = bodies[j]
                dx = a.x - b.x
                dy = a.y - b.y
                dz = a.z - b.z
                d2 = dx * dx + dy * dy + dz * dz
                mag = dt / (d2 * math.sqrt(d2))
                a.vx = a.vx - dx * b.mass * mag
                a.vy = a.vy - dy * b.mass * mag
                a.vz = a.vz - dz * b.mass * mag
                b.vx = b.vx + dx * a.mass * mag
                b.vy = b.vy + dy * a.mass * mag
                b.vz = b.vz + dz * a.mass * mag
        for b in bodies:
            b.x = b.x + dt * b.vx
            b.y = b.y + dt * b.vy
            b.z = b.z + dt * b.vz

    def energy(self):
        e = 0.0
        bodies = self.bodies
        n = len(bodies)
        for i in range(n):
            a = bodies[i]
            e = e + 0.5 * a.mass * (a.vx * a.vx + a.vy * a.vy + a.vz * a.vz)
            for j in range(i + 1, n):
                b = bodies[j]
                dx = a.x - b.x
                dy = a.y - b.y
                dz = a.z - b.z
                e = e - a.mass * b.mass / math.sqrt(dx * dx + dy * dy + dz * dz)
        return e


def nano(e):
    """The energy in units of 1e-9, as a whole number every language prints alike."""
    return math.floor(e * 1000000000 + 0.5)


system = NBodySystem()
before = nano(system.energy())
for _ in range(100000):
    system.advance(0.01)
print("NBody %d %d" % (before, nano(system.energy())))
