local d = {}
local i = 0
while i < 800000 do
  d["key" .. i] = i
  i = i + 1
end
local hits, total = 0, 0
local j = 0
while j < 800000 do
  local v = d["key" .. (j * 7 % 1000000)]
  if v ~= nil then
    hits = hits + 1
    total = total + v
  end
  j = j + 1
end
print(hits .. " " .. total)
