local Stats = {}
Stats.__index = Stats
function Stats.new() return setmetatable({sum = 0, n = 0}, Stats) end
function Stats:share(x) return x / 2 + self.n / 4 end
function Stats:add(x)
  self.sum = self.sum + self:share(x) % 1000
  self.n = self.n + 1
end
local function half(x) return x / 2 end
local function apply(f, x) return f(x) end
local function run(n)
  local s = Stats.new()
  local k = 3
  local function scale(x) return x * k end
  local t = 0
  for i = 1, n do
    s:add(i % 100)
    t = t + half(i % 10) + apply(scale, i % 5)
  end
  return t + s.sum
end
local total = 0
for r = 1, 10 do total = total + run(100000) end
print(string.format("%.17g", total))
