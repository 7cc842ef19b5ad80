local function map(a, f)
  local out = {}
  for i = 1, #a do out[i] = f(a[i]) end
  return out
end
local function filter(a, f)
  local out = {}
  for i = 1, #a do
    if f(a[i]) then out[#out + 1] = a[i] end
  end
  return out
end
local function reduce(a, f, acc)
  for i = 1, #a do acc = f(acc, a[i]) end
  return acc
end

local function make_adder(k)
  return function(x) return x + k end
end
local function make_counter()
  local n = 0
  return function(step)
    n = n + step
    return n
  end
end
local function compose(f, g)
  return function(x) return f(g(x)) end
end

local data = {}
for i = 1, 4000 do data[#data + 1] = i end
local total = 0
local count = make_counter()
for round = 1, 240 do
  local m = round % 7 + 2
  local add = make_adder(round)
  local twice = compose(add, function(x) return x * 2 end)
  local kept = filter(map(data, function(x) return twice(x) end), function(x) return x % m == 0 end)
  total = total + reduce(kept, function(acc, x) return acc + x end, 0)
  total = total + reduce(data, function(acc, x) return acc + add(x) % m end, 0)
  count(#kept)
end
print(total .. " " .. count(0))
