from math import sqrt


def Body(x, y, z, vx, vy, vz, mass):
    return {"x": x, "y": y, "z": z, "vx": vx, "vy": vy, "vz": vz, "mass": mass}


def advance(bodies, n, dt):
    i = 0
    while i < n:
        b = bodies[i]
        j = i + 1
        while j < n:
            o = bodies[j]
            dx = b["x"] - o["x"]
            dy = b["y"] - o["y"]
            dz = b["z"] - o["z"]
            d2 = dx * dx + dy * dy + dz * dz
            mag = dt / (d2 * sqrt(d2))
            bm = b["mass"] * mag
            om = o["mass"] * mag
            b["vx"] = b["vx"] - dx * om
            b["vy"] = b["vy"] - dy * om
            b["vz"] = b["vz"] - dz * om
            o["vx"] = o["vx"] + dx * bm
            o["vy"] = o["vy"] + dy * bm
            o["vz"] = o["vz"] + dz * bm
            j = j + 1
        i = i + 1
    i = 0
    while i < n:
        b = bodies[i]
        b["x"] = b["x"] + dt * b["vx"]
        b["y"] = b["y"] + dt * b["vy"]
        b["z"] = b["z"] + dt * b["vz"]
        i = i + 1


def energy(bodies, n):
    e = 0
    i = 0
    while i < n:
        b = bodies[i]
        e = e + 0.5 * b["mass"] * (b["vx"] * b["vx"] + b["vy"] * b["vy"] + b["vz"] * b["vz"])
        j = i + 1
        while j < n:
            o = bodies[j]
            dx = b["x"] - o["x"]
            dy = b["y"] - o["y"]
            dz = b["z"] - o["z"]
            e = e - b["mass"] * o["mass"] / sqrt(dx * dx + dy * dy + dz * dz)
            j = j + 1
        i = i + 1
    return e


bodies = [Body(0, 0, 0, 0, 0, 0, 39.47841760435743),
          Body(4.84, -1.16, -0.10, 0.606, 2.81, -0.02, 0.037),
          Body(8.34, 4.12, -0.40, -1.01, 1.82, 0.008, 0.011),
          Body(12.89, -15.11, -0.22, 1.08, 0.868, -0.01, 0.0017),
          Body(15.37, -25.91, 0.17, 0.979, 0.594, -0.034, 0.002)]
step = 0
while step < 300000:
    advance(bodies, 5, 0.01)
    step = step + 1
v = energy(bodies, 5) * 1000000000
r = int(v + 0.5) if v >= 0 else -int(-v + 0.5)
print(r)
