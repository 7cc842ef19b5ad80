local format, concat = string.format, table.concat

local function line_of(i, name, qty, cents)
  local price = format("%d.%02d", math.floor(cents / 100), cents % 100)
  return format("#%06d %s: qty=%d price=%s total=%d", i, name, qty, price, qty * cents)
end

local function report(round, count)
  local buf = {}
  for i = 0, count - 1 do
    local id = round * count + i
    buf[#buf + 1] = line_of(id, "item" .. id % 101, id % 9 + 1, id * 37 % 10000)
  end
  return concat(buf, "\n")
end

local chars, text = 0, ""
for round = 0, 199 do
  text = report(round, 2000)
  chars = chars + #text
end
print(chars)
print(string.sub(text, -57))
print(line_of(42, "item42", 7, 1234))
