local function class(v, get)
  local c = {}
  c.__index = c
  c.get = get
  c.new = function() return setmetatable({v = v, w = 0, u = 0, t = 0}, c) end
  return c
end
local A = class(1, function(self, x) return self.v + x end)
local B = class(2, function(self, x) return self.v * x end)
local C = class(3, function(self, x) return self.v - x end)
local D = class(4, function(self, x) return x - self.v end)
local function run(o, n)
  local total = 0
  for i = 1, n do
    total = total + o:get(i % 7) + o.v
    o = o.next
  end
  return total
end
local a, b, c, d = A.new(), B.new(), C.new(), D.new()
a.next, b.next, c.next, d.next = b, c, d, a
local total = 0
for r = 1, 10 do total = total + run(a, 300000) end
print(total)
