local counts, n = {}, 0
local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
for i = 0, 999999 do
  local w = words[i % 8 + 1] .. (i % 1000)
  local c = counts[w]
  if c then
    counts[w] = c + 1
  else
    counts[w] = 1
    n = n + 1
  end
end
local total = 0
for _, v in pairs(counts) do
  total = total + v
end
print(n .. " " .. total .. " " .. counts["alpha0"])
