local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"}
local counts = {}
local seed = 7
local n = 0
while n < 2000000 do
  seed = (seed * 69069 + 1) % 2147483648
  local w = words[seed % 10 + 1] .. tostring(seed % 97)
  local c = counts[w]
  if c then
    counts[w] = c + 1
  else
    counts[w] = 1
  end
  n = n + 1
end
local distinct, biggest = 0, 0
for k, v in pairs(counts) do
  distinct = distinct + 1
  if v > biggest then biggest = v end
end
print(distinct .. " " .. biggest)
