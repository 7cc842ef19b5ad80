local total = 0
for r = 0, 39 do
  local parts = {}
  for i = 0, 4999 do
    parts[#parts + 1] = "item" .. tostring(i * r % 1000)
  end
  local text = table.concat(parts, ",")
  local fields = {}
  for f in string.gmatch(text .. ",", "([^,]*),") do fields[#fields + 1] = f end
  total = total + #text + #fields
  local line = ""
  for k = 0, 1999 do
    line = line .. "ab"
  end
  total = total + #line
end
print(total)
