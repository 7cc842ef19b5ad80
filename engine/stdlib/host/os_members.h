/*
 * Maps the names a script uses after `os.` to the builtins behind them, as a compile-time table of
 * rows that hold the member, the builtin and a usage text. Nothing is implemented here.
 */
#pragma once
// The members of `os` and the builtin each calls, in completion order.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// Most rows repeat the member name as the builtin name, but `name`, `run`, `run_checked` and `cmd`
// go to os_name, cmd_run, cmd_run_checked and async_cmd. to_array takes the size from the rows.
inline constexpr auto kOs = std::to_array<ModuleMember>({
    {"env_get", "env_get", "os.env_get(name, [default])"},
    {"env_require", "env_require", "os.env_require(name)"},
    {"env_set", "env_set", "os.env_set(name, value)"},
    {"env_load", "env_load", "os.env_load(path, [override])"},
    {"argv", "argv", "os.argv()"},
    {"argc", "argc", "os.argc()"},
    {"script_name", "script_name", "os.script_name()"},
    {"cwd", "cwd", "os.cwd()"},
    {"home_dir", "home_dir", "os.home_dir()"},
    {"temp_dir", "temp_dir", "os.temp_dir()"},
    {"path_separator", "path_separator", "os.path_separator()"},
    {"name", "os_name", "os.name()"},
    {"is_windows", "is_windows", "os.is_windows()"},
    {"which", "which", "os.which(name)"},
    {"cmd_exists", "cmd_exists", "os.cmd_exists(command)"},
    {"cmd_quote", "cmd_quote", "os.cmd_quote(text)"},
    {"cmd_join", "cmd_join", "os.cmd_join(args)"},
    {"run", "cmd_run", "os.run(command)"},
    {"run_checked", "cmd_run_checked", "os.run_checked(command)"},
    {"cmd", "async_cmd", "os.cmd(command, [scope_id])"},
    {"sleep_ms", "sleep_ms", "os.sleep_ms(milliseconds)"},
    {"wait", "wait", "os.wait(milliseconds)"},
});

}  // namespace ZevoStd::members
