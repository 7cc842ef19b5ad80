-- Storage: builds a tree of arrays of random sizes, allocation bound.
local Random = {}
Random.__index = Random
function Random.new() return setmetatable({seed = 74755}, Random) end
function Random:next()
  self.seed = (self.seed * 1309 + 13849) % 65536
  return self.seed
end

local Storage = {}
Storage.__index = Storage
function Storage.new() return setmetatable({count = 0}, Storage) end
function Storage:run()
  self.count = 0
  self:build_tree_depth(7, Random.new())
  return self.count
end
-- A leaf holds false where the others hold nil: a Lua table keeps no nil.
function Storage:build_tree_depth(depth, random)
  self.count = self.count + 1
  if depth == 1 then
    local leaf = {}
    for i = 1, random:next() % 10 + 1 do leaf[i] = false end
    return leaf
  end
  local node = {}
  for i = 1, 4 do node[i] = self:build_tree_depth(depth - 1, random) end
  return node
end

local total = 0
local s = Storage.new()
for _ = 1, 100 do
  local count = s:run()
  if count ~= 5461 then error("Storage gave " .. count) end
  total = total + count
end
print("Storage " .. total)
