-- Queens: places eight queens on a chess board by backtracking over arrays
-- of free rows and diagonals held in an object. Arrays are read at index + 1.
local Queens = {}
Queens.__index = Queens
function Queens.new() return setmetatable({free_rows = {}, free_maxs = {}, free_mins = {}, queen_rows = {}}, Queens) end
function Queens:solve()
  local rows, maxs, mins, queens = {}, {}, {}, {}
  self.free_rows, self.free_maxs, self.free_mins, self.queen_rows = rows, maxs, mins, queens
  for i = 1, 8 do
    rows[i] = true
    queens[i] = -1
  end
  for i = 1, 16 do
    maxs[i] = true
    mins[i] = true
  end
  return self:place_queen(0)
end
function Queens:place_queen(c)
  for r = 0, 7 do
    if self:get_row_column(r, c) then
      self.queen_rows[r + 1] = c
      self:set_row_column(r, c, false)
      if c == 7 then return true end
      if self:place_queen(c + 1) then return true end
      self:set_row_column(r, c, true)
    end
  end
  return false
end
function Queens:get_row_column(r, c)
  return self.free_rows[r + 1] and self.free_maxs[c + r + 1] and self.free_mins[c - r + 8]
end
function Queens:set_row_column(r, c, v)
  self.free_rows[r + 1] = v
  self.free_maxs[c + r + 1] = v
  self.free_mins[c - r + 8] = v
end

local solved = 0
local q = Queens.new()
for _ = 1, 4000 do
  if not q:solve() then error("Queens found no placement") end
  solved = solved + 1
end
print("Queens " .. solved .. " " .. table.concat(q.queen_rows, ""))
