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
local function run(objs, n)
  local total, k, count = 0, 1, #objs
  for i = 1, n do
    local o = objs[k]
    total = total + o:get(i % 7) + o.v
    k = k + 1
    if k > count then k = 1 end
  end
  return total
end
print(run({A.new(), A.new(), A.new(), A.new()}, 3000000))
