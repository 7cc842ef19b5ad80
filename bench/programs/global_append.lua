s = ""
i = 0
while i < 50000 do
  s = s .. "x"
  i = i + 1
end
function grow(n)
  local k = 0
  while k < n do
    s = s .. "y"
    k = k + 1
  end
end
grow(50000)
print(#s)
