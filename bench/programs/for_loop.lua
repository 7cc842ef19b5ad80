local function run(n)
  local acc = 0
  for i = 1, n do
    if i % 3 == 0 then
      acc = acc + i
    else
      acc = acc + 1
    end
  end
  return acc
end
print(run(30000000))
