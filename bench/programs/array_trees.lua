local function make(depth)
  if depth == 0 then
    return {false, false}
  end
  return {make(depth - 1), make(depth - 1)}
end
local function check(node)
  if not node[1] then
    return 1
  end
  return 1 + check(node[1]) + check(node[2])
end
local min_depth, max_depth = 4, 16
print(check(make(max_depth + 1)))
local long_lived = make(max_depth)
for d = min_depth, max_depth, 2 do
  local iterations = 1
  for _ = 1, max_depth - d + min_depth do
    iterations = iterations * 2
  end
  local total = 0
  for _ = 1, iterations do
    total = total + check(make(d))
  end
  print(iterations .. " " .. d .. " " .. total)
end
print(check(long_lived))
