local Node = {}
Node.__index = Node
function Node.new(left, right)
  return setmetatable({left = left, right = right}, Node)
end
function Node:check()
  if self.left == nil then
    return 1
  end
  return 1 + self.left:check() + self.right:check()
end
local function make(depth)
  if depth == 0 then
    return Node.new(nil, nil)
  end
  return Node.new(make(depth - 1), make(depth - 1))
end
local min_depth, max_depth = 4, 16
print(make(max_depth + 1):check())
local long_lived = make(max_depth)
for d = min_depth, max_depth, 2 do
  local iterations = 1
  for _ = 1, max_depth - d + min_depth do
    iterations = iterations * 2
  end
  local check = 0
  for _ = 1, iterations do
    check = check + make(d):check()
  end
  print(iterations .. " " .. d .. " " .. check)
end
print(long_lived:check())
