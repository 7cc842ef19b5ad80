local function churn()
  local total = 0
  local r = 0
  while r < 200 do
    local d = {}
    local i = 0
    local n = 0
    while i < 20000 do
      d[i] = i + r
      i = i + 1
      n = n + 1
    end
    total = total + d[19999] + n
    r = r + 1
  end
  return total
end
print(churn())
