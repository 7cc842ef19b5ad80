-- CD: collision detection between simulated aircraft. Each frame moves the
-- aircraft, turns their moves into motions, sorts the motions into the
-- voxels they sweep and tests the pairs that share a voxel for a close
-- approach.
local MIN_SEPARATION = 1.0
local VOXEL_SIZE = 2.0

local Vector3D = {}
Vector3D.__index = Vector3D
function Vector3D.new(x, y, z) return setmetatable({x = x, y = y, z = z}, Vector3D) end
function Vector3D:plus(other) return Vector3D.new(self.x + other.x, self.y + other.y, self.z + other.z) end
function Vector3D:minus(other) return Vector3D.new(self.x - other.x, self.y - other.y, self.z - other.z) end
function Vector3D:times(amount) return Vector3D.new(self.x * amount, self.y * amount, self.z * amount) end
function Vector3D:dot(other) return self.x * other.x + self.y * other.y + self.z * other.z end
function Vector3D:squared_magnitude() return self:dot(self) end

local Aircraft = {}
Aircraft.__index = Aircraft
function Aircraft.new(callsign, position) return setmetatable({callsign = callsign, position = position}, Aircraft) end

local Motion = {}
Motion.__index = Motion
function Motion.new(callsign, pos_one, pos_two)
  return setmetatable({callsign = callsign, pos_one = pos_one, pos_two = pos_two}, Motion)
end
function Motion:delta() return self.pos_two:minus(self.pos_one) end
-- Where the two come closer than the separation while both move, or nil.
function Motion:find_intersection(other)
  local offset = self.pos_one:minus(other.pos_one)
  local relative = self:delta():minus(other:delta())
  local speed = relative:squared_magnitude()
  local t = 0.0
  if speed > 0.0 then
    t = 0.0 - offset:dot(relative) / speed
    if t < 0.0 then
      t = 0.0
    elseif t > 1.0 then
      t = 1.0
    end
  end
  local gap = offset:plus(relative:times(t))
  if gap:squared_magnitude() > MIN_SEPARATION * MIN_SEPARATION then return nil end
  local mine = self.pos_one:plus(self:delta():times(t))
  local theirs = other.pos_one:plus(other:delta():times(t))
  return mine:plus(theirs):times(0.5)
end

local Collision = {}
Collision.__index = Collision
function Collision.new(aircraft_a, aircraft_b, position)
  return setmetatable({aircraft_a = aircraft_a, aircraft_b = aircraft_b, position = position}, Collision)
end

local CollisionDetector = {}
CollisionDetector.__index = CollisionDetector
function CollisionDetector.new() return setmetatable({state = {}}, CollisionDetector) end
function CollisionDetector:handle_new_frame(frame)
  local motions = {}
  local state = self.state
  for _, aircraft in ipairs(frame) do
    local old = state[aircraft.callsign]
    if old == nil then old = aircraft.position end
    state[aircraft.callsign] = aircraft.position
    motions[#motions + 1] = Motion.new(aircraft.callsign, old, aircraft.position)
  end
  local collisions = {}
  for _, group in ipairs(self:reduce_collision_set(motions)) do
    local n = #group
    for i = 1, n do
      local a = group[i]
      for j = i + 1, n do
        local b = group[j]
        local at = a:find_intersection(b)
        if at ~= nil then collisions[#collisions + 1] = Collision.new(a.callsign, b.callsign, at) end
      end
    end
  end
  return collisions
end
-- The motions grouped by the voxels their swept boxes touch; only groups
-- of two or more can hold a collision.
function CollisionDetector:reduce_collision_set(motions)
  local voxels, keys = {}, {}
  local floor, min, max = math.floor, math.min, math.max
  for _, m in ipairs(motions) do
    local one, two = m.pos_one, m.pos_two
    local low_x = floor((min(one.x, two.x) - MIN_SEPARATION) / VOXEL_SIZE)
    local high_x = floor((max(one.x, two.x) + MIN_SEPARATION) / VOXEL_SIZE)
    local low_y = floor((min(one.y, two.y) - MIN_SEPARATION) / VOXEL_SIZE)
    local high_y = floor((max(one.y, two.y) + MIN_SEPARATION) / VOXEL_SIZE)
    for vx = low_x, high_x do
      for vy = low_y, high_y do
        local key = vx .. ":" .. vy
        local group = voxels[key]
        if group == nil then
          group = {}
          voxels[key] = group
          keys[#keys + 1] = key
        end
        group[#group + 1] = m
      end
    end
  end
  local result = {}
  for _, key in ipairs(keys) do
    local group = voxels[key]
    if #group > 1 then result[#result + 1] = group end
  end
  return result
end

local Simulator = {}
Simulator.__index = Simulator
function Simulator.new(count)
  local callsigns = {}
  for i = 0, count - 1 do callsigns[i + 1] = "foo" .. i end
  return setmetatable({callsigns = callsigns}, Simulator)
end
function Simulator:simulate(time)
  local frame = {}
  local callsigns = self.callsigns
  for i = 0, #callsigns - 1, 2 do
    frame[#frame + 1] = Aircraft.new(callsigns[i + 1], Vector3D.new(time, math.cos(time) * 2 + i * 3, 10))
    frame[#frame + 1] = Aircraft.new(callsigns[i + 2], Vector3D.new(time, math.sin(time) * 2 + i * 3, 10))
  end
  return frame
end

local function run_cd(aircraft, frames)
  local simulator = Simulator.new(aircraft)
  local detector = CollisionDetector.new()
  local total = 0
  for i = 0, frames - 1 do
    local collisions = detector:handle_new_frame(simulator:simulate(i / 10))
    total = total + #collisions
  end
  return total
end

print("CD " .. run_cd(100, 1000) .. " " .. run_cd(20, 1000))
