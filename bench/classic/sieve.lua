-- Sieve: the sieve of Eratosthenes over an array of flags, counted by an
-- object's method.
local Sieve = {}
Sieve.__index = Sieve
function Sieve.new() return setmetatable({}, Sieve) end
function Sieve:run(size)
  local flags = {}
  for i = 1, size do flags[i] = true end
  return self:sieve(flags, size)
end
function Sieve:sieve(flags, size)
  local prime_count = 0
  for i = 2, size do
    if flags[i - 1] then
      prime_count = prime_count + 1
      local k = i + i
      while k <= size do
        flags[k - 1] = false
        k = k + i
      end
    end
  end
  return prime_count
end

local total = 0
local s = Sieve.new()
for _ = 1, 600 do
  local primes = s:run(5000)
  if primes ~= 669 then error("Sieve gave " .. primes) end
  total = total + primes
end
print("Sieve " .. total)
