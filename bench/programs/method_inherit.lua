local Account = {}
Account.__index = Account
function Account.new(start)
  return setmetatable({balance = start, moves = 0}, Account)
end
function Account:deposit(v)
  self.balance = self.balance + v
  self.moves = self.moves + 1
end
function Account:fee()
  return 1
end
function Account:charge()
  self.balance = self.balance - self:fee()
end
local Savings = setmetatable({}, {__index = Account})
Savings.__index = Savings
function Savings.new(start)
  local o = Account.new(start)
  o.rate = 3
  return setmetatable(o, Savings)
end
function Savings:fee()
  return 0
end
function Savings:grow()
  self.balance = self.balance + self.balance % self.rate
end
local a = Account.new(100)
local s = Savings.new(50)
for i = 1, 2000000 do
  a:deposit(i % 7)
  s:deposit(i % 5)
  a:charge()
  s:charge()
  s:grow()
  if s.balance > 100000 then
    s.balance = s.balance % 1000
  end
end
print(a.balance .. " " .. a.moves .. " " .. s.balance .. " " .. s.moves)
