local s = ""
local i = 0
while i < 16000 do
  s = s .. "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
  i = i + 1
end
print(#s)
