local sum = 0
local r = 0
while r < 1000 do
  local a = {}
  local k = 0
  while k < 100000 do
    a[#a + 1] = k + r
    k = k + 1
  end
  sum = sum + a[100000]
  r = r + 1
end
print(sum)
