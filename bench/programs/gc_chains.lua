local function map(t, f)
  local r = {}
  for i = 1, #t do r[i] = f(t[i]) end
  return r
end
local function filter(t, f)
  local r = {}
  for i = 1, #t do
    local v = t[i]
    if f(v) then r[#r + 1] = v end
  end
  return r
end
local function reduce(t, f)
  local acc = t[1]
  for i = 2, #t do acc = f(acc, t[i]) end
  return acc
end
local xs = {}
for i = 0, 199999 do xs[#xs + 1] = i end
local total = 0
for round = 0, 19 do
  local ys = map(filter(map(xs, function(x) return x * 3 + round end), function(x) return x % 2 == 0 end),
    function(x) return math.floor(x / 2) end)
  total = total + reduce(ys, function(acc, x) return acc + x end)
end
print(total)
