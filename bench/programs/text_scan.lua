local total = 0
for r = 0, 99 do
  local parts = {}
  for i = 0, 19999 do
    parts[#parts + 1] = "k" .. i .. ":" .. (i * 7 + r) % 1000
  end
  local line = table.concat(parts, ",")
  for p in string.gmatch(line, "[^,]+") do
    if p:sub(-1) == "7" then
      total = total + 1
    end
    local c = string.find(p, ":", 1, true)
    total = total + tonumber(p:sub(c + 1))
  end
  total = total + #string.upper((string.gsub(line, ":", "=")))
end
print(total)
