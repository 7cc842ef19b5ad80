local function check(n)
  if n % 3 == 0 then
    error("bad " .. n, 0)
  end
  return n * 2
end
local function parse(n)
  return check(n) + 1
end
local function total_of(count)
  local total, caught = 0, 0
  for i = 1, count do
    local ok, v = pcall(parse, i)
    if ok then
      total = total + v
    else
      caught = caught + 1
    end
  end
  return total, caught
end
local total, caught = total_of(300000)
print(string.format("%d %d", total, caught))
