local Vec = {}
Vec.__index = Vec

local function new(x, y)
  return setmetatable({x = x, y = y}, Vec)
end

function Vec:add(o)
  return new(self.x + o.x, self.y + o.y)
end

function Vec:scale(k)
  return new(self.x * k, self.y * k)
end

local function step(p, dt)
  return p:add(p:scale(dt))
end

local p = new(1, 2)
local i = 0
while i < 1000000 do
  p = step(p, -2)
  i = i + 1
end
print(p.x)
print(p.y)
