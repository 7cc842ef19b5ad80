// Member signature lists of the standard modules array through cli, each in the
// order that completion shows them.

#include "stdlib/catalogue/member_signature_lists.h"

namespace ZevoStd::member_signatures {

// The written count must match the rows. A 21st row does not compile until the 20 is raised, while
// a count above the number of rows leaves entries with empty texts at the end. In a call text,
// brackets mark an optional argument, an ellipsis marks arguments that may go on, and a bar parts
// two call forms: range takes an end alone, or a start and an end with an optional step.
const std::array<MemberSignature, 20> kArray = {{
    {"len", "array.len(array)"},
    {"length", "array.length(array)"},
    {"size", "array.size(array)"},
    {"slice", "array.slice(array, start, [end])"},
    {"sort", "array.sort(array)"},
    {"reverse", "array.reverse(array)"},
    {"concat", "array.concat(array, ...)"},
    {"push", "array.push(array, value, ...)"},
    {"pop", "array.pop(array)"},
    {"clone", "array.clone(array)"},
    {"contains", "array.contains(array, value)"},
    {"index_of", "array.index_of(array, value)"},
    {"sum", "array.sum(array)"},
    {"avg", "array.avg(array)"},
    {"unique", "array.unique(array)"},
    {"flatten", "array.flatten(array, [depth])"},
    {"range", "array.range(end) | array.range(start, end, [step])"},
    {"chunk", "array.chunk(array, size)"},
    {"zip", "array.zip(array, ...)"},
    {"repeat", "array.repeat(value, count)"},
}};

// A member name stands twice in its row, alone and again after "set." in the call text, so a
// rename has to change both. The first three members take a run of arrays, while
// symmetric_difference and the two subset tests take exactly a left and a right operand. For the
// subset tests the order of the two matters.
const std::array<MemberSignature, 6> kSet = {{
    {"union", "set.union(array, ...)"},
    {"intersection", "set.intersection(array, ...)"},
    {"difference", "set.difference(array, ...)"},
    {"symmetric_difference", "set.symmetric_difference(left, right)"},
    {"is_subset", "set.is_subset(left, right)"},
    {"is_superset", "set.is_superset(left, right)"},
}};

// random is the one row here with two call forms: no argument or a maximum in the first, a minimum
// and a maximum in the second. min and max take separate values, not an array. clamp takes the
// number first, then the low bound, then the high one.
const std::array<MemberSignature, 14> kMath = {{
    {"sqrt", "math.sqrt(x)"},
    {"sin", "math.sin(x)"},
    {"cos", "math.cos(x)"},
    {"tan", "math.tan(x)"},
    {"pow", "math.pow(base, exponent)"},
    {"floor", "math.floor(x)"},
    {"ceil", "math.ceil(x)"},
    {"round", "math.round(x)"},
    {"abs", "math.abs(x)"},
    {"sign", "math.sign(x)"},
    {"min", "math.min(value, ...)"},
    {"max", "math.max(value, ...)"},
    {"random", "math.random([max]) | math.random(min, max)"},
    {"clamp", "math.clamp(x, lo, hi)"},
}};

// join is the exception in this list: its first argument is the array of pieces, where the other
// rows start with the text. len, length and size are three spellings with the same argument. In
// chunks both limits are optional but positional, so a call that gives overlap must give max_chars
// before it.
const std::array<MemberSignature, 20> kString = {{
    {"len", "string.len(text)"},
    {"length", "string.length(text)"},
    {"size", "string.size(text)"},
    {"split", "string.split(text, separator)"},
    {"join", "string.join(array, separator)"},
    {"trim", "string.trim(text)"},
    {"upper", "string.upper(text)"},
    {"lower", "string.lower(text)"},
    {"contains", "string.contains(text, needle)"},
    {"starts_with", "string.starts_with(text, prefix)"},
    {"ends_with", "string.ends_with(text, suffix)"},
    {"index_of", "string.index_of(text, needle)"},
    {"sub", "string.sub(text, start, [end])"},
    {"replace", "string.replace(text, old, new)"},
    {"lines", "string.lines(text)"},
    {"words", "string.words(text)"},
    {"repeat", "string.repeat(text, count)"},
    {"pad_left", "string.pad_left(text, width, [fill])"},
    {"pad_right", "string.pad_right(text, width, [fill])"},
    {"chunks", "string.chunks(text, [max_chars], [overlap])"},
}};

// Several members come in pairs with the same argument list, such as path and get_path, or
// schema_to_json_schema and to_json_schema; a change to the arguments of one usually concerns the
// other row too. pluck, count_by, group_by and sort_by take an array first, yet they are listed
// here and not in the array list.
const std::array<MemberSignature, 27> kJson = {{
    {"parse", "json.parse(text)"},
    {"try_parse", "json.try_parse(text, [fallback])"},
    {"stringify", "json.stringify(value)"},
    {"pretty", "json.pretty(value, [indent])"},
    {"path", "json.path(value, path, [default])"},
    {"get_path", "json.get_path(value, path, [default])"},
    {"has_path", "json.has_path(value, path)"},
    {"merge_patch", "json.merge_patch(target, patch)"},
    {"delete_path", "json.delete_path(value, path)"},
    {"set_path", "json.set_path(value, path, new_value)"},
    {"schema_validate", "json.schema_validate(value, schema)"},
    {"schema_errors", "json.schema_errors(value, schema)"},
    {"schema_to_json_schema", "json.schema_to_json_schema(schema, [strict])"},
    {"to_json_schema", "json.to_json_schema(schema, [strict])"},
    {"template_render", "json.template_render(text, data, [missing])"},
    {"pluck", "json.pluck(array, path, [default])"},
    {"count_by", "json.count_by(array, path)"},
    {"group_by", "json.group_by(array, path)"},
    {"sort_by", "json.sort_by(array, path, [descending])"},
    {"jsonl_parse", "json.jsonl_parse(text)"},
    {"jsonl_stringify", "json.jsonl_stringify(values, [final_newline])"},
    {"sse_parse", "json.sse_parse(text)"},
    {"sse_data", "json.sse_data(text, [parse_json])"},
    {"csv_parse", "json.csv_parse(text, [header])"},
    {"csv_stringify", "json.csv_stringify(rows, [header])"},
    {"ini_parse", "json.ini_parse(text)"},
    {"ini_stringify", "json.ini_stringify(value)"},
}};

// pick and omit share one shape, a dictionary and then the keys, so only the member name tells
// them apart. get_path names its first argument value instead of dict and has the same arguments
// as json.get_path.
const std::array<MemberSignature, 7> kDict = {{
    {"keys", "dict.keys(dict)"},
    {"values", "dict.values(dict)"},
    {"items", "dict.items(dict)"},
    {"merge", "dict.merge(dict, ...)"},
    {"pick", "dict.pick(dict, keys)"},
    {"omit", "dict.omit(dict, keys)"},
    {"get_path", "dict.get_path(value, path, [default])"},
}};

// The text comes first and the pattern second in each row that has a pattern; escape takes a text
// alone. replace and split also exist in the string list, where the second argument is a plain old
// text or separator. The module prefix in the call text is what tells the two apart.
const std::array<MemberSignature, 7> kRegex = {{
    {"match", "regex.match(text, pattern)"},
    {"replace", "regex.replace(text, pattern, replacement)"},
    {"find_all", "regex.find_all(text, pattern)"},
    {"escape", "regex.escape(text)"},
    {"capture", "regex.capture(text, pattern)"},
    {"captures", "regex.captures(text, pattern)"},
    {"split", "regex.split(text, pattern)"},
}};

// int and integer need at least a maximum, while float and number put it in brackets and so may be
// called with nothing. Each pair shares its argument list: a change to int belongs in integer as
// well, and one to float belongs in number.
const std::array<MemberSignature, 10> kRandom = {{
    {"seed", "random.seed(seed)"},
    {"int", "random.int(max) | random.int(min, max)"},
    {"integer", "random.integer(max) | random.integer(min, max)"},
    {"float", "random.float([max]) | random.float(min, max)"},
    {"number", "random.number([max]) | random.number(min, max)"},
    {"bool", "random.bool([probability])"},
    {"choice", "random.choice(array)"},
    {"shuffle", "random.shuffle(array)"},
    {"bytes", "random.bytes(count)"},
    {"uuid", "random.uuid()"},
}};

// diff takes the end timestamp before the start, the reverse of the usual reading order, so the
// argument names in the text carry real information. add counts in seconds. The format is optional
// for parse but required for format and utc_format.
const std::array<MemberSignature, 8> kDatetime = {{
    {"now", "datetime.now()"},
    {"parse", "datetime.parse(text, [format])"},
    {"format", "datetime.format(timestamp, format)"},
    {"utc_format", "datetime.utc_format(timestamp, format)"},
    {"parts", "datetime.parts(timestamp, [utc])"},
    {"add", "datetime.add(timestamp, seconds)"},
    {"diff", "datetime.diff(end_timestamp, start_timestamp)"},
    {"timestamp", "datetime.timestamp()"},
}};

// The rows go from digests and random data through encodings to helpers for URLs, headers, cookies
// and HTTP status. Both HMAC rows put the key before the data. Optional arguments are positional:
// a call to backoff_delays that sets factor must also pass base_ms, and one that sets max_ms must
// pass all four. Names ending in _ms tell the reader the unit, so they should stay in the text.
const std::array<MemberSignature, 38> kCrypto = {{
    {"sha256", "crypto.sha256(text)"},
    {"file_sha256", "crypto.file_sha256(path)"},
    {"hmac_sha256", "crypto.hmac_sha256(key, message)"},
    {"file_hmac_sha256", "crypto.file_hmac_sha256(key, path)"},
    {"random_bytes", "crypto.random_bytes(count)"},
    {"random_hex", "crypto.random_hex(count)"},
    {"constant_time_eq", "crypto.constant_time_eq(left, right)"},
    {"hex_encode", "crypto.hex_encode(text)"},
    {"hex_decode", "crypto.hex_decode(text)"},
    {"base64_encode", "crypto.base64_encode(text)"},
    {"base64_decode", "crypto.base64_decode(text)"},
    {"base64_url_encode", "crypto.base64_url_encode(text)"},
    {"base64_url_decode", "crypto.base64_url_decode(text)"},
    {"url_encode", "crypto.url_encode(text)"},
    {"url_decode", "crypto.url_decode(text)"},
    {"url_parse", "crypto.url_parse(url)"},
    {"url_build", "crypto.url_build(parts)"},
    {"query_build", "crypto.query_build(params)"},
    {"query_parse", "crypto.query_parse(query)"},
    {"form_build", "crypto.form_build(params)"},
    {"form_parse", "crypto.form_parse(body)"},
    {"auth_bearer", "crypto.auth_bearer(token)"},
    {"auth_basic", "crypto.auth_basic(username, password)"},
    {"headers_merge", "crypto.headers_merge(headers, ...)"},
    {"headers_get", "crypto.headers_get(headers, name, [default])"},
    {"headers_has", "crypto.headers_has(headers, name)"},
    {"headers_redact", "crypto.headers_redact(headers, [names], [mask])"},
    {"cookie_parse", "crypto.cookie_parse(header_or_headers)"},
    {"cookie_build", "crypto.cookie_build(cookies)"},
    {"cookie_get", "crypto.cookie_get(header_or_cookies, name, [default])"},
    {"content_type", "crypto.content_type(headers_or_value, [default])"},
    {"charset", "crypto.charset(headers_or_value, [default])"},
    {"is_json", "crypto.is_json(headers_or_value)"},
    {"status_ok", "crypto.status_ok(status)"},
    {"status_text", "crypto.status_text(status)"},
    {"status_retryable", "crypto.status_retryable(status)"},
    {"retry_after", "crypto.retry_after(headers_or_value, [default_ms])"},
    {"backoff_delays", "crypto.backoff_delays(attempts, [base_ms], [factor], [max_ms])"},
}};

// The path is the first argument throughout. The first four rows address an entry by key, whereas
// find, update and remove select by criteria. Those three require the criteria, but count and
// query put them in brackets. delete and remove are therefore different members, not two spellings
// of one.
const std::array<MemberSignature, 12> kDb = {{
    {"set", "db.set(path, key, value)"},
    {"get", "db.get(path, key, [default])"},
    {"has", "db.has(path, key)"},
    {"delete", "db.delete(path, key)"},
    {"keys", "db.keys(path)"},
    {"all", "db.all(path)"},
    {"insert", "db.insert(path, row)"},
    {"find", "db.find(path, criteria)"},
    {"count", "db.count(path, [criteria])"},
    {"update", "db.update(path, criteria, changes)"},
    {"remove", "db.remove(path, criteria)"},
    {"query", "db.query(path, [criteria], [options])"},
}};

// argv, argc and script_name are listed under cli as well, with the same empty argument lists, so
// the two lists should change together. env_get has an optional default, which env_require does
// not offer. Of the three command rows, only cmd takes a scope_id. sleep_ms and wait both take
// milliseconds, though only one says so in its name.
const std::array<MemberSignature, 22> kOs = {{
    {"env_get", "os.env_get(name, [default])"},
    {"env_require", "os.env_require(name)"},
    {"env_set", "os.env_set(name, value)"},
    {"env_load", "os.env_load(path, [override])"},
    {"argv", "os.argv()"},
    {"argc", "os.argc()"},
    {"script_name", "os.script_name()"},
    {"cwd", "os.cwd()"},
    {"home_dir", "os.home_dir()"},
    {"temp_dir", "os.temp_dir()"},
    {"path_separator", "os.path_separator()"},
    {"name", "os.name()"},
    {"is_windows", "os.is_windows()"},
    {"which", "os.which(name)"},
    {"cmd_exists", "os.cmd_exists(command)"},
    {"cmd_quote", "os.cmd_quote(text)"},
    {"cmd_join", "os.cmd_join(args)"},
    {"run", "os.run(command)"},
    {"run_checked", "os.run_checked(command)"},
    {"cmd", "os.cmd(command, [scope_id])"},
    {"sleep_ms", "os.sleep_ms(milliseconds)"},
    {"wait", "os.wait(milliseconds)"},
}};

// join takes its parts as separate arguments, unlike string.join, which takes one array and a
// separator. abs is also a member of math; the lists are kept per module, so equal member names do
// not clash.
const std::array<MemberSignature, 8> kPath = {{
    {"join", "path.join(part, ...)"},
    {"basename", "path.basename(path)"},
    {"dirname", "path.dirname(path)"},
    {"ext", "path.ext(path)"},
    {"stem", "path.stem(path)"},
    {"normalize", "path.normalize(path)"},
    {"abs", "path.abs(path)"},
    {"relative", "path.relative(path, [base])"},
}};

// args and kwargs are both optional but positional: passing kwargs means passing args too. call
// and call_json have the same argument list and differ in name alone.
const std::array<MemberSignature, 5> kPython = {{
    {"available", "python.available()"},
    {"executable", "python.executable()"},
    {"eval", "python.eval(code)"},
    {"call", "python.call(module, function, [args], [kwargs])"},
    {"call_json", "python.call_json(module, function, [args], [kwargs])"},
}};

// The leading dots in "...args" stand for the arguments passed on to the called symbol, after the
// three fixed ones. The signature argument comes before them.
const std::array<MemberSignature, 2> kFfi = {{
    {"load", "ffi.load(path)"},
    {"call", "ffi.call(lib, symbol, signature, ...args)"},
}};

// The two load rows take a path, while call, info and unload take a plugin as their first
// argument. call ends in passed-on arguments, written as in ffi.call.
const std::array<MemberSignature, 5> kPlugin = {{
    {"load", "plugin.load(path)"},
    {"load_manifest", "plugin.load_manifest(path)"},
    {"call", "plugin.call(plugin, export, ...args)"},
    {"info", "plugin.info(plugin)"},
    {"unload", "plugin.unload(plugin)"},
}};

// parse works on a text handed to it, with value_flags optional; the other three take no arguments
// and match the rows of the same names in the os list.
const std::array<MemberSignature, 4> kCli = {{
    {"parse", "cli.parse(text, [value_flags])"},
    {"argv", "cli.argv()"},
    {"argc", "cli.argc()"},
    {"script_name", "cli.script_name()"},
}};

}  // namespace ZevoStd::member_signatures
