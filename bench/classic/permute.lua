-- Permute: generates every permutation of six elements by recursive swaps.
local Permute = {}
Permute.__index = Permute
function Permute.new() return setmetatable({count = 0, v = {}}, Permute) end
function Permute:run()
  self.count = 0
  self.v = {0, 0, 0, 0, 0, 0}
  self:permute(6)
  return self.count
end
function Permute:permute(n)
  self.count = self.count + 1
  if n ~= 0 then
    local n1 = n - 1
    self:permute(n1)
    for i = n1, 0, -1 do
      self:swap(n1, i)
      self:permute(n1)
      self:swap(n1, i)
    end
  end
end
function Permute:swap(i, j)
  local v = self.v
  local tmp = v[i + 1]
  v[i + 1] = v[j + 1]
  v[j + 1] = tmp
end

local total = 0
local p = Permute.new()
for _ = 1, 250 do
  local count = p:run()
  if count ~= 8660 then error("Permute gave " .. count) end
  total = total + count
end
print("Permute " .. total)
