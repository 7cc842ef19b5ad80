local Item = {}
Item.__index = Item
function Item.new(id, weight, group)
  return setmetatable({id = id, weight = weight, group = group}, Item)
end

local function checksum(a)
  local s, k = 0, 1
  for _, x in ipairs(a) do
    s = (s + x * k) % 1000000007
    k = k + 1
  end
  return s
end

local function ids_of(items)
  local ids = {}
  for i, it in ipairs(items) do ids[i] = it.id end
  return ids
end

local seed, total = 12345, 0
for round = 1, 4 do
  local nums, items = {}, {}
  for i = 1, 20000 do
    seed = seed * 16807 % 2147483647
    nums[#nums + 1] = seed % 100000
    items[#items + 1] = Item.new(i, seed % 1000, seed % 37)
  end
  table.sort(nums, function(a, b) return a > b end)
  total = total + checksum(nums)
  table.sort(items, function(x, y)
    if x.group ~= y.group then return x.group < y.group end
    if x.weight ~= y.weight then return x.weight > y.weight end
    return x.id < y.id
  end)
  total = total + checksum(ids_of(items))
  local pivot = round * 100
  table.sort(items, function(x, y)
    local dx, dy = math.abs(x.weight - pivot), math.abs(y.weight - pivot)
    if dx ~= dy then return dx < dy end
    return x.id < y.id
  end)
  total = total + checksum(ids_of(items))
end
print(total)
