local Account = {}
Account.__index = Account
function Account.new(balance)
  return setmetatable({balance = balance}, Account)
end
function Account:withdraw(amount)
  if amount > self.balance then
    error("short by " .. (amount - self.balance), 0)
  end
  self.balance = self.balance - amount
  return amount
end
function Account:deposit(amount)
  self.balance = self.balance + amount
end

local Teller = {}
Teller.__index = Teller
function Teller.new()
  return setmetatable({paid = 0, refused = 0, chars = 0}, Teller)
end
function Teller:serve(account, amount)
  local ok, v = pcall(account.withdraw, account, amount)
  if ok then
    self.paid = self.paid + v
  else
    self.refused = self.refused + 1
    self.chars = self.chars + #v
    account:deposit(amount % 50)
  end
end

local accounts = {}
for i = 0, 99 do accounts[#accounts + 1] = Account.new(i * 10) end
local t = Teller.new()
for k = 0, 1599999 do
  t:serve(accounts[k % 100 + 1], k % 73)
end
print(t.paid .. " " .. t.refused .. " " .. t.chars)
