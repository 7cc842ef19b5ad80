# CD: collision detection between simulated aircraft. Each frame moves the
# aircraft, turns their moves into motions, sorts the motions into the
# voxels they sweep and tests the pairs that share a voxel for a close
# approach.
import math

MIN_SEPARATION = 1.0
VOXEL_SIZE = 2.0


class Vector3D:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def plus(self, other):
        return Vector3D(self.x + other.x, self.y + other.y, self.z + other.z)

    def minus(self, other):
        return Vector3D(self.x - other.x, self.y - other.y, self.z - other.z)

    def times(self, amount):
        return Vector3D(self.x * amount, self.y * amount, self.z * amount)

    def dot(self, other):
        return self.x * other.x + self.y * other.y + self.z * other.z

    def squared_magnitude(self):
        return self.dot(self)


class Aircraft:
    def __init__(self, callsign, position):
        self.callsign = callsign
        self.position = position


class Motion:
    def __init__(self, callsign, pos_one, pos_two):
        self.callsign = callsign
        self.pos_one = pos_one
        self.pos_two = pos_two

    def delta(self):
        return self.pos_two.minus(self.pos_one)

    def find_intersection(self, other):
        """Where the two come closer than the separation while both move, or None."""
        offset = self.pos_one.minus(other.pos_one)
        relative = self.delta().minus(other.delta())
        speed = relative.squared_magnitude()
        t = 0.0
        if speed > 0.0:
            t = 0.0 - offset.dot(relative) / speed
            if t < 0.0:
                t = 0.0
            elif t > 1.0:
                t = 1.0
        gap = offset.plus(relative.times(t))
        if gap.squared_magnitude() > MIN_SEPARATION * MIN_SEPARATION:
            return None
        mine = self.pos_one.plus(self.delta().times(t))
        theirs = other.pos_one.plus(other.delta().times(t))
        return mine.plus(theirs).times(0.5)


class Collision:
    def __init__(self, aircraft_a, aircraft_b, position):
        self.aircraft_a = aircraft_a
        self.aircraft_b = aircraft_b
        self.position = position


class CollisionDetector:
    def __init__(self):
        self.state = {}

    def handle_new_frame(self, frame):
        motions = []
        state = self.state
        for aircraft in frame:
            old = state.get(aircraft.callsign)
            if old is None:
                old = aircraft.position
            state[aircraft.callsign] = aircraft.position
            motions.append(Motion(aircraft.callsign, old, aircraft.position))
        collisions = []
        for group in self.reduce_collision_set(motions):
            n = len(group)
            for i in range(n):
                a = group[i]
                for j in range(i + 1, n):
                    b = group[j]
                    at = a.find_intersection(b)
                    if at is not None:
                        collisions.append(Collision(a.callsign, b.callsign, at))
        return collisions

    def reduce_collision_set(self, motions):
        """The motions grouped by the voxels their swept boxes touch; only
        groups of two or more can hold a collision."""
        voxels = {}
        keys = []
        for m in motions:
            one = m.pos_one
            two = m.pos_two
            low_x = math.floor((min(one.x, two.x) - MIN_SEPARATION) / VOXEL_SIZE)
            high_x = math.floor((max(one.x, two.x) + MIN_SEPARATION) / VOXEL_SIZE)
            low_y = math.floor((min(one.y, two.y) - MIN_SEPARATION) / VOXEL_SIZE)
            high_y = math.floor((max(one.y, two.y) + MIN_SEPARATION) / VOXEL_SIZE)
            for vx in range(low_x, high_x + 1):
                for vy in range(low_y, high_y + 1):
                    key = "%d:%d" % (vx, vy)
                    group = voxels.get(key)
                    if group is None:
                        group = []
                        voxels[key] = group
                        keys.append(key)
                    group.append(m)
        result = []
        for key in keys:
            group = voxels[key]
            if len(group) > 1:
                result.append(group)
        return result


class Simulator:
    def __init__(self, count):
        self.callsigns = ["foo%d" % i for i in range(count)]

    def simulate(self, time):
        frame = []
        callsigns = self.callsigns
        for i in range(0, len(callsigns), 2):
            frame.append(Aircraft(callsigns[i], Vector3D(time, math.cos(time) * 2 + i * 3, 10)))
            frame.append(Aircraft(callsigns[i + 1], Vector3D(time, math.sin(time) * 2 + i * 3, 10)))
        return frame


def run_cd(aircraft, frames):
    simulator = Simulator(aircraft)
    detector = CollisionDetector()
    total = 0
    for i in range(frames):
        collisions = detector.handle_new_frame(simulator.simulate(i / 10))
        total += len(collisions)
    return total


print("CD %d %d" % (run_cd(100, 1000), run_cd(20, 1000)))
