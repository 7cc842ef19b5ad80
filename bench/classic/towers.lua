-- Towers of Hanoi over linked stacks of disk objects.
local TowersDisk = {}
TowersDisk.__index = TowersDisk
function TowersDisk.new(size)
  return setmetatable({size = size, next = nil}, TowersDisk)
end

local Towers = {}
Towers.__index = Towers
function Towers.new()
  return setmetatable({piles = nil, moves = 0}, Towers)
end
function Towers:push_disk(disk, pile)
  local top = self.piles[pile]
  if top ~= nil and disk.size >= top.size then
    error("Cannot put a big disk on a smaller one")
  end
  disk.next = top
  self.piles[pile] = disk
end
function Towers:pop_disk_from(pile)
  local top = self.piles[pile]
  if top == nil then
    error("Attempting to remove a disk from an empty pile")
  end
  self.piles[pile] = top.next
  top.next = nil
  return top
end
function Towers:move_top_disk(src, dst)
  self:push_disk(self:pop_disk_from(src), dst)
  self.moves = self.moves + 1
end
function Towers:build_tower_at(pile, disks)
  for i = disks, 0, -1 do
    self:push_disk(TowersDisk.new(i), pile)
  end
end
function Towers:move_disks(disks, src, dst)
  if disks == 1 then
    self:move_top_disk(src, dst)
  else
    local other = 3 - src - dst
    self:move_disks(disks - 1, src, other)
    self:move_top_disk(src, dst)
    self:move_disks(disks - 1, other, dst)
  end
end
function Towers:benchmark()
  self.piles = {}
  self:build_tower_at(0, 13)
  self.moves = 0
  self:move_disks(13, 0, 1)
  return self.moves
end

local total = 0
for _ = 1, 120 do
  local moves = Towers.new():benchmark()
  if moves ~= 8191 then error("Towers gave " .. moves) end
  total = total + moves
end
print("Towers " .. total)
