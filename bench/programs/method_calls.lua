local Vec = {}
Vec.__index = Vec
function Vec.new(x, y)
  return setmetatable({x = x, y = y}, Vec)
end
function Vec:dot(o)
  return self.x * o.x + self.y * o.y
end
function Vec:step(dx)
  self.x = self.x + dx
  return self
end
local Counter = {}
Counter.__index = Counter
function Counter.new()
  return setmetatable({n = 0, total = 0}, Counter)
end
function Counter:add(v)
  self.n = self.n + 1
  self.total = self.total + v
end
local a, b, c = Vec.new(1, 2), Vec.new(3, 4), Counter.new()
for _ = 1, 3000000 do
  c:add(math.fmod(a:dot(b), 1000))
  a:step(1)
  if a.x > 1000 then
    a.x = 0
  end
end
print(c.n .. " " .. string.format("%d", c.total) .. " " .. a.x .. " " .. a.y)
