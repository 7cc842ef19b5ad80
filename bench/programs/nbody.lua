local sqrt = math.sqrt
local function Body(x, y, z, vx, vy, vz, mass)
  return {x = x, y = y, z = z, vx = vx, vy = vy, vz = vz, mass = mass}
end

local function advance(bodies, n, dt)
  for i = 1, n do
    local b = bodies[i]
    for j = i + 1, n do
      local o = bodies[j]
      local dx, dy, dz = b.x - o.x, b.y - o.y, b.z - o.z
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * sqrt(d2))
      local bm, om = b.mass * mag, o.mass * mag
      b.vx = b.vx - dx * om
      b.vy = b.vy - dy * om
      b.vz = b.vz - dz * om
      o.vx = o.vx + dx * bm
      o.vy = o.vy + dy * bm
      o.vz = o.vz + dz * bm
    end
  end
  for i = 1, n do
    local b = bodies[i]
    b.x = b.x + dt * b.vx
    b.y = b.y + dt * b.vy
    b.z = b.z + dt * b.vz
  end
end

local function energy(bodies, n)
  local e = 0
  for i = 1, n do
    local b = bodies[i]
    e = e + 0.5 * b.mass * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
    for j = i + 1, n do
      local o = bodies[j]
      local dx, dy, dz = b.x - o.x, b.y - o.y, b.z - o.z
      e = e - b.mass * o.mass / sqrt(dx * dx + dy * dy + dz * dz)
    end
  end
  return e
end

local bodies = {Body(0, 0, 0, 0, 0, 0, 39.47841760435743),
                Body(4.84, -1.16, -0.10, 0.606, 2.81, -0.02, 0.037),
                Body(8.34, 4.12, -0.40, -1.01, 1.82, 0.008, 0.011),
                Body(12.89, -15.11, -0.22, 1.08, 0.868, -0.01, 0.0017),
                Body(15.37, -25.91, 0.17, 0.979, 0.594, -0.034, 0.002)}
for step = 1, 300000 do
  advance(bodies, 5, 0.01)
end
local v = energy(bodies, 5) * 1000000000
-- round half away from zero, printed as an integer
local r = v >= 0 and math.floor(v + 0.5) or -math.floor(-v + 0.5)
print(string.format("%d", r))
