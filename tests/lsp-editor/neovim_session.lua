-- An editing session in a stock Neovim against `ZevoFinal --lsp`, through
-- Neovim's own LSP client: it encodes the messages, spells the URIs and
-- applies the edits exactly as it does for a user. Every check uses
-- Neovim's own functions; the result goes to standard output and the exit
-- status.
local engine = assert(os.getenv('ZEVO_ENGINE'), 'ZEVO_ENGINE')
local root = assert(os.getenv('ZEVO_WORKSPACE'), 'ZEVO_WORKSPACE')
local logs = assert(os.getenv('ZEVO_SESSION_LOGS'), 'ZEVO_SESSION_LOGS')
assert(os.getenv('ZEVO_RECORDER'), 'ZEVO_RECORDER')
local main_path, lib_path = root .. '/main.zevo', root .. '/lib.zevo'

local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
  return ok
end

local function read_file(path)
  local f = assert(io.open(path, 'rb'))
  local text = f:read('*a')
  f:close()
  return text
end

local function count(text, plain)
  local n, from = 0, 1
  while true do
    local at = text:find(plain, from, true)
    if not at then return n end
    n, from = n + 1, at + #plain
  end
end

local rpc_errors = {}
local exit_code, exit_signal
-- The server runs behind a recorder, so the checker can read both
-- directions of the session; the recorder ends with the server's status.
local recorder = os.getenv('ZEVO_RECORDER')
local client_id = vim.lsp.start_client({
  name = 'zevo',
  cmd = { 'python3', recorder, logs .. '/in.log', logs .. '/out.log', engine, '--lsp' },
  root_dir = root,
  on_error = function(code, err)
    table.insert(rpc_errors, tostring(vim.lsp.rpc.client_errors[code]) .. ' ' .. vim.inspect(err))
  end,
  on_exit = function(code, signal) exit_code, exit_signal = code, signal end,
})
assert(client_id, 'the client started')
local client = vim.lsp.get_client_by_id(client_id)

local function request(method, params, bufnr)
  local answer, err = client.request_sync(method, params, 10000, bufnr)
  check(answer ~= nil, method .. ' was answered (' .. tostring(err) .. ')')
  if answer == nil then return nil end
  check(answer.err == nil, method .. ' answered without error: ' .. vim.inspect(answer.err))
  return answer.result
end

local function session()
  vim.cmd('edit ' .. vim.fn.fnameescape(main_path))
  local main = vim.api.nvim_get_current_buf()
  local main_uri = vim.uri_from_bufnr(main)
  vim.lsp.buf_attach_client(main, client_id)

  -- The file on disk lacks its closing end: the front end says so.
  local arrived = vim.wait(10000, function() return #vim.diagnostic.get(main) > 0 end, 20)
  if check(arrived, 'diagnostics arrive for main.zevo') then
    check(vim.diagnostic.get(main)[1].message == 'unclosed block: expected end',
          'the first diagnostic: ' .. vim.diagnostic.get(main)[1].message)
  end
  vim.api.nvim_buf_set_lines(main, -1, -1, false, { 'end' })
  check(vim.wait(10000, function() return #vim.diagnostic.get(main) == 0 end, 20),
        'diagnostics clear once the block is closed')

  -- Completion after "json." on a line typed at the end.
  local last = vim.api.nvim_buf_line_count(main)
  vim.api.nvim_buf_set_lines(main, last, last, false, { 'data is json.' })
  local completion = request('textDocument/completion', {
    textDocument = { uri = main_uri }, position = { line = last, character = 13 },
  }, main)
  local members = {}
  for _, item in ipairs((completion or {}).items or completion or {}) do members[item.label] = true end
  check(members.parse and members.stringify, 'completion after json. offers its members')
  vim.api.nvim_buf_set_lines(main, last, last + 1, false, {})

  local hover = request('textDocument/hover', { textDocument = { uri = main_uri }, position = { line = 1, character = 1 } }, main)
  check(hover and hover.contents and hover.contents.value:find('^```zevo\nprint%(') ~= nil, 'hover on print shows its signature')

  -- A request cancelled right after it was sent: its one answer reaches the
  -- client, nothing else (a second answer would be an rpc error).
  local _, cancelled = client.request('textDocument/references', {
    textDocument = { uri = main_uri }, position = { line = 0, character = 12 }, context = { includeDeclaration = true },
  }, function() end, main)
  client.cancel_request(cancelled)

  -- Definition in the other file, which the editor then opens.
  local definition = request('textDocument/definition', { textDocument = { uri = main_uri }, position = { line = 0, character = 12 } }, main)
  if definition and definition[1] then definition = definition[1] end
  if check(definition and definition.uri, 'definition of greet is found') then
    check(vim.uri_to_fname(definition.uri) == lib_path, 'definition in lib.zevo: ' .. definition.uri)
    check(definition.range.start.line == 0, 'definition on the first line of lib.zevo')
    vim.lsp.util.jump_to_location(definition, client.offset_encoding)
    check(vim.api.nvim_buf_get_name(0) == lib_path, 'jumped into lib.zevo')
  end
  local lib = vim.fn.bufnr(lib_path, true)
  vim.fn.bufload(lib)
  vim.lsp.buf_attach_client(lib, client_id)

  -- Both files are open now, under the editor's own spelling of their URIs:
  -- each occurrence is listed once.
  local references = request('textDocument/references', {
    textDocument = { uri = main_uri }, position = { line = 0, character = 12 }, context = { includeDeclaration = true },
  }, main) or {}
  check(#references == 3, 'greet has three references, got ' .. #references .. ': ' .. vim.inspect(references))
  local symbols = request('workspace/symbol', { query = 'greet' }, main) or {}
  check(#symbols == 1, 'one workspace symbol greet, got ' .. #symbols)

  local actions = request('textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(lib) },
    range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } },
    context = { diagnostics = {} },
  }, lib) or {}
  check(#actions == 1 and actions[1].title == 'Convert http_post to http_request', 'the quick fix for http_post is offered')

  local edit = request('textDocument/rename', {
    textDocument = { uri = main_uri }, position = { line = 0, character = 12 }, newName = 'salute',
  }, main)
  if check(edit and edit.changes, 'rename gives a workspace edit') then
    local files = 0
    for _ in pairs(edit.changes) do files = files + 1 end
    check(files == 2, 'the rename edits two files, got ' .. files)
    vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
  end

  local formatting = request('textDocument/formatting', {
    textDocument = { uri = main_uri }, options = { tabSize = 2, insertSpaces = true },
  }, main)
  if check(formatting and #formatting == 1, 'formatting gives one edit') then
    vim.lsp.util.apply_text_edits(formatting, main, client.offset_encoding)
  end
  vim.cmd('wall')

  local main_text, lib_text = read_file(main_path), read_file(lib_path)
  check(count(main_text, 'salute(') == 2 and count(main_text, 'greet') == 0 and count(main_text, 'salutee') == 0,
        'main.zevo renamed once per occurrence:\n' .. main_text)
  check(count(lib_text, 'func salute(name)') == 1 and count(lib_text, 'greet') == 0 and count(lib_text, 'salutee') == 0,
        'lib.zevo renamed once:\n' .. lib_text)
  check(main_text:find('\n  print%(message%)\n') ~= nil, 'formatting indented the block:\n' .. main_text)

  vim.lsp.stop_client(client_id)
  check(vim.wait(10000, function() return exit_code ~= nil end, 20), 'the server stops after shutdown')
  check(exit_code == 0 and exit_signal == 0, 'the client saw a clean exit: ' .. tostring(exit_code) .. '/' .. tostring(exit_signal))
  check(#rpc_errors == 0, 'no rpc errors: ' .. table.concat(rpc_errors, '; '))
end

local ok, err = pcall(session)
check(ok, 'the session ran: ' .. tostring(err))
if #failures == 0 then
  io.stdout:write('neovim session: ok\n')
  os.exit(0)
end
for _, f in ipairs(failures) do io.stdout:write('FAILED: ' .. f .. '\n') end
os.exit(1)
