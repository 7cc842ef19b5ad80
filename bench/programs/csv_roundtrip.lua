local function split(s, sep)
  local out, start = {}, 1
  while true do
    local at = string.find(s, sep, start, true)
    if not at then
      out[#out + 1] = string.sub(s, start)
      return out
    end
    out[#out + 1] = string.sub(s, start, at - 1)
    start = at + 1
  end
end

local function make_csv(round, count)
  local lines = {"id,category,qty,cents"}
  for i = 0, count - 1 do
    local id = round * count + i
    lines[#lines + 1] = id .. ",cat" .. id % 13 .. "," .. (id % 17 + 1) .. "," .. (id * 7 % 1000)
  end
  return table.concat(lines, "\n")
end

local function totals_of(text, by_cat)
  local rows = split(text, "\n")
  local n = #rows
  for k = 2, n do
    local f = split(rows[k], ",")
    local cat = f[2]
    local amount = tonumber(f[3]) * tonumber(f[4])
    if by_cat[cat] then
      by_cat[cat] = by_cat[cat] + amount
    else
      by_cat[cat] = amount
    end
  end
  return n - 1
end

local by_cat, rows, chars = {}, 0, 0
for round = 0, 199 do
  local text = make_csv(round, 2000)
  chars = chars + #text
  rows = rows + totals_of(text, by_cat)
end
print(rows .. " " .. chars .. " " .. by_cat.cat0 .. " " .. by_cat.cat7 .. " " .. by_cat.cat12)
