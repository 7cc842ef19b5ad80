local n = 1000000
local d = {}
local i = 0
while i < n do
  d[i * 7] = i
  i = i + 1
end
local found = 0
i = 0
while i < 2 * n do
  if d[i * 7] ~= nil then found = found + 1 end
  i = i + 1
end
i = 0
while i < n do
  d[i * 7] = nil
  i = i + 3
end
local count, total = 0, 0
for k, v in pairs(d) do
  count = count + 1
  total = total + v
end
print(found .. " " .. count .. " " .. total)
