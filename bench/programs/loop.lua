local function run(n)
  local acc = 0
  local i = 0
  while i < n do
    acc = (acc + i * 7 - (i % 13)) % 1000003
    i = i + 1
  end
  return acc
end
print(run(30000000))
